/*
 * Drives the updater against a local fake HTTP server, from parsing versions and feeds up to the
 * manager that reports to the user. The fixture owns the server and a shared HTTP client, and its
 * tests register a reply for /feed.json before a check asks for it. Results come back through Qt
 * signals, so a spy has to exist before the action it observes, and waiting on it runs the event
 * loop that lets the request finish.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/updates/UpdaterManager.h"
#include "httpfake/FakeHttpServer.h"
#include "platform/http/HttpClient.h"
#include "platform/updater/UpdateFeed.h"
#include "platform/updater/Updater.h"

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using updater::CheckResult;
using updater::Version;

TEST(UpdateVersion, ComparesDottedNumbersWithMissingPartsAsZero) {
  // Dereferences the parse result unchecked, so it is only for texts that must parse. Parts
  // compare as numbers, not text: 1.10 is above 1.9 because 10 > 9.
  const auto v = [](const char* t) { return *Version::parse(t); };
  EXPECT_LT(v("0.1.0"), v("0.2"));
  EXPECT_LT(v("1.9"), v("1.10"));
  EXPECT_EQ(v("1.4"), v("1.4.0"));
  EXPECT_GT(v("2"), v("1.99.99"));
  // The whole text has to be digits and single dots; a valid start such as the 1.2 in "1.2-beta"
  // is not enough.
  for (const char* bad : {"", "1..2", "1.x", "v1.2", "-1", "1.2 ", "+1", "1.2-beta"}) {
    EXPECT_FALSE(Version::parse(bad)) << bad;
  }
}

TEST(UpdateFeed, ReadsTheVersionAndAnHttpsDownloadPage) {
  const auto feed = updater::parseUpdateFeed(R"({"version":"1.4.0","url":"https://quiremark.app/download"})");
  EXPECT_EQ(feed.version, "1.4.0");
  EXPECT_EQ(feed.downloadPage, QUrl("https://quiremark.app/download"));

  // Each entry spoils one thing: a missing key, a number where a string belongs, a version that
  // does not parse, a scheme other than https, a top level that is no object, or no JSON. The
  // javascript entry needs the x delimiter because its text contains )" and would end a plain raw
  // string early.
  for (const char* bad : {
           R"({"url":"https://quiremark.app/download"})",
           R"({"version":"1.4.0"})",
           R"({"version":1.4,"url":"https://quiremark.app/download"})",
           R"({"version":"soon","url":"https://quiremark.app/download"})",
           R"({"version":"1.4.0","url":"http://quiremark.app/download"})",
           R"({"version":"1.4.0","url":"file:///usr/bin/true"})",
           R"x({"version":"1.4.0","url":"javascript:alert(1)"})x",
           R"(["1.4.0"])",
           "<html>not json</html>",
       }) {
    EXPECT_THROW(updater::parseUpdateFeed(bad), updater::FeedError) << bad;
  }
}

class UpdaterTest : public ::testing::Test {
 protected:
  std::unique_ptr<updater::Updater> makeUpdater(const QString& running = "1.2.0") {
    return std::make_unique<updater::Updater>(http_, server_.url("/feed.json"), running);
  }

  CheckResult check(updater::Updater& u) {
    // QSignalSpy::wait counts only signals that arrive during the wait, so this relies on the
    // check finishing later from the event loop. On a timeout the list is empty, and a default
    // result is returned instead of reading its front.
    QSignalSpy finished(&u, &updater::Updater::checkFinished);
    u.checkForUpdates();
    EXPECT_TRUE(finished.wait(10000));
    return finished.isEmpty() ? CheckResult{} : finished.front().front().value<CheckResult>();
  }

  FakeHttpServer server_;
  std::shared_ptr<const http::HttpClient> http_ = std::make_shared<const http::HttpClient>();
};

TEST_F(UpdaterTest, ACheckTellsWhetherTheFeedNamesANewerVersion) {
  struct Case {
    FakeReply reply;
    CheckResult::Kind kind;
    const char* error;
  };
  // The running version is 1.2.0, so a feed naming 1.2 is equal and 1.1.9 is older; neither is
  // offered. The 404 reply has a valid JSON body, which shows that the status decides before the
  // content does.
  const std::vector<Case> cases = {
      {FakeReply::json(R"({"version":"1.3.0","url":"https://quiremark.app/download"})"),
       CheckResult::Kind::updateAvailable, ""},
      {FakeReply::json(R"({"version":"1.2","url":"https://quiremark.app/download"})"),
       CheckResult::Kind::upToDate, ""},
      {FakeReply::json(R"({"version":"1.1.9","url":"https://quiremark.app/download"})"),
       CheckResult::Kind::upToDate, ""},
      {FakeReply::json(R"({"error":"gone"})", 404), CheckResult::Kind::failed,
       "The update server answered with status 404."},
      {FakeReply::json(R"({"version":"1.3.0"})"), CheckResult::Kind::failed,
       "The update feed has no download page."},
  };
  auto u = makeUpdater();
  u->start();
  for (const Case& c : cases) {
    // Registering the path again replaces the reply of the previous case, while the same updater
    // is used throughout, so a failed check must not block the next one.
    server_.on("GET", "/feed.json", c.reply);
    const CheckResult result = check(*u);
    EXPECT_EQ(result.kind, c.kind) << c.reply.body;
    EXPECT_EQ(result.errorText, QString(c.error));
    EXPECT_EQ(result.currentVersion, "1.2.0");
    if (c.kind == CheckResult::Kind::updateAvailable) {
      EXPECT_EQ(result.latestVersion, "1.3.0");
      EXPECT_EQ(result.downloadPage, QUrl("https://quiremark.app/download"));
    }
  }
  // Five cases give exactly five requests, so start() sends none of its own and a failure is not
  // retried.
  EXPECT_EQ(server_.requests("GET", "/feed.json").size(), cases.size());
}

TEST_F(UpdaterTest, ChecksArePossibleOnceStartedAndNotWhileOneRuns) {
  server_.on("GET", "/feed.json", FakeReply::json(R"({"version":"1.2.0","url":"https://quiremark.app/d"})"));
  auto u = makeUpdater();
  EXPECT_FALSE(u->canCheckForUpdates());
  // Created before start() so that the first change to true is recorded too.
  QSignalSpy changes(u.get(), &updater::Updater::canCheckForUpdatesChanged);
  u->start();
  EXPECT_TRUE(u->canCheckForUpdates());

  QSignalSpy finished(u.get(), &updater::Updater::checkFinished);
  u->checkForUpdates();
  EXPECT_FALSE(u->canCheckForUpdates());
  u->checkForUpdates();  // ignored while the first runs
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(u->canCheckForUpdates());
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(server_.requests("GET", "/feed.json").size(), 1u);

  // True comes from start(), false from the first check and true from its end. The ignored second
  // call must add no signal.
  QList<bool> seen;
  for (const auto& args : changes) seen << args.front().toBool();
  EXPECT_EQ(seen, (QList<bool>{true, false, true}));
}

TEST(UpdaterStart, WithoutAFetchableFeedTheUpdaterStaysStopped) {
  auto http = std::make_shared<const http::HttpClient>();
  for (const char* feed : {"", "http://updates.example.com/feed.json", "ftp://example.com/feed.json"}) {
    updater::Updater u(http, QUrl(feed), "1.0");
    u.start();
    EXPECT_FALSE(u.isStarted()) << feed;
    EXPECT_FALSE(u.canCheckForUpdates()) << feed;
  }
}

// Records what the user would be told.
class RecordingPrompt : public app::UpdatePrompt {
 public:
  // The manager takes ownership of the prompt, so results go to a vector the test keeps. That
  // vector must outlive the manager.
  explicit RecordingPrompt(std::vector<CheckResult>* shown) : shown_(shown) {}
  void present(const CheckResult& result) override { shown_->push_back(result); }

 private:
  std::vector<CheckResult>* shown_;
};

TEST_F(UpdaterTest, ManagerIsOffAtLaunchUntilTheUpdaterFirstReports) {
  server_.on("GET", "/feed.json", FakeReply::json(R"({"version":"9.0","url":"https://quiremark.app/d"})"));
  std::vector<CheckResult> shown;
  // The test never calls start() itself; the change awaited below has to come from what the
  // manager does with the updater.
  app::UpdaterManager manager(makeUpdater(), std::make_unique<RecordingPrompt>(&shown));
  EXPECT_FALSE(manager.canCheckForUpdates());

  QSignalSpy changed(&manager, &app::UpdaterManager::canCheckForUpdatesChanged);
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_TRUE(manager.canCheckForUpdates());

  manager.checkForUpdates();
  ASSERT_TRUE(changed.wait(10000));  // off while checking
  EXPECT_FALSE(manager.canCheckForUpdates());
  ASSERT_TRUE(changed.wait(10000));  // on again when done
  EXPECT_TRUE(manager.canCheckForUpdates());
  // The prompt must have been shown by the time checking is possible again, and only once.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().kind, CheckResult::Kind::updateAvailable);
  EXPECT_EQ(shown.front().latestVersion, "9.0");
}

}  // namespace
}  // namespace qm
