/*
 * Carries the location operations to SQL on the boxes table and turns the expected failures into
 * the store's own errors. Each public method takes mutex_ first, then a client, and keeps both
 * until it returns, so calls on one store run one after another. The id of the Unassigned location
 * is kept in cachedUnassignedId_ after its first lookup, under the same mutex, and deleteBox
 * compares against it.
 */
#include "database/BoxStore.h"

#include "database/DatabaseError.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBoxStore, "brenvik.boxstore")

namespace qm {

namespace {

QString describe(BoxStore::Error::Kind kind, const QString& name) {
  switch (kind) {
    case BoxStore::Error::Kind::duplicateName:
      return QStringLiteral("A location named '") + name +
             QStringLiteral("' already exists. Try a different name.");
    case BoxStore::Error::Kind::cannotDeleteUnassigned:
      return QStringLiteral("The Unassigned location can't be deleted.");
    case BoxStore::Error::Kind::boxNotEmpty:
      return QStringLiteral("This location still has cards in it.");
    case BoxStore::Error::Kind::notFound:
      return QStringLiteral("Location not found.");
  }
  return {};
}

}  // namespace

// The base class is built first, so describe reads the name before it is moved into name_.
BoxStore::Error::Error(Kind kind, QString name)
    : std::runtime_error(describe(kind, name).toStdString()), kind_(kind), name_(std::move(name)) {}

BoxStore::Error BoxStore::Error::duplicateName(const QString& name) {
  return Error(Kind::duplicateName, name);
}

BoxStore::BoxStore(std::shared_ptr<Database> database) : database_(std::move(database)) {}

// The caller must hold mutex_ and passes its own client, so no second connection is taken. A
// lookup without a row throws and caches nothing, so the next call asks again. After a hit the
// flag must stay on the same row for as long as the store lives.
std::int64_t BoxStore::unassignedBoxIdLocked(pg::Executor& client) {
  if (cachedUnassignedId_) return *cachedUnassignedId_;
  const auto id =
      client.query(lcBoxStore(), "SELECT id FROM boxes WHERE is_unassigned LIMIT 1").scalar<std::int64_t>();
  if (!id) throw Error::notFound();
  cachedUnassignedId_ = id;
  return *id;
}

std::int64_t BoxStore::unassignedBoxId() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  return unassignedBoxIdLocked(*client);
}

std::vector<Box> BoxStore::listBoxes() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  const auto rows =
      client->query(lcBoxStore(), "SELECT id, name, created_at, is_unassigned FROM boxes ORDER BY name")
          .decode<std::int64_t, QString, pg::Timestamp, bool>();
  std::vector<Box> boxes;
  boxes.reserve(rows.size());
  for (const auto& [id, name, createdAt, isUnassigned] : rows)
    boxes.push_back(Box{id, name, createdAt, isUnassigned});
  return boxes;
}

std::int64_t BoxStore::createBox(const QString& name) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  std::optional<std::int64_t> id;
  try {
    id = client->query(lcBoxStore(), "INSERT INTO boxes (name) VALUES ($1) RETURNING id", {pg::bind(name)})
             .scalar<std::int64_t>();
  } catch (const pg::Error& e) {
    // 23505 is PostgreSQL's unique violation. Leaving the check to the insert closes the gap in
    // which another connection could take the name after a lookup.
    if (e.sqlstate() == "23505") throw Error::duplicateName(name);
    // An empty SQLSTATE means the server never answered (a lost connection): passed on as is.
    if (!e.sqlstate().empty())
      throw DatabaseError(QStringLiteral("BoxStore.create"), 0,
                          QStringLiteral("Database error: ") + e.text());
    throw;
  }
  if (!id) throw Error::notFound();
  return *id;
}

void BoxStore::renameBox(std::int64_t id, const QString& name) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  const auto result =
      client->query(lcBoxStore(), "UPDATE boxes SET name = $1 WHERE id = $2", {pg::bind(name), pg::bind(id)});
  // PostgreSQL counts a matched row even when the name stays the same, so 0 means no row has this
  // id.
  if (result.affectedRows() == 0) throw Error::notFound();
}

void BoxStore::deleteBox(std::int64_t id) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  // The Locked form is needed here: this thread already holds mutex_, which is not recursive.
  if (id == unassignedBoxIdLocked(*client)) throw Error::cannotDeleteUnassigned();

  const auto counts =
      client->query(lcBoxStore(), "SELECT COUNT(*) FROM cards WHERE box_id = $1", {pg::bind(id)})
          .decode<std::int64_t>();
  const std::int64_t count = counts.empty() ? 0 : std::get<0>(counts.back());
  // Rows are counted, not copies, so a row with quantity 0 still blocks the delete.
  if (count != 0) throw Error::boxNotEmpty();

  // A row written into the location after the count makes the foreign key refuse this delete.
  client->execute(lcBoxStore(), "DELETE FROM boxes WHERE id = $1", {pg::bind(id)});
}

}  // namespace qm
