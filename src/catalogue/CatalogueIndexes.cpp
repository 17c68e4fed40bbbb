#include "catalogue/CatalogueIndexes.h"

#include "database/Migrator.h"

#include <QDir>
#include <QRegularExpression>

namespace qm {

namespace {

constexpr const char* kCatalogueMigration = "0001_catalogue.sql";

// Building a GIN index sorts its entries in this much memory; the default (64 MB) makes the
// trigram index spill to disk for a whole catalogue. Local to the import's transaction.
constexpr const char* kBuildMemory = "SET LOCAL maintenance_work_mem = '256MB'";

}  // namespace

std::vector<CatalogueIndexes::Index> CatalogueIndexes::parse(const QString& migrationSql) {
  static const QRegularExpression createIndex(
      QStringLiteral(
          R"(^CREATE\s+INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?([a-z_][a-z0-9_]*)\s+ON\s+scryfall_cards\b)"),
      QRegularExpression::CaseInsensitiveOption);
  std::vector<Index> indexes;
  for (const QString& statement : Migrator::splitStatements(migrationSql)) {
    const auto match = createIndex.match(statement);
    if (match.hasMatch()) indexes.push_back(Index{match.captured(1), statement});
  }
  return indexes;
}

const std::vector<CatalogueIndexes::Index>& CatalogueIndexes::secondary() {
  static const std::vector<Index> indexes = [] {
    const QString path = QDir(Migrator::bundledFolder()).filePath(QLatin1String(kCatalogueMigration));
    const auto migration = Migration::fromFile(path);
    if (!migration) throw Migrator::ReadError("Could not read migration file " + path.toStdString());
    return parse(migration->sql);
  }();
  return indexes;
}

void CatalogueIndexes::drop(pg::Executor& db, const QLoggingCategory& log) {
  // The names are the bundled migration's own identifiers, checked by parse().
  for (const Index& index : secondary()) db.execute(log, "DROP INDEX IF EXISTS " + index.name.toStdString());
}

void CatalogueIndexes::create(pg::Executor& db, const QLoggingCategory& log) {
  db.execute(log, kBuildMemory);
  for (const Index& index : secondary()) db.execute(log, index.definition.toStdString());
}

}  // namespace qm
