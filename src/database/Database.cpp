#include "database/Database.h"

#include "database/DatabaseError.h"

#include <QLoggingCategory>
#include <QTextBoundaryFinder>

Q_LOGGING_CATEGORY(lcPing, "ping")
Q_LOGGING_CATEGORY(lcBootstrap, "brenvik.bootstrap")

namespace qm {

namespace {

// Letters of scripts that Unicode counts as alphabetic although their category is a
// symbol: the circled, parenthesised and squared Latin letters.
bool isAlphabeticSymbol(char32_t cp) {
  return (cp >= 0x24B6 && cp <= 0x24E9) || (cp >= 0x1F130 && cp <= 0x1F149) ||
         (cp >= 0x1F150 && cp <= 0x1F169) || (cp >= 0x1F170 && cp <= 0x1F189);
}

bool isAllowedCharacter(QStringView cluster) {
  const char32_t cp = cluster.front().isHighSurrogate() && cluster.size() > 1
                          ? QChar::surrogateToUcs4(cluster[0], cluster[1])
                          : cluster.front().unicode();
  return cp == U'_' || QChar::isLetter(cp) || QChar::isNumber(cp) || isAlphabeticSymbol(cp);
}

// The name goes into CREATE DATABASE as a quoted identifier, so its case is kept exactly.
std::string quotedIdentifier(const QString& name) {
  std::string out = "\"";
  for (char c : name.toStdString()) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

Database::Database(DatabaseConfig config)
    : config_(std::move(config)), client_(std::make_shared<pg::Client>(config_.connectionSettings())) {}

Database::~Database() = default;

void Database::ping() { client_->execute(lcPing(), "SELECT 1"); }

bool Database::isSafeDatabaseName(const QString& name) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (!isAllowedCharacter(QStringView(name).mid(start, end - start))) return false;
    start = end;
  }
  return true;
}

void Database::ensureDatabaseExists(const DatabaseConfig& config) {
  // The server cuts a longer name to its first 63 bytes (even mid-character): the database
  // would be created under another name than the one looked up, and found never again.
  if (config.database.isEmpty())
    throw DatabaseError(QStringLiteral("Database"), 2, QStringLiteral("Database name is empty."));
  if (config.database.toUtf8().size() > kMaxDatabaseNameBytes)
    throw DatabaseError(QStringLiteral("Database"), 2,
                        QStringLiteral("Database name is longer than %1 bytes: ").arg(kMaxDatabaseNameBytes) +
                            config.database);

  DatabaseConfig maintenance = config;
  maintenance.database = QStringLiteral("postgres");
  // Lives for this call only; its destruction closes its connections on every path.
  Database temporary(maintenance);
  auto client = temporary.client();

  const auto found =
      client
          ->query(lcBootstrap(), "SELECT 1 FROM pg_database WHERE datname = $1", {pg::bind(config.database)})
          .decode<std::int64_t>();
  if (!found.empty()) return;

  if (!isSafeDatabaseName(config.database))
    throw DatabaseError(QStringLiteral("Database"), 2,
                        QStringLiteral("Database name has unsafe characters: ") + config.database);

  client->execute(lcBootstrap(), "CREATE DATABASE " + quotedIdentifier(config.database));
}

}  // namespace qm
