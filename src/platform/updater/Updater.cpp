/*
 * Runs one update check at a time and reports it by signal. checkForUpdates() marks the check as
 * running and sends runCheck to a worker, which fetches the feed, parses it and lets evaluate()
 * compare versions; finish() then logs the result, clears the mark and emits checkFinished. HTTP
 * and feed errors become a failed CheckResult on the worker. Nothing runs until start() has
 * accepted the feed address.
 */
#include "platform/updater/Updater.h"

#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/WhenFinished.h"
#include "platform/http/HttpClient.h"
#include "platform/http/UrlPolicy.h"

Q_LOGGING_CATEGORY(lcUpdater, "brenvik.updater")

namespace qm::updater {

namespace {

// Worker side of a check: fetch, judge the status, read the feed.
CheckResult runCheck(const http::HttpClient& client, const QUrl& feedUrl, const QString& currentVersion) {
  // The kind is `failed` from the start, so each early way out needs only its error text.
  CheckResult failed;
  failed.currentVersion = currentVersion;
  try {
    auto request = http::Request::get(feedUrl);
    request.setHeader("Accept", "application/json");
    request.totalTimeout = std::chrono::seconds(30);
    const http::Response response = client.send(request);
    if (response.status != 200) {
      failed.errorText = QStringLiteral("The update server answered with status %1.").arg(response.status);
      return failed;
    }
    return Updater::evaluate(currentVersion, parseUpdateFeed(response.body));
  } catch (const http::HttpError& e) {
    failed.errorText = e.description();
  } catch (const FeedError& e) {
    failed.errorText = QString::fromUtf8(e.what());
  }
  return failed;
}

}  // namespace

Updater::Updater(std::shared_ptr<const http::HttpClient> http, QUrl feedUrl, QString currentVersion,
                 QObject* parent)
    : QObject(parent),
      http_(std::move(http)),
      feedUrl_(std::move(feedUrl)),
      currentVersion_(std::move(currentVersion)) {
  // Lets a queued connection carry a CheckResult.
  qRegisterMetaType<CheckResult>();
}

void Updater::start() {
  if (started_) return;
  if (!http::isFetchable(feedUrl_)) {
    qCWarning(lcUpdater) << "no usable update feed address; update checks are off";
    return;
  }
  // Set before the signal, so a slot may call checkForUpdates() at once.
  started_ = true;
  emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::checkForUpdates() {
  if (!canCheckForUpdates()) return;
  // Set before the worker starts: a second call returns above until finish() clears it.
  setChecking(true);
  // The worker holds the client itself, so it stays valid whatever happens to this object.
  whenFinished(this, QtConcurrent::run([http = http_, url = feedUrl_, version = currentVersion_] {
                 return runCheck(*http, url, version);
               }),
               [this](QFuture<CheckResult> result) { finish(result.result()); });
}

CheckResult Updater::evaluate(const QString& currentVersion, const UpdateFeed& feed) {
  CheckResult result;
  result.currentVersion = currentVersion;
  result.latestVersion = feed.version;
  result.downloadPage = feed.downloadPage;
  // Running "1.4" against a feed of "1.4.0" gives upToDate, against "1.10" updateAvailable. A feed
  // version that does not parse gives upToDate.
  const auto current = Version::parse(currentVersion);
  const auto latest = Version::parse(feed.version);
  // A running version that is no version number (a development build) counts as older.
  const bool newer = latest && (!current || *latest > *current);
  result.kind = newer ? CheckResult::Kind::updateAvailable : CheckResult::Kind::upToDate;
  return result;
}

void Updater::setChecking(bool checking) {
  // Availability depends on started_ as well, so the signal is sent only when the combined answer
  // really changes.
  const bool before = canCheckForUpdates();
  checking_ = checking;
  if (before != canCheckForUpdates()) emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::finish(const CheckResult& result) {
  if (result.kind == CheckResult::Kind::failed) {
    qCInfo(lcUpdater) << "update check failed:" << result.errorText;
  } else {
    qCInfo(lcUpdater) << "update check: running" << result.currentVersion << "latest" << result.latestVersion;
  }
  // Cleared before checkFinished goes out, so a slot of that signal can start the next check.
  setChecking(false);
  emit checkFinished(result);
}

}  // namespace qm::updater
