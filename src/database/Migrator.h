#pragma once

#include "database/Database.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qm {

// One migration file: "<version>_<name>.sql".
struct Migration {
  std::int64_t version = 0;
  QString name;
  QString sql;

  bool operator==(const Migration&) const = default;

  // Nothing when the file name does not start with a version (the file is then not read).
  // Throws Migrator::ReadError when the file cannot be read or is not UTF-8.
  static std::optional<Migration> fromFile(const QString& path);
  // The version and name a file name carries, or nothing when it has no version.
  static std::optional<std::pair<std::int64_t, QString>> parseFileName(const QString& fileName);
};

// Brings the library's database up to the schema: applies each migration file of a folder
// once, in file-name order, and records its version in schema_migrations. There is no
// transaction; a file that fails half-way is applied again from the start on the next run,
// so migration statements must tolerate running twice.
class Migrator {
 public:
  class ReadError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // `folder` defaults to the migrations built into the program.
  explicit Migrator(std::shared_ptr<Database> database, QString folder = bundledFolder());

  void migrate();
  std::set<std::int64_t> appliedVersions();
  // Every migration of the folder in application order; an unreadable folder gives none.
  std::vector<Migration> loadMigrationFiles();

  // Cuts a file's text at every ";" after dropping whole-line "--" comments, except inside a
  // "$$"-quoted function body; quotes are not understood, so migration files keep ";" for
  // statement ends and function bodies.
  static QStringList splitStatements(const QString& sql);

  static QString bundledFolder();

 private:
  std::set<std::int64_t> appliedVersionsLocked(pg::Executor& client);

  std::shared_ptr<Database> database_;
  QString folder_;
  std::mutex mutex_;
};

}  // namespace qm
