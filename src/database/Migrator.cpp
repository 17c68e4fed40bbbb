/*
 * Brings a database schema up to date from a folder of SQL files. migrate makes sure the
 * bookkeeping table exists, reads the recorded versions, loads the files, and for each version not
 * yet recorded runs its statements one by one before recording it. File names supply version and
 * name, and a splitter cuts each text into single statements. One mutex covers both migrate and
 * appliedVersions, so within one Migrator they never overlap.
 */
#include "database/Migrator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMigrator, "brenvik.migrator")

// Resources of a static library are registered only when something references them.
static void registerBundledMigrations() { Q_INIT_RESOURCE(migrations); }

namespace qm {

namespace {

constexpr const char* kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "    version INTEGER PRIMARY KEY,\n"
    "    applied_at TIMESTAMPTZ NOT NULL DEFAULT NOW()\n"
    ")";

// An optional sign and ASCII digits only, within 64 bits.
std::optional<std::int64_t> parseVersion(QStringView text) {
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  if (text.isEmpty()) return std::nullopt;
  // Accumulate towards the negative side so that INT64_MIN fits.
  std::int64_t value = 0;
  // Holds the number negated while it grows: "12" goes 0, -1, -12 and is turned round at the end.
  for (QChar ch : text) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
    const int digit = ch.unicode() - u'0';
    // Tests before multiplying, because signed overflow is undefined. With value
    // -922337203685477580, digit 8 still fits and gives INT64_MIN, while digit 9 makes the bound
    // -922337203685477579 and is refused.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // INT64_MIN has no positive counterpart, so an unsigned 9223372036854775808 is out of range.
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

bool isWhitespaceOrNewline(QChar c) {
  switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return c.category() == QChar::Separator_Space;
  }
}

// The result is a view into the same characters, so the source string must outlive it.
template <typename Pred>
QStringView trimmed(QStringView s, Pred pred) {
  qsizetype b = 0, e = s.size();
  while (b < e && pred(s[b])) ++b;
  while (e > b && pred(s[e - 1])) --e;
  return s.mid(b, e - b);
}

}  // namespace

// "0002_add_x.sql" gives 2 and "add_x"; "0002.sql" gives 2 with an empty name; "notes.sql" gives
// nothing, since "notes" is no number.
std::optional<std::pair<std::int64_t, QString>> Migration::parseFileName(const QString& fileName) {
  // Everything before the last extension: "0001_x.up.sql" is version 1 named "x.up".
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QStringView stem = dot < 0 ? QStringView(fileName) : QStringView(fileName).left(dot);

  // Leading underscores are skipped; the version runs to the next underscore and the name
  // is the whole rest, further underscores included.
  qsizetype start = 0;
  while (start < stem.size() && stem[start] == u'_') ++start;
  if (start == stem.size()) return std::nullopt;
  const qsizetype underscore = stem.indexOf(u'_', start);
  const QStringView first = underscore < 0 ? stem.mid(start) : stem.mid(start, underscore - start);
  const QStringView rest = underscore < 0 ? QStringView() : stem.mid(underscore + 1);

  const auto version = parseVersion(first);
  if (!version) return std::nullopt;
  return std::pair{*version, rest.toString()};
}

std::optional<Migration> Migration::fromFile(const QString& path) {
  const auto parsed = parseFileName(QFileInfo(path).fileName());
  if (!parsed) return std::nullopt;

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Migrator::ReadError("Could not read migration file " + path.toStdString() + ": " +
                              file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Migrator::ReadError("Could not read migration file " + path.toStdString() + ": " +
                              file.errorString().toStdString());
  // Stateless makes a multi-byte sequence cut off at the end of the file count as an error instead
  // of being kept for a next chunk.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding happens on conversion to QString, so the type must stay spelled out: with auto,
  // hasError below would be asked before anything was decoded.
  QString sql = decoder(bytes);
  if (decoder.hasError())
    throw Migrator::ReadError("Could not read migration file " + path.toStdString() + ": not valid UTF-8");
  return Migration{parsed->first, parsed->second, std::move(sql)};
}

Migrator::Migrator(std::shared_ptr<Database> database, QString folder)
    : database_(std::move(database)), folder_(std::move(folder)) {}

QString Migrator::bundledFolder() {
  // Must come before the path is used, or the folder would look nonexistent and yield no
  // migrations.
  registerBundledMigrations();
  return QStringLiteral(":/migrations");
}

QStringList Migrator::splitStatements(const QString& sql) {
  QStringList lines = sql.split(u'\n');
  // Comment lines are emptied before the cutting, so a ";" inside one ends no statement. A "--"
  // that follows code on its line stays in the text.
  for (QString& line : lines)
    if (trimmed(line, isSpaceOrTab).startsWith(u"--")) line.clear();
  const QString joined = lines.join(u'\n');

  // A function body between "$$" marks (a trigger's) keeps its own ";".
  QStringList statements;
  const QStringView all(joined);
  bool inBody = false;
  qsizetype start = 0;
  // Adds the piece from start up to end, trimmed, and moves start past the ";". Blank pieces are
  // dropped, so ";;" adds nothing.
  const auto take = [&](qsizetype end) {
    const QStringView t = trimmed(all.mid(start, end - start), isWhitespaceOrNewline);
    if (!t.isEmpty()) statements.append(t.toString());
    start = end + 1;
  };
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (all[i] == u'$' && i + 1 < all.size() && all[i + 1] == u'$') {
      inBody = !inBody;
      // Steps over the second "$", so that "$$$$" reads as one body opened and closed rather than
      // as three overlapping marks.
      ++i;
    } else if (all[i] == u';' && !inBody) {
      take(i);
    }
  }
  // The last statement may lack its ";".
  take(all.size());
  return statements;
}

// The caller must hold mutex_, and schema_migrations must already exist. migrate calls this form
// because it has the mutex already and std::mutex cannot be locked twice by one thread.
std::set<std::int64_t> Migrator::appliedVersionsLocked(pg::Executor& client) {
  std::set<std::int64_t> versions;
  for (const auto& [v] :
       client.query(lcMigrator(), "SELECT version FROM schema_migrations").decode<std::int64_t>())
    versions.insert(v);
  return versions;
}

std::set<std::int64_t> Migrator::appliedVersions() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  return appliedVersionsLocked(*client);
}

std::vector<Migration> Migrator::loadMigrationFiles() {
  QDir dir(folder_);
  if (!dir.exists()) return {};
  QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QString& n) {
                               // The extension must be exactly "sql" in lower case; "0001_x.SQL"
                               // is passed over.
                               const qsizetype dot = n.lastIndexOf(u'.');
                               return dot < 0 || QStringView(n).mid(dot + 1) != u"sql";
                             }),
              names.end());
  // Text order, not version order: versions are zero-padded to one width so both agree.
  // Comparing the composed forms as UTF-32 is comparing by code points.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C).toUcs4() <
           b.normalized(QString::NormalizationForm_C).toUcs4();
  });

  std::vector<Migration> migrations;
  // Files whose name carries no version are skipped silently, while a read failure throws out of
  // the whole load.
  for (const QString& name : names)
    if (auto m = Migration::fromFile(dir.filePath(name))) migrations.push_back(std::move(*m));
  return migrations;
}

void Migrator::migrate() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  client->execute(lcMigrator(), kCreateSchemaMigrations);
  const std::set<std::int64_t> applied = appliedVersionsLocked(*client);
  // All files are read before the first is applied, so an unreadable one stops the run with no
  // migration started. The applied set is not refreshed in the loop, so versions must be unique in
  // the folder: a second new file with the same version would run too and then collide on the
  // primary key.
  for (const Migration& m : loadMigrationFiles()) {
    if (applied.contains(m.version)) continue;
    qCInfo(lcMigrator).noquote().nospace() << "Applying migration " << m.version << " " << m.name;
    for (const QString& statement : splitStatements(m.sql))
      client->execute(lcMigrator(), statement.toStdString());
    // Recorded last, so a version in the table means that each of its statements went through.
    client->execute(lcMigrator(), "INSERT INTO schema_migrations (version) VALUES ($1)",
                    {pg::bind(m.version)});
  }
}

}  // namespace qm
