/*
 * Runs the two directions of card traffic between server and cache. A pull stores a page and then
 * moves the cursor; record() mirrors a card and queues it; a push sends the queue and mirrors the
 * server's answer before dropping the entry. The step order inside each method decides what is
 * repeated after a failure.
 */
#include "sync/SyncEngine.h"

#include "model/QuiremarkJSON.h"

#include <algorithm>

namespace qm {

namespace {

// Network failures, 5xx replies and the three excepted codes may pass later, so they are not
// permanent: 422 gives true, 429 and 503 give false.
bool isPermanent(const APIError& e) {
  if (e.kind() != APIError::Kind::http) return false;
  const int s = e.statusCode();
  return s >= 400 && s < 500 && s != 401 && s != 408 && s != 429;
}

}  // namespace

SyncEngine::PullResult SyncEngine::pull(std::int64_t limit) {
  const std::optional<pg::Timestamp> cursor = cache_.cursor(kCursorKey);
  std::vector<CardRow> page;
  std::optional<pg::Timestamp> newCursor;
  // A full page lying wholly in the second after the cursor would leave the cursor where it
  // is for ever: only then is the page asked again, larger (bounded), within this call.
  for (std::int64_t ask = limit;; ask *= 2) {
    page = api_.cards(cursor, ask);
    if (page.empty()) break;
    const pg::Timestamp latest =
        std::max_element(page.begin(), page.end(), [](const CardRow& a, const CardRow& b) {
          return a.lastScannedAt < b.lastScannedAt;
        })->lastScannedAt;
    const bool full = std::int64_t(page.size()) >= ask;
    newCursor = full ? latest - std::chrono::seconds(1) : latest;
    // With limit 100 and the cursor at 12:00:00, a full page ending at 12:00:01 yields 12:00:00
    // again, so 200 are asked for next; the last possible ask is 6400.
    if (!full || !cursor || *newCursor > *cursor || ask >= limit * kMaxPageGrowth) break;
  }
  if (!page.empty()) {
    // Cards go in before the cursor moves: if this throws, the next pull asks for them again.
    cache_.upsert(page, std::nullopt);
    cache_.setCursor(*newCursor, kCursorKey);
  }
  return PullResult{std::int64_t(page.size()), cache_.count(), newCursor};
}

void SyncEngine::clearCache() { cache_.clear(); }

SyncEngine::RecordResult SyncEngine::record(const Mutation& mutation) {
  cache_.upsert({mutation.card()}, std::nullopt);
  const std::int64_t id = cache_.enqueue(mutation);
  return RecordResult{cache_.count(), id};
}

SyncEngine::PushResult SyncEngine::push(std::int64_t limit) {
  PushResult result;
  for (const LocalCache::QueuedEntry& entry : cache_.queued(limit)) {
    if (!entry.mutation) {
      cache_.setAside(entry.id, entry.decodeError);
      ++result.failed;
      continue;
    }
    const CardRow& card = entry.mutation->card();
    // A trial run with its output dropped, which tells a card that cannot be encoded from a failed
    // request.
    try {
      (void)QuiremarkJSON::makeEncoder().encode(card);
    } catch (const EncodingError& e) {
      cache_.setAside(entry.id, APIError::decoding(e.text()).description());
      ++result.failed;
      continue;
    }
    try {
      const CardRow stored = api_.upsertCard(card, false);
      // Deleting comes last, so a failed cache write leaves the entry queued.
      cache_.upsert({stored}, std::nullopt);
      cache_.deletePending(entry.id);
      ++result.succeeded;
    } catch (const APIError& e) {
      ++result.failed;
      if (isPermanent(e)) {
        cache_.setAside(entry.id, e.description());
        continue;
      }
      try {
        // An error while noting the failure is swallowed, so the push still returns its counts.
        cache_.markFailed(entry.id, e.description());
      } catch (...) {
      }
      break;
    } catch (const std::exception& e) {
      ++result.failed;
      try {
        cache_.markFailed(entry.id, QString::fromUtf8(e.what()));
      } catch (...) {
      }
      break;
    }
  }
  result.remaining = cache_.pendingCount();
  return result;
}

SyncEngine::FullSyncResult SyncEngine::fullSync() {
  FullSyncResult r;
  // A push stopped by a failed request returns normally, so the pull still runs.
  r.push = push(200);
  r.pull = pull(5000);
  return r;
}

}  // namespace qm
