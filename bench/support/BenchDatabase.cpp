/*
 * Gives a benchmark tool a throw-away PostgreSQL database and the command line that says where to
 * put it. parseOptions starts from the program's own configuration and overrides it flag by flag.
 * BenchDatabase takes the result, creates the named database over a maintenance connection,
 * migrates it and keeps the handle the tool works through. On destruction it releases that handle
 * first and then drops the database over a new maintenance connection.
 */
#include "support/BenchDatabase.h"

#include "database/Migrator.h"
#include "platform/logging/QuietLogs.h"

#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcBenchSupport, "bench.support")

namespace qm::bench {

QString BenchOptions::flag(const QString& name, const QString& fallback) const {
  auto it = flags.find(name);
  return it == flags.end() ? fallback : it->second;
}

std::optional<BenchOptions> parseOptions(int argc, char** argv, const QString& tool,
                                         const QString& defaultDatabase, const QStringList& toolFlags) {
  BenchOptions o;
  o.server = DatabaseConfig::load();
  o.database = defaultDatabase;
  // argc counts the program name, so whole flag and value pairs make it odd: two pairs give 5. An
  // even count skips the loop and prints the usage.
  bool ok = argc % 2 == 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const QString flag = QString::fromLocal8Bit(argv[i]);
    const QString value = QString::fromLocal8Bit(argv[i + 1]);
    if (flag == "--host") {
      o.server.host = value;
    } else if (flag == "--port") {
      // A port that is not a number clears `ok`, which ends the loop and leads to the usage line.
      o.server.port = value.toLongLong(&ok);
    } else if (flag == "--user") {
      o.server.username = value;
    } else if (flag == "--database") {
      o.database = value;
    } else if (flag.startsWith("--") && toolFlags.contains(flag.mid(2))) {
      o.flags[flag.mid(2)] = value;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    QString usage = QStringLiteral("usage: %1 [--host H] [--port P] [--user U] [--database NAME]").arg(tool);
    for (const QString& f : toolFlags) usage += QStringLiteral(" [--%1 VALUE]").arg(f);
    std::fprintf(stderr, "%s\n", qPrintable(usage));
    return std::nullopt;
  }
  return o;
}

BenchDatabase::BenchDatabase(const BenchOptions& options) : config_(options.server) {
  // The name is written into CREATE/DROP DATABASE, so only plain identifiers are taken.
  if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]*$")).match(options.database).hasMatch())
    throw std::runtime_error("database name must be a plain lower-case identifier");
  config_.database = options.database;
  DatabaseConfig maintenance = options.server;
  maintenance.database = QStringLiteral("postgres");
  pg::Client admin(maintenance.connectionSettings(), 1);
  // Throwing before CREATE leaves the existing database alone: the destructor does not run for an
  // object whose constructor threw.
  if (!admin
           .query(lcBenchSupport, "SELECT 1 FROM pg_database WHERE datname = $1",
                  {pg::bind(options.database)})
           .empty())
    throw std::runtime_error("database " + options.database.toStdString() +
                             " already exists; pass another --database");
  // A throw-away test cluster runs without fsync: say so, as its write figures flatter.
  fsync_ = admin.query(lcBenchSupport, "SHOW fsync").scalar<std::string>().value_or("unknown");
  if (fsync_ != "on")
    std::printf("server fsync=%s: write figures are not those of a durable server\n", fsync_.c_str());
  admin.execute(lcBenchSupport, "CREATE DATABASE " + options.database.toStdString());
  // For the same reason a failed migration has to be cleaned up here, or the new database would
  // stay behind and block the next run under that name.
  try {
    database_ = std::make_shared<Database>(config_);
    Migrator(database_).migrate();
  } catch (...) {
    database_.reset();
    admin.execute(lcBenchSupport,
                  "DROP DATABASE IF EXISTS " + options.database.toStdString() + " WITH (FORCE)");
    throw;
  }
}

BenchDatabase::~BenchDatabase() {
  // Gives up only this object's reference. WITH (FORCE) below ends sessions that are still open,
  // which would otherwise make the drop fail.
  database_.reset();
  // An exception leaving a destructor would end the program, so a failed drop is only reported and
  // the database stays.
  try {
    DatabaseConfig maintenance = config_;
    maintenance.database = QStringLiteral("postgres");
    pg::Client admin(maintenance.connectionSettings(), 1);
    admin.execute(lcBenchSupport,
                  "DROP DATABASE IF EXISTS " + config_.database.toStdString() + " WITH (FORCE)");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "could not drop %s: %s\n", qPrintable(config_.database), e.what());
  }
}

void quietLogs() { logging::quietByDefault(); }

}  // namespace qm::bench
