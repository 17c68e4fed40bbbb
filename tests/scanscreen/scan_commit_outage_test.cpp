// A scan commit while the server goes down in the middle of writing: nothing is stored, every
// tile stays, and the same running screen commits once the server is back.

#include "ScanScreenTestSupport.h"
#include "support/PgOwnServer.h"

#include <QLoggingCategory>

namespace qm::scan {
namespace {

using test::printing;

TEST(ScanCommitOutage, AServerStoppedMidCommitStoresNothingAndTheNextCommitSucceeds) {
  if (!test::PgOwnServer::available()) GTEST_SKIP() << "no PostgreSQL server binaries";
  static const QLoggingCategory log("test.outage", QtWarningMsg);
  test::PgOwnServer own;
  DatabaseConfig config;
  config.host = QString::fromStdString(own.server().host);
  config.port = own.server().port;
  config.username = QString::fromStdString(own.server().user);
  config.database = QString::fromStdString(own.database());
  app::AppEnvironment::Options o;
  o.loadConfig = [config] { return config; };
  app::AppEnvironment env(o);
  auto boot = env.bootstrap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 60000));

  // The row of a card named "Held" sleeps until the server stops under it. A sleep, not a lock
  // the test holds: stopping the server would end the holder first and let the commit through.
  pg::Client holder(config.connectionSettings(), 1);
  holder.execute(log, "CREATE TABLE hold (on_ boolean)");
  holder.execute(log, "INSERT INTO hold VALUES (true)");
  holder.execute(log, R"(CREATE FUNCTION hold_card() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN IF NEW.name = 'Held' AND EXISTS (SELECT 1 FROM hold) THEN PERFORM pg_sleep(600); END IF;
      RETURN NEW; END $$)");
  holder.execute(log,
                 "CREATE TRIGGER hold_card BEFORE INSERT ON cards FOR EACH ROW EXECUTE FUNCTION hold_card()");
  auto count = [&] {
    return holder.query(log, "SELECT count(*) FROM cards").scalar<std::int64_t>().value_or(-1);
  };

  test::ScriptedProcessor script;
  test::ScanScreen screen(env, script.function());
  screen.show();
  ScanView* view = screen.view.get();
  PendingBatch& batch = env.pendingBatch();
  batch.ingestRecognized(printing("Opt"), std::nullopt, std::nullopt, std::nullopt);
  batch.activeSessionTileId.reset();
  batch.ingestUnknown("Held", "KHM", "7", "raw", std::nullopt);
  const auto pending = batch.tiles();

  QSignalSpy done(view, &ScanView::commitFinished);
  view->commitButton()->click();
  ASSERT_TRUE(test::eventually([&] {
    return holder.query(log, "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'")
               .scalar<std::int64_t>() > 0;
  }));
  own.stop();
  ASSERT_TRUE(done.wait(60000));
  EXPECT_FALSE(done.at(0).at(0).toBool());
  EXPECT_EQ(batch.tiles(), pending);
  EXPECT_TRUE(view->commitError());
  own.start();
  EXPECT_EQ(count(), 0) << "the first tile's row went with the lost transaction";

  // The same screen and environment; no row is held now.
  holder.execute(log, "DELETE FROM hold");
  done.clear();
  view->commitButton()->click();
  ASSERT_TRUE(done.wait(60000));
  EXPECT_TRUE(done.at(0).at(0).toBool()) << view->commitError().value_or("").toStdString();
  EXPECT_TRUE(batch.tiles().empty());
  EXPECT_EQ(count(), 2);
}

}  // namespace
}  // namespace qm::scan
