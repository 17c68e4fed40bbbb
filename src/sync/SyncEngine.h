#pragma once

#include "platform/pg/PgTypes.h"
#include "sync/APIClient.h"
#include "sync/LocalCache.h"
#include "sync/Mutation.h"

#include <cstdint>
#include <optional>

namespace qm {

// Moves cards between the sync server and the offline cache: pulls pages into the mirror
// by the cache's cursor, queues local changes and sends the queue oldest first. All state
// lives in the cache, so several engines over one cache behave as one. Operations block and
// throw the error of the step that failed.
class SyncEngine {
 public:
  struct PullResult {
    std::int64_t fetched = 0;
    std::int64_t cacheCount = 0;
    std::optional<pg::Timestamp> newCursor;
    bool operator==(const PullResult&) const = default;
  };
  struct PushResult {
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    std::int64_t remaining = 0;
    bool operator==(const PushResult&) const = default;
  };
  struct FullSyncResult {
    PushResult push;
    PullResult pull;
    bool operator==(const FullSyncResult&) const = default;
  };
  struct RecordResult {
    std::int64_t cacheCount = 0;
    // Where to find the change: in the queue, or in the set-aside table if it never goes out.
    std::int64_t queuedId = 0;
    bool operator==(const RecordResult&) const = default;
  };

  static inline const QString kCursorKey = QStringLiteral("cards_cursor");
  static constexpr std::int64_t kMaxPageGrowth = 64;

  SyncEngine(APIClient& api, LocalCache& cache) : api_(api), cache_(cache) {}

  // One request. A full page leaves the cursor one second before its latest scan date, so
  // the next pull still asks for the rest of that second; a page that is not full moves it
  // to the latest date. Only a full page that cannot move the cursor (more cards in one
  // second than the limit) is asked again with a larger limit, at most kMaxPageGrowth times
  // the given one; past that the cursor stays, so no card is ever skipped.
  PullResult pull(std::int64_t limit);
  void clearCache();
  RecordResult record(const Mutation& mutation);
  // Sends up to `limit` queued changes in order. A change that can never succeed (refused
  // with a 4xx other than 401, 408 or 429; a payload that does not decode; a card that
  // cannot be encoded) is set aside with its error; any other failure ends the push there,
  // leaving it and every later change queued in order.
  PushResult push(std::int64_t limit);
  FullSyncResult fullSync();

 private:
  APIClient& api_;
  LocalCache& cache_;
};

}  // namespace qm
