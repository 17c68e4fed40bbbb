// The sync row and the developer tools of the account section.
#include "settings/AccountSection.h"

#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "platform/http/UrlPolicy.h"
#include "platform/preferences/Preferences.h"
#include "settings/SettingsParts.h"
#include "sync/APIClient.h"
#include "sync/CloudSync.h"
#include "sync/LocalCache.h"
#include "sync/SyncAccount.h"
#include "sync/SyncEngine.h"

#include <QPointer>

#include <chrono>

namespace qm::settings {

namespace {

// The since date of a push with no cursor: the start of year 1, past the few minutes the
// push looks back before its date (which must not leave year 1).
pg::Timestamp distantPast() {
  using namespace std::chrono;
  // Taking kChangeMargin off this value again lands exactly on 1 January of year 1.
  return time_point_cast<microseconds>(sys_days(year{1} / January / 1)) + CloudSync::kChangeMargin;
}

// The plural is made by adding an s to the word passed in: 1 gives "1 card", 0 gives "0 cards" and
// 2 gives "2 cards". A word with an irregular plural does not fit here.
QString plural(std::int64_t n, const char* singular) {
  return QString::number(n) + u' ' + QString::fromLatin1(singular) +
         (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// Claims syncWorking_ for the caller and wipes the last status and error. When it returns nothing,
// the action has already been ended through endSyncAction, with the flag lowered and the signal
// sent, so the caller must simply return. The pushes to the cloud and the pull ask for a trimmed
// address; the two local cache actions have it parsed as stored.
std::optional<QUrl> AccountSection::startSyncAction(bool trimAddress) {
  syncWorking_ = true;
  syncStatus_.reset();
  syncError_.reset();
  const QString text = env_.preferences().quiremarkServerURL();
  const std::optional<QUrl> url = http::parseUrl(trimAddress ? trimSpacesAndTabs(text) : text);
  if (!url) {
    endSyncAction(QString::fromLatin1(kBadServerURLText));
    return std::nullopt;
  }
  render();
  return url;
}

// A caller with a result to show must set syncStatus_ first, because the render here is what
// displays it. Without an error, syncError_ is left alone. The flag drops before the render and
// the signal, so both find the section idle.
void AccountSection::endSyncAction(std::optional<QString> error) {
  if (error) syncError_ = std::move(error);
  syncWorking_ = false;
  render();
  emit actionFinished();
}

void AccountSection::reportPushProgress(std::int64_t succeeded, std::int64_t failed) {
  setStatus(QStringLiteral("Pushing\u2026 %1 succeeded, %2 failed.").arg(succeeded).arg(failed));
}

void AccountSection::reportPullProgress(std::int64_t written, std::int64_t failed) {
  setStatus(QStringLiteral("Pulling\u2026 %1 inserted, %2 failed.").arg(written).arg(failed));
}

namespace {

// Hands each report of the worker to `apply` on the section's thread, in order; they are
// posted before the worker returns, so all of them land before the result.
template <typename Apply>
CloudSync::Progress onSection(AccountSection* section, Apply apply) {
  QPointer<AccountSection> self(section);
  return [self, apply](std::int64_t done, std::int64_t failed) {
    // Queued, so the worker carries on without waiting for the redraw, and `apply` runs from the
    // event loop of the section's thread.
    QMetaObject::invokeMethod(
        self.data(),
        [self, apply, done, failed] {
          if (self) apply(*self, done, failed);
        },
        Qt::QueuedConnection);
  };
}

}  // namespace

void AccountSection::pushToCloud() {
  // The flag is shared by the sync row and the developer tools, so a second click during a running
  // action stops here, before startSyncAction could wipe that action's status.
  if (syncWorking_) return;
  const std::optional<QUrl> url = startSyncAction(true);
  if (!url) return;
  // Read before the worker starts, so the whole push works from one date. With no stored cursor
  // the date falls back to distantPast().
  const pg::Timestamp since = env_.syncAccount().lastPushedAt().value_or(distantPast());
  auto progress = onSection(this, [](AccountSection& s, std::int64_t ok, std::int64_t failed) {
    s.reportPushProgress(ok, failed);
  });
  app::runAsync(
      this,
      [url = *url, token = token_, http = &env_.http(), database = env_.database(), boxes = env_.boxStore(),
       userId = env_.preferences().quiremarkUserID(), since, progress] {
        // Built on the worker from the address and token copied at the start, so a later change of
        // the settings does not reach a push under way.
        APIClient api(url, token, *http);
        return CloudSync(api, database, boxes, userId).pushChanges(since, progress);
      },
      [this](const CloudSync::PushChangesResult& result) {
        // The cursor moves only when the result carries a date. After a failure, or a push without
        // one, it stays put and the next push looks from the same point again.
        if (result.latest) env_.syncAccount().setLastPushedAt(result.latest);
        syncStatus_ = result.pushed == 0
                          ? QStringLiteral("Already up to date \u2014 no changes to push.")
                          : QStringLiteral("Pushed %1 to the cloud.").arg(plural(result.pushed, "card"));
        endSyncAction();
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

// Takes no starting date, and neither reads nor moves the push cursor.
void AccountSection::pullFromCloud() {
  if (syncWorking_) return;
  const std::optional<QUrl> url = startSyncAction(true);
  if (!url) return;
  auto progress = onSection(this, [](AccountSection& s, std::int64_t written, std::int64_t failed) {
    s.reportPullProgress(written, failed);
  });
  app::runAsync(
      this,
      [url = *url, token = token_, http = &env_.http(), database = env_.database(), boxes = env_.boxStore(),
       userId = env_.preferences().quiremarkUserID(), progress] {
        APIClient api(url, token, *http);
        return CloudSync(api, database, boxes, userId).pull(progress);
      },
      [this](const CloudSync::PullResult& result) {
        QString text = QStringLiteral("Pulled %1 cards from the cloud.").arg(result.written);
        // The second sentence appears from one failure up: 12 written and 3 failed gives "Pulled
        // 12 cards from the cloud. 3 failed."
        if (result.failed >= 1) text += QStringLiteral(" %1 failed.").arg(result.failed);
        syncStatus_ = text;
        endSyncAction();
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

// Goes through pushAll, which is given no date. The stored cursor is left as it was, so a later
// pushToCloud still continues from it.
void AccountSection::forceFullPush() {
  if (syncWorking_) return;
  const std::optional<QUrl> url = startSyncAction(true);
  if (!url) return;
  auto progress = onSection(this, [](AccountSection& s, std::int64_t ok, std::int64_t failed) {
    s.reportPushProgress(ok, failed);
  });
  app::runAsync(
      this,
      [url = *url, token = token_, http = &env_.http(), database = env_.database(), boxes = env_.boxStore(),
       userId = env_.preferences().quiremarkUserID(), progress] {
        APIClient api(url, token, *http);
        return CloudSync(api, database, boxes, userId).pushAll(progress);
      },
      [this](std::int64_t pushed) {
        syncStatus_ = QStringLiteral("Pushed %1 cards to the cloud.").arg(pushed);
        endSyncAction();
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

// With the cursor gone, the next pushToCloud falls back to distantPast(). Nothing is sent from
// here, so no worker is needed.
void AccountSection::resetPushCursor() {
  env_.syncAccount().setLastPushedAt(std::nullopt);
  setStatus(QStringLiteral("Push cursor cleared. Next push will be full."));
}

// Fills the local cache from the server through SyncEngine; unlike the cloud push and pull, it is
// handed neither the database nor the box store.
void AccountSection::syncLocalCache() {
  if (syncWorking_) return;
  const std::optional<QUrl> url = startSyncAction(false);
  if (!url) return;
  app::runAsync(
      this,
      [url = *url, token = token_, http = &env_.http(), env = &env_] {
        // Asked for on the worker, so whatever localCache() has to do happens off the section's
        // thread.
        LocalCache& cache = env->localCache();
        APIClient api(url, token, *http);
        return SyncEngine(api, cache).pull(5000);
      },
      [this](const SyncEngine::PullResult& result) {
        syncStatus_ = QStringLiteral("Synced %1 from server. Local cache holds %2 cards.")
                          .arg(plural(result.fetched, "row"))
                          .arg(result.cacheCount);
        endSyncAction();
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

// Tries the whole path of a local change: takes the most recent cached card, raises its quantity
// by one, records that as a mutation, pushes the queue, and then looks up what became of that one
// entry.
void AccountSection::pushTestMutation() {
  if (syncWorking_) return;
  const std::optional<QUrl> url = startSyncAction(false);
  if (!url) return;
  struct Outcome {
    bool cacheEmpty = false;
    QString name;
    SyncEngine::PushResult push;
    bool sent = false;
    std::optional<QString> error;  // the test change's own last error when it was not sent
  };
  app::runAsync(
      this,
      [url = *url, token = token_, http = &env_.http(), env = &env_] {
        LocalCache& cache = env->localCache();
        APIClient api(url, token, *http);
        SyncEngine engine(api, cache);
        Outcome out;
        const std::vector<CardRow> recent = cache.recent(1);
        if (recent.empty()) {
          // Returns before anything is recorded, so an empty cache leaves the queue as it was.
          out.cacheEmpty = true;
          return out;
        }
        CardRow card = recent.front();
        card.quantity += 1;
        out.name = card.name;
        // The queue may hold other changes too, so the counts of the push say nothing certain
        // about this one. Its id is what finds it again below.
        const std::int64_t id = engine.record(Mutation::upsertCard(card)).queuedId;
        out.push = engine.push(200);
        // Sent means gone from the queue without being set aside.
        out.sent = true;
        // Asking for as many entries as are pending makes the listing cover the whole queue,
        // however long it is.
        for (const LocalCache::QueuedEntry& entry : cache.queued(cache.pendingCount()))
          if (entry.id == id) {
            out.sent = false;
            out.error = entry.lastError;
          }
        for (const LocalCache::SetAsideEntry& entry : cache.setAsideEntries())
          if (entry.id == id) {
            out.sent = false;
            out.error = entry.error;
          }
        return out;
      },
      [this](const Outcome& out) {
        if (out.cacheEmpty) {
          syncStatus_ = QStringLiteral("Local cache is empty \u2014 run Sync now first.");
          endSyncAction();
          return;
        }
        syncStatus_ = QStringLiteral("Push: ok=%1, failed=%2, still queued=%3. Card '%4' %5")
                          .arg(out.push.succeeded)
                          .arg(out.push.failed)
                          .arg(out.push.remaining)
                          .arg(out.name, out.sent ? QStringLiteral("bumped server-side.")
                                                  : QStringLiteral("not sent."));
        // An error is shown only for the test change itself; trouble with other queued changes
        // appears just in the failed and still queued counts.
        endSyncAction(out.sent ? std::nullopt : out.error);
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

}  // namespace qm::settings
