#pragma once

#include "model/CardRow.h"
#include "platform/pg/PgTypes.h"
#include "sync/Mutation.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
}

namespace qm {

// The cache's own failures, with the domain and code the system gives them.
class LocalCacheError : public std::runtime_error {
 public:
  LocalCacheError(int code, const QString& description);
  static QString domain() { return QStringLiteral("LocalCache"); }
  int code() const { return code_; }
  QString description() const { return QString::fromUtf8(what()); }

 private:
  int code_;
};

// The offline mirror of the account's cards, named cursors and the queue of changes still
// to be sent, in one SQLite file apart from the library. A serialising object: every
// operation runs alone, each change in one transaction. Operations block and throw
// (SQLite::Exception, the JSON coders' errors, LocalCacheError).
class LocalCache {
 public:
  // A queued change as read for sending: the change, or why its payload does not decode.
  struct QueuedEntry {
    std::int64_t id = 0;
    std::optional<Mutation> mutation;
    // Set when there is no mutation: the decoder's (or the cache's own) error and its text.
    std::exception_ptr decodeFailure;
    QString decodeError;
    pg::Timestamp createdAt{};
    std::int64_t attempts = 0;
    std::optional<QString> lastError;
  };

  // A change taken off the queue because it can never succeed.
  struct SetAsideEntry {
    std::int64_t id = 0;  // its queue id
    QString payload;
    std::int64_t attempts = 0;
    QString error;
    bool operator==(const SetAsideEntry&) const = default;
  };

  // Opens (creating) the file and applies the migrations it lacks.
  explicit LocalCache(QString path);
  ~LocalCache();

  // "Quiremark/cache.sqlite" in the generic data folder, which is created when missing.
  static QString defaultPath();
  const QString& path() const { return path_; }

  // All rows or none; an absent server time keeps the stored one.
  void upsert(const std::vector<CardRow>& rows, std::optional<pg::Timestamp> serverUpdatedAt);
  std::int64_t count();
  // Most recently scanned first; a negative limit gives every row.
  std::vector<CardRow> recent(std::int64_t limit);
  // Empties the mirror; cursors and queue stay.
  void clear();

  std::optional<pg::Timestamp> cursor(const QString& key);
  void setCursor(pg::Timestamp value, const QString& key);

  // Returns the queue id; ids grow and are never reused.
  std::int64_t enqueue(const Mutation& mutation);
  std::int64_t pendingCount();
  // Oldest first; the first payload that does not decode fails the call.
  std::vector<PendingMutation> pending(std::int64_t limit);
  // Oldest first, undecodable payloads included.
  std::vector<QueuedEntry> queued(std::int64_t limit);
  void deletePending(std::int64_t id);
  void markFailed(std::int64_t id, const QString& error);

  // Moves a queued change with its error into the set-aside table.
  void setAside(std::int64_t id, const QString& error);
  std::vector<SetAsideEntry> setAsideEntries();

  // Forgets the signed-out account: mirror, cursors and queue.
  void forgetAccount();

  // The cache's date text: ISO-8601 UTC with three fraction digits.
  static QString dateText(pg::Timestamp t);

 private:
  QString path_;
  std::mutex mutex_;
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace qm
