#pragma once

#include "database/Database.h"
#include "database/DatabaseConfig.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qm::bench {

// Command line of a benchmark tool: --host --port --user --database (defaults: the
// program's own configuration) plus the tool's own flags, each taking one value.
struct BenchOptions {
  DatabaseConfig server;
  QString database;
  std::map<QString, QString> flags;  // the tool's own flags, without "--"

  QString flag(const QString& name, const QString& fallback = {}) const;
};

// Nothing when the command line is malformed or names an unknown flag; prints the usage
// line to stderr then.
std::optional<BenchOptions> parseOptions(int argc, char** argv, const QString& tool,
                                         const QString& defaultDatabase, const QStringList& toolFlags = {});

// A database of the benchmark's own: created fresh (a name that already exists is refused, so
// a run can never drop a database it did not create), migrated, and dropped when destroyed.
class BenchDatabase {
 public:
  explicit BenchDatabase(const BenchOptions& options);  // throws std::runtime_error
  ~BenchDatabase();
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::shared_ptr<Database>& database() const { return database_; }
  const DatabaseConfig& config() const { return config_; }
  // The server's fsync setting ("on", "off"), for headlines of write figures.
  const std::string& fsync() const { return fsync_; }

 private:
  DatabaseConfig config_;
  std::string fsync_;
  std::shared_ptr<Database> database_;
};

// Quiets the per-statement debug log so that figures are not dominated by logging.
void quietLogs();

}  // namespace qm::bench
