#pragma once

#include "database/BoxStore.h"
#include "database/Database.h"
#include "platform/pg/PgTypes.h"
#include "sync/APIClient.h"
#include "sync/LibrarySyncStore.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qm {

// Moves the card library between PostgreSQL and the signed-in account on the sync server.
// Each library row is tied to the server cards that stand for it, so pushing and pulling
// any number of times, from any number of machines, neither doubles nor loses copies. A
// card's location does not travel: pulled cards land in the Unassigned location.
//
// Made for one run and dropped; keeps no state between operations (the push cursor is the
// caller's). Operations block, one request at a time, and throw.
class CloudSync {
 public:
  // Cards done so far (sent, or changed by a pull) and cards failed so far. Called on the
  // calling thread every 25 rows of a push, every 50 cards of a pull, and once at the end.
  using Progress = std::function<void(std::int64_t done, std::int64_t failed)>;

  class SyncError : public std::runtime_error {
   public:
    enum class Kind {
      partial,
      // The server sent fewer cards than asked for while more were due: no gap is left.
      pageCapped,
    };
    static SyncError partial(std::int64_t succeeded, std::int64_t failed, std::optional<QString> lastError);
    static SyncError pageCapped();

    Kind kind() const { return kind_; }
    std::int64_t succeeded() const { return succeeded_; }
    std::int64_t failed() const { return failed_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    QString description() const { return QString::fromUtf8(what()); }

   private:
    SyncError(Kind kind, std::int64_t succeeded, std::int64_t failed, std::optional<QString> lastError,
              const QString& text);
    Kind kind_;
    std::int64_t succeeded_ = 0;
    std::int64_t failed_ = 0;
    std::optional<QString> lastError_;
  };

  struct PushChangesResult {
    std::int64_t pushed = 0;
    // The latest change stamp among the rows sent: the caller's next cursor.
    std::optional<pg::Timestamp> latest;
  };
  struct PullResult {
    std::int64_t written = 0;  // cards that changed the library
    std::int64_t failed = 0;
  };

  static constexpr std::int64_t kPageSize = 1000;
  // A write that commits late can carry an earlier stamp than one already pushed, so an
  // incremental push looks back this far; rows whose links already agree send nothing.
  static constexpr std::chrono::minutes kChangeMargin{5};

  // `userId` is the signed-in account's; `thumbnailsDir` is the folder a pulled card's
  // thumbnail path must lie in (empty: the card store's own).
  CloudSync(APIClient& api, std::shared_ptr<Database> database, std::shared_ptr<BoxStore> boxStore,
            std::int64_t userId, QString thumbnailsDir = {});

  // Sends every row. Returns the rows sent; any failure ends in SyncError::partial.
  std::int64_t pushAll(const Progress& progress = {});
  // Sends the rows changed here after `since` (less the margin) that the server does not
  // already hold as they are.
  PushChangesResult pushChanges(pg::Timestamp since, const Progress& progress = {});
  // Fetches the whole account, then writes every card; a card that fails to write is
  // counted, not thrown.
  PullResult pull(const Progress& progress = {});

 private:
  std::int64_t push(const std::vector<LibrarySyncStore::Row>& rows, bool onlyChanged,
                    const Progress& progress, std::optional<pg::Timestamp>* latest);
  std::vector<CardRow> fetchAll();

  APIClient& api_;
  std::shared_ptr<BoxStore> boxStore_;
  LibrarySyncStore store_;
  QString account_;
};

}  // namespace qm
