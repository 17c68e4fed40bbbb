#include "sync/CloudSync.h"

#include "database/CardStoreThumbnails.h"

#include <algorithm>
#include <unordered_set>

namespace qm {

namespace {

QString partialText(std::int64_t succeeded, std::int64_t failed, const std::optional<QString>& lastError) {
  return QStringLiteral("Push partially failed: %1 succeeded, %2 failed. ").arg(succeeded).arg(failed) +
         lastError.value_or(QString());
}

void report(const CloudSync::Progress& progress, std::int64_t done, std::int64_t failed) {
  if (progress) progress(done, failed);
}

// Asking again with a larger page stops here: a server this far behind is refusing to page.
constexpr std::int64_t kMaxPageSize = CloudSync::kPageSize * 64;

}  // namespace

CloudSync::SyncError::SyncError(Kind kind, std::int64_t succeeded, std::int64_t failed,
                                std::optional<QString> lastError, const QString& text)
    : std::runtime_error(text.toStdString()),
      kind_(kind),
      succeeded_(succeeded),
      failed_(failed),
      lastError_(std::move(lastError)) {}

CloudSync::SyncError CloudSync::SyncError::partial(std::int64_t succeeded, std::int64_t failed,
                                                   std::optional<QString> lastError) {
  const QString text = partialText(succeeded, failed, lastError);
  return SyncError(Kind::partial, succeeded, failed, std::move(lastError), text);
}

CloudSync::SyncError CloudSync::SyncError::pageCapped() {
  return SyncError(Kind::pageCapped, 0, 0, std::nullopt,
                   QStringLiteral("The server sent fewer cards than asked for, so the pull stopped before "
                                  "writing anything."));
}

CloudSync::CloudSync(APIClient& api, std::shared_ptr<Database> database, std::shared_ptr<BoxStore> boxStore,
                     std::int64_t userId, QString thumbnailsDir)
    : api_(api),
      boxStore_(std::move(boxStore)),
      store_(std::move(database),
             thumbnailsDir.isEmpty() ? cardstore::defaultThumbnailsDir() : std::move(thumbnailsDir)),
      account_(LibrarySyncStore::accountKey(api.baseURL(), userId)) {}

std::int64_t CloudSync::push(const std::vector<LibrarySyncStore::Row>& rows, bool onlyChanged,
                             const Progress& progress, std::optional<pg::Timestamp>* latest) {
  std::int64_t succeeded = 0, failed = 0;
  std::optional<QString> lastError;
  for (const LibrarySyncStore::Row& r : rows) {
    bool ok = true;
    bool sent = false;
    try {
      for (const CardRow& card : store_.prepareSend(account_, r.row, onlyChanged)) {
        sent = true;
        try {
          api_.upsertCard(card, true);
          store_.confirmSent(account_, card);
        } catch (const APIError& e) {
          ok = false;
          lastError = e.description();
        }
      }
    } catch (const std::exception& e) {
      ok = false;
      sent = true;
      lastError = QString::fromUtf8(e.what());
    }
    if (!sent) continue;  // the server already holds this row as it is
    if (ok) {
      ++succeeded;
      if (latest && (!*latest || r.changedAt > **latest)) *latest = r.changedAt;
    } else {
      ++failed;
    }
    if ((succeeded + failed) % 25 == 0) report(progress, succeeded, failed);
  }
  report(progress, succeeded, failed);
  if (failed > 0) {
    if (latest) latest->reset();
    throw SyncError::partial(succeeded, failed, lastError);
  }
  return succeeded;
}

std::int64_t CloudSync::pushAll(const Progress& progress) {
  return push(store_.allRows(), false, progress, nullptr);
}

CloudSync::PushChangesResult CloudSync::pushChanges(pg::Timestamp since, const Progress& progress) {
  PushChangesResult result;
  result.pushed = push(store_.rowsChanged(since - kChangeMargin), true, progress, &result.latest);
  return result;
}

std::vector<CardRow> CloudSync::fetchAll() {
  // Pages follow the latest scan date in whole seconds, and a server may send the cards of
  // that second again or hold some back: each page starts one second earlier, repeats are
  // dropped by id, and a full page that brings nothing new is asked again with a larger
  // limit, so that no card is skipped however many share a second.
  std::vector<CardRow> collected;
  std::unordered_set<std::int64_t> seen;
  std::optional<pg::Timestamp> cursor;
  std::int64_t limit = kPageSize;
  for (;;) {
    const std::vector<CardRow> page = api_.cards(cursor, limit);
    std::int64_t fresh = 0;
    for (const CardRow& c : page)
      if (seen.insert(c.id).second) {
        collected.push_back(c);
        ++fresh;
      }
    const auto size = std::int64_t(page.size());
    if (size < limit) {
      // After a raise, a page exactly as long as the old limit and bringing nothing new is a
      // server that caps its pages, not the end of the account.
      if (limit > kPageSize && fresh == 0 && size == limit / 2) throw SyncError::pageCapped();
      return collected;
    }
    if (fresh == 0) {
      limit *= 2;
      if (limit > kMaxPageSize) throw SyncError::pageCapped();
      continue;
    }
    const pg::Timestamp latest =
        std::max_element(page.begin(), page.end(), [](const CardRow& a, const CardRow& b) {
          return a.lastScannedAt < b.lastScannedAt;
        })->lastScannedAt;
    cursor = latest - std::chrono::seconds(1);
  }
}

CloudSync::PullResult CloudSync::pull(const Progress& progress) {
  const std::vector<CardRow> cards = fetchAll();
  const std::int64_t unassigned = boxStore_->unassignedBoxId();
  PullResult result;
  if (cards.empty()) {
    report(progress, 0, 0);
    return result;
  }
  std::int64_t seen = 0;
  for (const CardRow& card : cards) {
    try {
      if (store_.applyPulled(account_, card, unassigned)) ++result.written;
    } catch (const std::exception&) {
      ++result.failed;
    }
    if (++seen % 50 == 0) report(progress, result.written, result.failed);
  }
  report(progress, result.written, result.failed);
  return result;
}

}  // namespace qm
