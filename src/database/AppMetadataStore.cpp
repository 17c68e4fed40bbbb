/*
 * Reads and upserts text values by key in app_metadata, holding one mutex for the length of each
 * read or write. The Locked helpers rely on their caller holding it. Writes go through a client of
 * the store's own Database or an executor passed in.
 */
#include "database/AppMetadataStore.h"

#include "model/Iso8601.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppMeta, "brenvik.appmeta")

namespace qm {

AppMetadataStore::AppMetadataStore(std::shared_ptr<Database> database) : database_(std::move(database)) {}

std::optional<QString> AppMetadataStore::valueLocked(const QString& key) {
  auto client = database_->client();
  return client->query(lcAppMeta(), "SELECT value FROM app_metadata WHERE key = $1", {pg::bind(key)})
      .scalar<QString>();
}

std::optional<QString> AppMetadataStore::value(const QString& key) {
  std::lock_guard lock(mutex_);
  return valueLocked(key);
}

void AppMetadataStore::setValue(const QString& value, const QString& key) {
  std::lock_guard lock(mutex_);
  setValueLocked(*database_->client(), value, key);
}

// Given a session inside a transaction, the value commits or rolls back with the caller's other
// writes.
void AppMetadataStore::setValue(pg::Executor& db, const QString& value, const QString& key) {
  std::lock_guard lock(mutex_);
  setValueLocked(db, value, key);
}

void AppMetadataStore::setValueLocked(pg::Executor& db, const QString& value, const QString& key) {
  // The key binds to $1 although the value comes first in the argument list; both are QString, so
  // a swap would still compile.
  db.execute(lcAppMeta(),
             "INSERT INTO app_metadata (key, value, updated_at)\n"
             "VALUES ($1, $2, NOW())\n"
             "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value, updated_at = NOW()",
             {pg::bind(key), pg::bind(value)});
}

std::optional<pg::Timestamp> AppMetadataStore::lastScryfallImportAt() {
  std::lock_guard lock(mutex_);
  const auto text = valueLocked(QString::fromLatin1(kLastImportAtKey));
  if (!text) return std::nullopt;
  return Iso8601::parseWithoutFraction(*text);
}

}  // namespace qm
