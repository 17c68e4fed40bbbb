/*
 * Drives the first-run catalogue import through its real widgets, against a Postgres test database
 * and a fake HTTP server. The fixture starts the environment until it asks for an import; a test
 * then serves a catalogue, presses the button or Return, waits for flowFinished, and compares
 * labels, phase and table contents. The last test needs neither database nor server and only
 * checks how a fraction turns into status text.
 */
#include "app/OnboardingView.h"
#include "app/RootView.h"
#include "bulkgen/BulkFileGenerator.h"
#include "design/ErrorTextView.h"
#include "httpfake/FakeHttpServer.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using test::BulkFileGenerator;
using test::FakeReply;
using Kind = AppEnvironment::Phase::Kind;

// The view belongs to the root widget, and the root was built on a reference to the environment,
// so they have to go in that order. The server is declared first and is therefore destroyed last
// of these members.
class OnboardingTest : public test::PgTest {
 protected:
  void SetUp() override {
    test::PgTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    QSettings().remove(QStringLiteral("quiremarkServerURL"));  // the mirror is the fake server
    AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(db().server().host);
    c.port = db().server().port;
    c.username = QString::fromStdString(db().server().user);
    c.database = QString::fromStdString(db().name());
    // Captured by copy, because the function may be called after SetUp has returned and its local
    // is gone.
    o.loadConfig = [c] { return c; };
    o.endpoints = http::Endpoints::allAt(server.baseUrl());
    env = std::make_unique<AppEnvironment>(o);
    root = std::make_unique<RootView>(
        *env, [](const QString&) {}, [](AppEnvironment& e) { return new OnboardingView(e); });
    auto boot = env->bootstrap();
    // Start-up runs asynchronously. qWaitFor keeps handling events while it waits, so work queued
    // for this thread can go on; a plain blocking wait would hold it up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
    QCoreApplication::processEvents();
    ASSERT_EQ(env->phase().kind, Kind::needsScryfallImport) << env->phase().text.toStdString();
    view = qobject_cast<OnboardingView*>(root->onboardingPage());
    ASSERT_NE(view, nullptr);
  }
  // The widgets go first, then the environment, and the base class cleans up its database last.
  void TearDown() override {
    root.reset();
    env.reset();
    test::PgTest::TearDown();
  }

  // The info reply points to a file on the same fake server and gives the body's length in bytes.
  // Tests call this again with other bodies and count on the latest reply being the one served.
  void serveFile(const std::string& body) {
    server.on("GET", "/v1/scryfall/bulk-info",
              FakeReply::json(
                  nlohmann::json{{"available", true},
                                 {"updatedAt", "2025-01-02T03:04:05Z"},
                                 {"size", body.size()},
                                 {"downloadURL", server.url("/files/cards.json").toString().toStdString()}}
                      .dump()));
    server.on("GET", "/files/cards.json", FakeReply::json(body));
  }

  // Presses the button and waits until the flow has ended (after start-up when it succeeded).
  void runImport() {
    // The spy has to exist before the click, or a signal sent early would be missed and the wait
    // would run to its limit.
    QSignalSpy finished(view, &OnboardingView::flowFinished);
    view->button()->click();
    ASSERT_TRUE(finished.wait(60000));
    QCoreApplication::processEvents();
  }

  test::FakeHttpServer server;
  std::unique_ptr<AppEnvironment> env;
  std::unique_ptr<RootView> root;
  OnboardingView* view = nullptr;
};

TEST_F(OnboardingTest, ImportsTheCatalogueRecordsItAndBringsUpTheTabs) {
  EXPECT_EQ(view->progress(), 0.0);
  EXPECT_EQ(view->statusLabel()->text(), "Ready to download Scryfall card data.");
  EXPECT_TRUE(view->errorLabel()->isHidden());
  EXPECT_EQ(view->button()->text(), "Download and import");

  BulkFileGenerator gen;
  serveFile(BulkFileGenerator::arrayOf(gen.records(25)));
  QSignalSpy finished(view, &OnboardingView::flowFinished);
  view->button()->click();
  // No events have been handled since the click, so these checks show that the click itself
  // switches the page to its working state.
  EXPECT_EQ(view->statusLabel()->text(), "Downloading bulk catalog…");
  EXPECT_EQ(view->button()->text(), "Working…");
  EXPECT_FALSE(view->button()->isEnabled());
  // Neither a second click nor Return starts another import.
  view->button()->click();
  view->downloadAndImport();
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(finished.wait(60000));
  QCoreApplication::processEvents();

  // One finish and one file request prove that the extra click, the direct call and the key press
  // were all ignored.
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(server.requests("GET", "/files/cards.json").size(), 1u);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "25");
  // This is the updatedAt from the info reply, not the time of the import.
  EXPECT_EQ(db().scalar("SELECT value FROM app_metadata WHERE key = 'scryfall_last_remote_updated_at'"),
            "2025-01-02T03:04:05Z");
  EXPECT_FALSE(db().scalar("SELECT value FROM app_metadata WHERE key = 'scryfall_last_import_at'").empty());
  EXPECT_EQ(env->phase().kind, Kind::ready);
  EXPECT_EQ(root->currentWidget(), root->tabsView());
}

// The cases share one environment and one database and run in order. Each must leave both tables
// empty for the next one. The trigger made by the last case stays in place until it is dropped
// below, so a case added after it would meet the trigger as well.
TEST_F(OnboardingTest, FailuresShowTheirTextAndARetryStartsAfresh) {
  struct Case {
    const char* what;
    std::function<void()> serve;
    std::string expectedError;  // empty: any text
  };
  const Case cases[] = {
      {"an error page instead of the file",
       [&] {
         serveFile("");
         // Replaces only the file reply; the info reply stays valid, so it is the download that
         // fails.
         server.on("GET", "/files/cards.json", FakeReply::text("<html>Bad gateway</html>", 502, "text/html"));
       },
       {}},
      {"a record without a required key",
       [&] {
         BulkFileGenerator gen;
         auto records = gen.records(5);
         // Three good records come before the broken one, so the later row count of 0 shows that
         // no part of the file was kept.
         records[3].erase("name");
         serveFile(BulkFileGenerator::arrayOf(records));
       },
       {}},
      {"an empty catalogue file", [&] { serveFile("[]"); }, OnboardingView::kEmptyCatalogueText},
      // The record of the import commits with the rows: without it, start-up would take
      // the rows for a whole catalogue and never offer this import again.
      {"a refused metadata write",
       [&] {
         db().exec(R"(CREATE FUNCTION refuse_metadata() RETURNS trigger LANGUAGE plpgsql AS $$
                      BEGIN RAISE EXCEPTION 'refused'; END $$;
                      CREATE TRIGGER refuse_metadata BEFORE INSERT ON app_metadata
                      FOR EACH ROW EXECUTE FUNCTION refuse_metadata();)");
         BulkFileGenerator gen;
         serveFile(BulkFileGenerator::arrayOf(gen.records(4)));
       },
       "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.serve();
    runImport();
    EXPECT_EQ(view->statusLabel()->text(), "Failed.");
    // The window has not been shown yet, so isVisible() would be false here; isVisibleTo() asks
    // only about the label within its page.
    EXPECT_TRUE(view->errorLabel()->isVisibleTo(view));
    EXPECT_FALSE(view->error().value_or("").isEmpty());
    if (!c.expectedError.empty()) {
      EXPECT_EQ(view->error(), QString::fromStdString(c.expectedError));
    }
    EXPECT_EQ(view->errorLabel()->text(), view->error().value_or(""));
    EXPECT_TRUE(view->button()->isEnabled());
    EXPECT_EQ(view->button()->text(), "Download and import");
    EXPECT_GE(view->progress(), 0.05) << "progress is not reset";
    EXPECT_EQ(env->phase().kind, Kind::needsScryfallImport);
    EXPECT_EQ(root->currentWidget(), view);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "0");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM app_metadata"), "0") << "a failed import is not recorded";
  }

  // A retry, here by Return, clears the error line at once and keeps the bar where it stood.
  db().exec("DROP TRIGGER refuse_metadata ON app_metadata");
  // Taken before the retry, to compare with the bar right after it starts.
  const double before = view->progress();
  BulkFileGenerator gen;
  serveFile(BulkFileGenerator::arrayOf(gen.records(3)));
  QSignalSpy finished(view, &OnboardingView::flowFinished);
  // The key goes to the window and not to the page, so the window must be shown and active for
  // Return to start the import.
  root->show();
  QApplication::setActiveWindow(root.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  QTest::keyClick(root.get(), Qt::Key_Return);
  // Checked before events are handled again, while the retry has only just begun.
  EXPECT_TRUE(view->working());
  EXPECT_TRUE(view->errorLabel()->isHidden());
  EXPECT_EQ(view->error(), std::nullopt);
  EXPECT_EQ(view->statusLabel()->text(), "Downloading bulk catalog…");
  EXPECT_EQ(view->progress(), before);
  ASSERT_TRUE(finished.wait(60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "3");
  EXPECT_EQ(root->currentWidget(), root->tabsView());
}

// The text changes at 0.6 and at 1.0, and each limit belongs to the later stage: 0.59 is still
// downloading, 0.6 is importing. The environment is never bootstrapped, as setProgress() is called
// directly.
TEST(OnboardingProgress, StatusFollowsTheFraction) {
  AppEnvironment::Options o;
  o.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.host = "127.0.0.1";
    c.port = 1;
    return c;
  };
  AppEnvironment env(o);
  OnboardingView view(env);
  const std::pair<double, const char*> rows[] = {
      {0.05, "Downloading…"},
      {0.59, "Downloading…"},
      {0.6, "Importing into Postgres…"},
      {0.99, "Importing into Postgres…"},
      {1.0, "Done."},
  };
  for (const auto& [p, text] : rows) {
    view.setProgress(p);
    EXPECT_EQ(view.statusLabel()->text(), QString::fromUtf8(text)) << p;
    // The bar counts in thousandths, so 0.05 shows as 50. Adding 0.5 rounds to the nearest step,
    // where int() alone would cut a product that lands just below it.
    EXPECT_EQ(view.progressBar()->value(), int(p * 1000 + 0.5)) << p;
  }
}

}  // namespace
}  // namespace qm::app
