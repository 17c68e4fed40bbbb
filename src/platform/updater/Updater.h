#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

#include "platform/updater/UpdateFeed.h"

namespace qm::http {
class HttpClient;
}

namespace qm::updater {

// What one check found.
struct CheckResult {
  enum class Kind { upToDate, updateAvailable, failed };
  Kind kind = Kind::failed;
  QString currentVersion;
  // The feed's version and page; empty when the check failed.
  QString latestVersion;
  QUrl downloadPage;
  // Why the check failed; empty otherwise.
  QString errorText;
};

// Our own small software updater: it knows the address of the update feed (fixed when the
// program is built) and the running version, and on request fetches the feed and compares.
// It never downloads or runs anything else. Lives on the thread that created it (the GUI
// thread); the fetch runs on a worker and the result comes back as a signal.
class Updater : public QObject {
  Q_OBJECT
 public:
  Updater(std::shared_ptr<const http::HttpClient> http, QUrl feedUrl, QString currentVersion,
          QObject* parent = nullptr);

  // Starts the updater; checks are possible from then on, when the feed address is one the
  // HTTP client may fetch. Without a usable address the updater stays stopped.
  void start();
  bool isStarted() const { return started_; }

  // True once started while no check is running.
  bool canCheckForUpdates() const { return started_ && !checking_; }

  // Starts a check unless one is not possible now; the outcome arrives as checkFinished.
  void checkForUpdates();

  const QUrl& feedUrl() const { return feedUrl_; }
  const QString& currentVersion() const { return currentVersion_; }

  // Compares a fetched feed with the running version.
  static CheckResult evaluate(const QString& currentVersion, const UpdateFeed& feed);

 signals:
  void canCheckForUpdatesChanged(bool canCheck);
  void checkFinished(const qm::updater::CheckResult& result);

 private:
  void setChecking(bool checking);
  void finish(const CheckResult& result);

  std::shared_ptr<const http::HttpClient> http_;
  QUrl feedUrl_;
  QString currentVersion_;
  bool started_ = false;
  bool checking_ = false;
};

}  // namespace qm::updater

Q_DECLARE_METATYPE(qm::updater::CheckResult)
