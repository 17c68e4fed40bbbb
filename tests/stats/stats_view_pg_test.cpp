/*
 * These tests run the statistics page against a real PostgreSQL database, once with a generated
 * library and once with a server that cannot be reached at first. The fixture migrates the test
 * database and builds the stores, generate() fills the tables with SQL, and the page then loads
 * through a StatsSource. What the page holds is compared with what the store or a direct query
 * returns, so the expectations follow the generated rows. Each test creates its signal spy before
 * showing the view, because showing it starts the load.
 */
#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/Migrator.h"
#include "stats/DistributionCard.h"
#include "stats/StatsView.h"
#include "support/PgTestDatabase.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace qm::stats {
namespace {

// Reads through whichever card store it is pointed at, so a test can bring the server back.
class SwitchableSource : public StatsSource {
 public:
  explicit SwitchableSource(std::shared_ptr<CardStore> store) { point(std::move(store)); }
  // The swap is atomic so that a read running on another thread sees either the old source or the
  // new one, not a half-written pointer.
  void point(std::shared_ptr<CardStore> store) {
    std::atomic_store(&inner_, cardStoreStatsSource(std::move(store)));
  }
  CardStore::LibrarySummary librarySummary() override { return inner()->librarySummary(); }
  std::vector<CardStore::Bucket> byRarity() override { return inner()->byRarity(); }
  std::vector<CardStore::Bucket> bySet(std::int64_t limit) override { return inner()->bySet(limit); }
  std::vector<CardStore::Bucket> byLocation() override { return inner()->byLocation(); }
  std::vector<CardStore::Bucket> byColor() override { return inner()->byColor(); }
  std::vector<CardStore::Bucket> byType() override { return inner()->byType(); }
  bool colorsNeedReimport() override { return inner()->colorsNeedReimport(); }
  bool typesNeedReimport() override { return inner()->typesNeedReimport(); }
  std::vector<CardRow> topValuable(std::int64_t limit) override { return inner()->topValuable(limit); }

 private:
  // Returns an owning copy, which keeps the source alive until the forwarded call has ended even
  // if point() replaces it meanwhile.
  std::shared_ptr<StatsSource> inner() const { return std::atomic_load(&inner_); }
  std::shared_ptr<StatsSource> inner_;
};

class StatsViewPgTest : public test::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so without this check the
    // code below would go on without a usable database.
    if (IsSkipped()) return;
    DatabaseConfig config{QString::fromStdString(db().server().host), db().server().port,
                          QString::fromStdString(db().server().user), std::nullopt,
                          QString::fromStdString(db().name())};
    database = std::make_shared<Database>(config);
    // The migrations create the tables that generate() inserts into, so they run before any test
    // body.
    Migrator(database, QStringLiteral(QM_SOURCE_DIR "/src/database/migrations")).migrate();
    boxes = std::make_shared<BoxStore>(database);
    store = std::make_shared<CardStore>(database, boxes, temp.path());
  }

  // A small catalogue and a generated library over it: 40 printings in 4 sets, every colour
  // and type form, rows spread over three locations, a foil and unpriced printings.
  void generate() {
    // The remainder of g by 4 picks set, rarity and type together, so g = 5 gives set s1, uncommon
    // and Instant. Every fifth printing has no normal price, and set s3 has an empty name.
    db().exec(
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, "
        "price_usd, "
        "price_usd_foil, set_name, color_identity, type_line) "
        "SELECT gen_random_uuid(), 's' || (g % 4), g::text, 'Card ' || g, "
        "(ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], 'https://img.example/' || g || '.jpg', "
        "CASE WHEN g % 5 = 0 THEN NULL ELSE (g * 1.25)::text END, (g * 2.5)::text, "
        "CASE WHEN g % 4 = 3 THEN '' ELSE 'Set ' || (g % 4) END, "
        "(ARRAY['', 'W', 'U', 'B', 'R', 'G', 'W,U'])[1 + g % 7], "
        "(ARRAY['Creature — Elf', 'Instant', 'Land', 'Artifact'])[1 + g % 4] "
        "FROM generate_series(1, 40) AS g");
    db().exec("INSERT INTO boxes (name) VALUES ('Binder'), ('Deck box')");
    // Casting the collector number to int makes n follow 1, 2, 3 rather than text order.
    // Quantities cycle through 2, 3 and 1, so the 30 rows hold 60 cards, and every sixth row is
    // foil. Of the two boxes inserted above, an offset of 2 selects none, which leaves that third
    // of the rows without a box and gives the third location.
    db().exec(
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id, "
        "needs_review, first_scanned_at, last_scanned_at) "
        "SELECT sc.scryfall_id, sc.name, sc.set_code, sc.collector_number, sc.rarity, 1 + n % 3, n % 6 = 0, "
        "(SELECT id FROM boxes ORDER BY id OFFSET n % 3 LIMIT 1), false, NOW(), NOW() "
        "FROM (SELECT *, row_number() OVER (ORDER BY collector_number::int) AS n FROM scryfall_cards) sc "
        "WHERE sc.n <= 30");
  }

  QTemporaryDir temp;
  std::shared_ptr<Database> database;
  std::shared_ptr<BoxStore> boxes;
  std::shared_ptr<CardStore> store;
};

TEST_F(StatsViewPgTest, ShowsTheGeneratedLibrary) {
  generate();
  StatsView view(cardStoreStatsSource(store), nullptr);
  view.resize(1280, 900);
  QSignalSpy finished(&view, &StatsView::loadFinished);
  view.show();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(view.showsError());
  EXPECT_EQ(view.badgeText(), "LIVE");
  const auto& s = view.state();
  EXPECT_EQ(s.summary, store->librarySummary());
  // This total comes from plain SQL, so it also checks the store's own summary, which the line
  // above takes as given.
  EXPECT_EQ(QString::number(s.summary.totalCards),
            QString::fromStdString(db().scalar("SELECT SUM(quantity) FROM cards")));
  EXPECT_EQ(s.bySet, store->bySet(12));
  EXPECT_EQ(s.byLocation.size(), 3u);
  EXPECT_EQ(view.tileValue(2), "3");
  // Thirty rows exist, so ten shows that the page limits the list.
  EXPECT_EQ(s.topValuable.size(), 10u);
  EXPECT_EQ(s.byColor, store->byColor());
  EXPECT_FALSE(view.distribution()->rows().empty());
  // The count rolls up to its value, so the final text appears only some time after loadFinished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.countText() == QString::number(s.summary.totalCards); }));
}

TEST_F(StatsViewPgTest, AClosedPortShowsTheServersTextAndRefreshBringsThePageOnceItAnswers) {
  generate();
  // A port nothing listens on: bind one, note it and close it.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  // The port has to be read before close(), after which the probe no longer reports one.
  const int closedPort = probe.serverPort();
  probe.close();
  DatabaseConfig closed{QStringLiteral("127.0.0.1"), closedPort, QString::fromStdString(db().server().user),
                        std::nullopt, QString::fromStdString(db().name())};
  auto unreachable = std::make_shared<Database>(closed);
  auto source = std::make_shared<SwitchableSource>(
      std::make_shared<CardStore>(unreachable, std::make_shared<BoxStore>(unreachable), temp.path()));

  StatsView view(source, nullptr);
  view.resize(1280, 900);
  QSignalSpy finished(&view, &StatsView::loadFinished);
  view.show();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_TRUE(view.showsError());
  EXPECT_FALSE(view.isRevealed());
  // The connection error names the port, which shows that the server's own text reaches the page.
  EXPECT_TRUE(view.errorText().contains(QString::number(closedPort))) << view.errorText().toStdString();
  EXPECT_LE(view.errorText().size(), 500);

  // The source is switched before the click, because the click starts the load that reads through
  // it.
  source->point(store);
  QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(view.showsError());
  EXPECT_TRUE(view.isRevealed());
  // The failed load did not use up the entrance: it runs once, on the first load that succeeds.
  EXPECT_EQ(view.entranceRuns(), 1);
  EXPECT_EQ(view.state().summary, store->librarySummary());
}

}  // namespace
}  // namespace qm::stats
