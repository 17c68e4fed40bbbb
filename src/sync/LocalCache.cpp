/*
 * Keeps a SQLite file with a mirror of card rows, named timestamps that mark sync progress, and a
 * queue of changes waiting to be sent. The constructor opens the file and brings its tables up to
 * date, so the other methods can rely on them. They share one connection behind one mutex, and
 * writes run in transactions that roll back when something throws. A change enters through
 * enqueue, is read by queued or pending, and leaves through deletePending, setAside or
 * forgetAccount; markFailed keeps it in the queue with a higher attempt count.
 */
#include "sync/LocalCache.h"

#include "model/UuidText.h"
#include "sync/CacheDate.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringDecoder>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>

namespace qm {

namespace {

// A schema step. The name is what marks it as applied, so renaming one makes it run again on
// existing files, where its CREATE TABLE fails because the table is already there.
struct CacheMigration {
  const char* name;
  std::vector<const char*> statements;
};

// Applied once each, in this order, and remembered by name in cache_migrations.
const std::vector<CacheMigration>& migrations() {
  // Add new steps at the end. Editing a step does not reach files that have already applied it,
  // since only the name is compared.
  static const std::vector<CacheMigration> all{
      {"v1_cards_mirror",
       {"CREATE TABLE cards (\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  scryfall_id TEXT NOT NULL,\n"
        "  name TEXT NOT NULL,\n"
        "  set_code TEXT NOT NULL,\n"
        "  collector_number TEXT NOT NULL,\n"
        "  rarity TEXT NOT NULL,\n"
        "  quantity INTEGER NOT NULL,\n"
        "  foil INTEGER NOT NULL,\n"
        "  thumbnail_path TEXT,\n"
        "  first_scanned_at TEXT NOT NULL,\n"
        "  last_scanned_at TEXT NOT NULL,\n"
        "  box_id INTEGER NOT NULL,\n"
        "  needs_review INTEGER NOT NULL,\n"
        "  raw_ocr TEXT,\n"
        "  price_usd DOUBLE,\n"
        "  type_line TEXT,\n"
        "  color_identity TEXT,\n"
        "  server_updated_at TEXT\n"
        ")",
        "CREATE INDEX cards_name_idx ON cards (name)", "CREATE INDEX cards_box_idx ON cards (box_id)"}},
      {"v1_sync_state", {"CREATE TABLE sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)"}},
      {"v1_pending_mutations",
       {"CREATE TABLE pending_mutations (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  kind TEXT NOT NULL,\n"
        "  payload TEXT NOT NULL,\n"
        "  created_at TEXT NOT NULL,\n"
        "  attempts INTEGER NOT NULL DEFAULT 0,\n"
        "  last_error TEXT\n"
        ")",
        "CREATE INDEX pending_mutations_created_idx ON pending_mutations (created_at)"}},
      // Changes that can never succeed leave the queue here, so they no longer hold back
      // the changes behind them.
      {"v2_set_aside_mutations",
       {"CREATE TABLE set_aside_mutations (\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  kind TEXT NOT NULL,\n"
        "  payload TEXT NOT NULL,\n"
        "  created_at TEXT NOT NULL,\n"
        "  attempts INTEGER NOT NULL,\n"
        "  error TEXT NOT NULL,\n"
        "  set_aside_at TEXT NOT NULL\n"
        ")"}},
  };
  return all;
}

// The placeholders are numbered by position, and upsert() binds 1 to 18 in this column order. On a
// conflict the new values win even when NULL, so a row without a price clears the stored one. The
// server time is the exception: COALESCE keeps the old one when none is given.
constexpr const char* kUpsert =
    "INSERT INTO cards (id, scryfall_id, name, set_code, collector_number, rarity, quantity, foil,\n"
    "  thumbnail_path, first_scanned_at, last_scanned_at, box_id, needs_review, raw_ocr, price_usd,\n"
    "  type_line, color_identity, server_updated_at)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "  scryfall_id = excluded.scryfall_id, name = excluded.name, set_code = excluded.set_code,\n"
    "  collector_number = excluded.collector_number, rarity = excluded.rarity,\n"
    "  quantity = excluded.quantity, foil = excluded.foil, thumbnail_path = excluded.thumbnail_path,\n"
    "  first_scanned_at = excluded.first_scanned_at, last_scanned_at = excluded.last_scanned_at,\n"
    "  box_id = excluded.box_id, needs_review = excluded.needs_review, raw_ocr = excluded.raw_ocr,\n"
    "  price_usd = excluded.price_usd, type_line = excluded.type_line,\n"
    "  color_identity = excluded.color_identity,\n"
    "  server_updated_at = COALESCE(excluded.server_updated_at, cards.server_updated_at)";

// Drops whatever the system clock carries below a microsecond.
pg::Timestamp now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// Binding an index without a value stores NULL, which keeps a missing text distinct from an empty
// one; optionalText makes the same distinction when reading.
void bindText(SQLite::Statement& s, int index, const std::optional<QString>& v) {
  if (v)
    s.bind(index, v->toStdString());
  else
    s.bind(index);
}

std::optional<QString> optionalText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return QString::fromStdString(c.getString());
}

// Expects a statement standing on a row. Columns are looked up by name, so SELECT * works whatever
// their order, but a query that leaves one out throws. The stored server time is not carried into
// the CardRow.
CardRow cardRow(SQLite::Statement& s) {
  const QString uuid = QString::fromStdString(s.getColumn("scryfall_id").getString());
  CardRow r;
  r.id = s.getColumn("id").getInt64();
  // A text that is not a UUID (a file changed by other means) reads as a fresh one.
  r.scryfallId = parseUuid(uuid).value_or(QUuid::createUuid());
  r.name = QString::fromStdString(s.getColumn("name").getString());
  r.setCode = QString::fromStdString(s.getColumn("set_code").getString());
  r.collectorNumber = QString::fromStdString(s.getColumn("collector_number").getString());
  r.rarity = QString::fromStdString(s.getColumn("rarity").getString());
  r.quantity = s.getColumn("quantity").getInt64();
  r.foil = s.getColumn("foil").getInt64() != 0;
  r.thumbnailPath = optionalText(s.getColumn("thumbnail_path"));
  r.firstScannedAt =
      CacheDate::parseLenient(QString::fromStdString(s.getColumn("first_scanned_at").getString()));
  r.lastScannedAt =
      CacheDate::parseLenient(QString::fromStdString(s.getColumn("last_scanned_at").getString()));
  r.boxId = s.getColumn("box_id").getInt64();
  r.needsReview = s.getColumn("needs_review").getInt64() != 0;
  r.rawOcr = optionalText(s.getColumn("raw_ocr"));
  if (!s.getColumn("price_usd").isNull()) r.priceUSD = s.getColumn("price_usd").getDouble();
  r.typeLine = optionalText(s.getColumn("type_line"));
  r.colorIdentity = optionalText(s.getColumn("color_identity"));
  return r;
}

// For a query with a single number as its result; no row at all counts as 0.
std::int64_t countOf(SQLite::Database& db, const char* sql) {
  SQLite::Statement s(db, sql);
  return s.executeStep() ? s.getColumn(0).getInt64() : 0;
}

// The payload's bytes as stored: text read back must be UTF-8 to be a change at all.
std::optional<QByteArray> utf8Payload(const SQLite::Column& c) {
  // The length is passed explicitly, so a zero byte inside the payload does not cut it short.
  const QByteArray bytes(static_cast<const char*>(c.getBlob()), c.getBytes());
  // Stateless makes a sequence cut off at the end an error; otherwise the decoder would wait for
  // the rest of it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Calling the decoder gives a lazy wrapper, and building the QString is what runs the
  // conversion. Without this otherwise unused text, hasError() would have nothing to report.
  const QString text = decoder(bytes);
  (void)text;
  if (decoder.hasError()) return std::nullopt;
  return bytes;
}

// If `work` throws, commit is skipped, the Transaction's destructor rolls back and the error goes
// on to the caller. Calls must not be nested, because SQLite refuses a BEGIN inside an open
// transaction.
template <class F>
void inTransaction(SQLite::Database& db, F&& work) {
  SQLite::Transaction tx(db);
  work();
  tx.commit();
}

}  // namespace

// Code 1 is a payload refused by enqueue, code 2 a stored payload that queued cannot read as
// UTF-8. The description becomes what(), in UTF-8.
LocalCacheError::LocalCacheError(int code, const QString& description)
    : std::runtime_error(description.toStdString()), code_(code) {}

LocalCache::LocalCache(QString path) : path_(std::move(path)) {
  db_ = std::make_unique<SQLite::Database>(path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // Must exist before the loop, which asks it about each step. The mutex is not needed here, as no
  // other thread can have the object yet.
  db_->exec("CREATE TABLE IF NOT EXISTS cache_migrations (name TEXT PRIMARY KEY, applied_at TEXT NOT NULL)");
  for (const CacheMigration& m : migrations()) {
    SQLite::Statement applied(*db_, "SELECT 1 FROM cache_migrations WHERE name = ?");
    applied.bind(1, m.name);
    if (applied.executeStep()) continue;
    // The tables and the record of them commit together. SQLite rolls back CREATE TABLE too, so a
    // step that fails halfway leaves nothing behind and is tried from its start at the next
    // opening.
    inTransaction(*db_, [&] {
      for (const char* statement : m.statements) db_->exec(statement);
      SQLite::Statement record(*db_, "INSERT INTO cache_migrations (name, applied_at) VALUES (?, ?)");
      record.bind(1, m.name);
      record.bind(2, dateText(now()).toStdString());
      record.exec();
    });
  }
}

LocalCache::~LocalCache() = default;

QString LocalCache::defaultPath() {
  // The generic location is shared between applications, hence the folder of our own below it. The
  // folder is created here because SQLite creates a missing file but not its parent folders.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) throw std::runtime_error("No application data folder.");
  const QString folder = QDir(base).filePath(QStringLiteral("Quiremark"));
  if (!QDir().mkpath(folder)) throw std::runtime_error(("Could not create " + folder).toStdString());
  return QDir(folder).filePath(QStringLiteral("cache.sqlite"));
}

QString LocalCache::dateText(pg::Timestamp t) { return CacheDate::format(t); }

void LocalCache::upsert(const std::vector<CardRow>& rows, std::optional<pg::Timestamp> serverUpdatedAt) {
  // One server time is stored for the whole batch; without it, each row keeps the time it already
  // had.
  const std::optional<QString> server =
      serverUpdatedAt ? std::optional<QString>(dateText(*serverUpdatedAt)) : std::nullopt;
  std::lock_guard lock(mutex_);
  // The batch is stored whole or not at all. An id that appears twice ends up with the later row's
  // values.
  inTransaction(*db_, [&] {
    SQLite::Statement s(*db_, kUpsert);
    for (const CardRow& r : rows) {
      // The statement is prepared once and reused. SQLite rejects new bindings on a statement that
      // has been stepped and not reset.
      s.reset();
      s.clearBindings();
      s.bind(1, static_cast<int64_t>(r.id));
      s.bind(2, uuidText(r.scryfallId).toStdString());
      s.bind(3, r.name.toStdString());
      s.bind(4, r.setCode.toStdString());
      s.bind(5, r.collectorNumber.toStdString());
      s.bind(6, r.rarity.toStdString());
      s.bind(7, static_cast<int64_t>(r.quantity));
      s.bind(8, r.foil ? 1 : 0);
      bindText(s, 9, r.thumbnailPath);
      s.bind(10, dateText(r.firstScannedAt).toStdString());
      s.bind(11, dateText(r.lastScannedAt).toStdString());
      s.bind(12, static_cast<int64_t>(r.boxId));
      s.bind(13, r.needsReview ? 1 : 0);
      bindText(s, 14, r.rawOcr);
      if (r.priceUSD)
        s.bind(15, *r.priceUSD);
      else
        s.bind(15);
      bindText(s, 16, r.typeLine);
      bindText(s, 17, r.colorIdentity);
      bindText(s, 18, server);
      s.exec();
    }
  });
}

std::int64_t LocalCache::count() {
  std::lock_guard lock(mutex_);
  return countOf(*db_, "SELECT COUNT(*) FROM cards");
}

std::vector<CardRow> LocalCache::recent(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  // This sorts the stored text, so newest first depends on the date format sorting in time order.
  // SQLite takes a negative limit as no limit.
  SQLite::Statement s(*db_, "SELECT * FROM cards ORDER BY last_scanned_at DESC LIMIT ?");
  s.bind(1, static_cast<int64_t>(limit));
  std::vector<CardRow> out;
  while (s.executeStep()) out.push_back(cardRow(s));
  return out;
}

// Empties the mirror alone; cursors and queued changes stay, unlike in forgetAccount.
void LocalCache::clear() {
  std::lock_guard lock(mutex_);
  inTransaction(*db_, [&] { db_->exec("DELETE FROM cards"); });
}

std::optional<pg::Timestamp> LocalCache::cursor(const QString& key) {
  std::lock_guard lock(mutex_);
  SQLite::Statement s(*db_, "SELECT value FROM sync_state WHERE key = ?");
  s.bind(1, key.toStdString());
  // A key that was never set gives nullopt, which lets a caller tell a first sync from a later
  // one.
  if (!s.executeStep()) return std::nullopt;
  return CacheDate::parse(QString::fromStdString(s.getColumn(0).getString()));
}

// Replaces the stored value without comparing the two, so an earlier time moves the cursor back.
void LocalCache::setCursor(pg::Timestamp value, const QString& key) {
  const std::string text = dateText(value).toStdString();
  std::lock_guard lock(mutex_);
  inTransaction(*db_, [&] {
    SQLite::Statement s(*db_,
                        "INSERT INTO sync_state(key, value) VALUES (?, ?)\n"
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    s.bind(1, key.toStdString());
    s.bind(2, text);
    s.exec();
  });
}

std::int64_t LocalCache::enqueue(const Mutation& mutation) {
  // Encoding and checking come before the lock, so a bad payload is refused while the caller can
  // still react and the queue is left untouched.
  const QByteArray payload = mutation.encode();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(payload);
  (void)text;
  if (decoder.hasError()) throw LocalCacheError(1, QStringLiteral("Mutation payload not UTF-8"));
  const std::string created = dateText(now()).toStdString();
  std::lock_guard lock(mutex_);
  std::int64_t id = 0;
  inTransaction(*db_, [&] {
    // AUTOINCREMENT does not hand out an id again after its row is deleted. Ids therefore give the
    // order of arrival, and setAside can reuse them as keys in its own table.
    SQLite::Statement s(*db_, "INSERT INTO pending_mutations (kind, payload, created_at) VALUES (?, ?, ?)");
    s.bind(1, mutation.kind().toStdString());
    s.bind(2, payload.toStdString());
    s.bind(3, created);
    s.exec();
    // The last row id belongs to the connection, so it is read while the mutex is still held;
    // another insert would replace it.
    id = db_->getLastInsertRowid();
  });
  return id;
}

std::int64_t LocalCache::pendingCount() {
  std::lock_guard lock(mutex_);
  return countOf(*db_, "SELECT COUNT(*) FROM pending_mutations");
}

// Returns the oldest changes first. An entry that cannot be decoded is still returned, with the
// failure in place of its mutation, so the caller can act on it by id and reach the ones behind
// it.
std::vector<LocalCache::QueuedEntry> LocalCache::queued(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  SQLite::Statement s(*db_,
                      "SELECT id, kind, payload, created_at, attempts, last_error\n"
                      "FROM pending_mutations ORDER BY id ASC LIMIT ?");
  s.bind(1, static_cast<int64_t>(limit));
  std::vector<QueuedEntry> out;
  while (s.executeStep()) {
    QueuedEntry e;
    e.id = s.getColumn("id").getInt64();
    e.createdAt = CacheDate::parseLenient(QString::fromStdString(s.getColumn("created_at").getString()));
    e.attempts = s.getColumn("attempts").getInt64();
    e.lastError = optionalText(s.getColumn("last_error"));
    try {
      const auto bytes = utf8Payload(s.getColumn("payload"));
      if (!bytes) throw LocalCacheError(2, QStringLiteral("Mutation payload not UTF-8"));
      e.mutation = Mutation::decode(*bytes);
    } catch (const std::exception& error) {
      // Keeps the exception object itself, so pending can rethrow it with its original type; the
      // text beside it is for showing or storing.
      e.decodeFailure = std::current_exception();
      e.decodeError = QString::fromUtf8(error.what());
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The strict form of queued: the first entry that cannot be decoded throws, and the readable ones
// before it are not returned either. It takes no lock of its own, since queued has released the
// mutex by the time the loop runs.
std::vector<PendingMutation> LocalCache::pending(std::int64_t limit) {
  std::vector<PendingMutation> out;
  for (QueuedEntry& e : queued(limit)) {
    if (!e.mutation) std::rethrow_exception(e.decodeFailure);
    out.push_back(PendingMutation{e.id, std::move(*e.mutation), e.createdAt, e.attempts, e.lastError});
  }
  return out;
}

// An id that is not in the queue deletes nothing and raises no error.
void LocalCache::deletePending(std::int64_t id) {
  std::lock_guard lock(mutex_);
  inTransaction(*db_, [&] {
    SQLite::Statement s(*db_, "DELETE FROM pending_mutations WHERE id = ?");
    s.bind(1, static_cast<int64_t>(id));
    s.exec();
  });
}

// The change keeps its place, because the queue is read by id, so it comes up again before later
// ones. Only the latest error is kept.
void LocalCache::markFailed(std::int64_t id, const QString& error) {
  std::lock_guard lock(mutex_);
  inTransaction(*db_, [&] {
    SQLite::Statement s(*db_,
                        "UPDATE pending_mutations\n"
                        "SET attempts = attempts + 1, last_error = ?\n"
                        "WHERE id = ?");
    s.bind(1, error.toStdString());
    s.bind(2, static_cast<int64_t>(id));
    s.exec();
  });
}

void LocalCache::setAside(std::int64_t id, const QString& error) {
  const std::string when = dateText(now()).toStdString();
  std::lock_guard lock(mutex_);
  inTransaction(*db_, [&] {
    // The copy has to come first, since it reads the row that the second statement deletes; one
    // transaction keeps the change from being lost or held twice. The final failure is counted, so
    // 2 attempts become 3. The payload is moved inside SQL without decoding, so an unreadable one
    // can be set aside too. An unknown id does nothing.
    SQLite::Statement move(
        *db_,
        "INSERT INTO set_aside_mutations (id, kind, payload, created_at, attempts, error, "
        "set_aside_at)\n"
        "SELECT id, kind, payload, created_at, attempts + 1, ?, ? FROM pending_mutations WHERE id = ?");
    move.bind(1, error.toStdString());
    move.bind(2, when);
    move.bind(3, static_cast<int64_t>(id));
    move.exec();
    SQLite::Statement remove(*db_, "DELETE FROM pending_mutations WHERE id = ?");
    remove.bind(1, static_cast<int64_t>(id));
    remove.exec();
  });
}

std::vector<LocalCache::SetAsideEntry> LocalCache::setAsideEntries() {
  std::lock_guard lock(mutex_);
  // Columns are read by position below, so their order here matters. The payload is handed over as
  // text and not decoded into a Mutation.
  SQLite::Statement s(*db_, "SELECT id, payload, attempts, error FROM set_aside_mutations ORDER BY id");
  std::vector<SetAsideEntry> out;
  while (s.executeStep())
    out.push_back(SetAsideEntry{s.getColumn(0).getInt64(), QString::fromStdString(s.getColumn(1).getString()),
                                s.getColumn(2).getInt64(),
                                QString::fromStdString(s.getColumn(3).getString())});
  return out;
}

void LocalCache::forgetAccount() {
  std::lock_guard lock(mutex_);
  // One transaction, so a failure cannot leave a cursor standing beside an emptied mirror.
  // cache_migrations is kept because the tables themselves remain.
  inTransaction(*db_, [&] {
    db_->exec("DELETE FROM cards");
    db_->exec("DELETE FROM sync_state");
    db_->exec("DELETE FROM pending_mutations");
  });
}

}  // namespace qm
