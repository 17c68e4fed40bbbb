/*
 * These tests drive the statistics page through a source that holds every read until the test
 * releases it, which makes the order and the outcome of the nine reads controllable. A load puts
 * nine calls in flight, the test releases them with or without a failure text, and the page
 * applies the results and emits loadFinished. The fixture records each applied read, so tests can
 * check ordering, superseded loads, fallbacks and the entrance that runs once. A parameterised
 * fixture repeats the text checks under two locales.
 */
#include "HeldStatsSource.h"

#include "design/CompactUSD.h"
#include "stats/DistributionCard.h"
#include "stats/StatsRows.h"
#include "stats/StatsView.h"
#include "stats/StatsWidgets.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>

namespace qm::stats {
namespace {

using Read = StatsView::Read;
using test::HeldStatsSource;

// The arguments put the optional name last for short calls, while the struct takes it second.
CardStore::Bucket bucket(const QString& key, std::int64_t count, double value = 0,
                         std::optional<QString> name = std::nullopt) {
  return {key, std::move(name), count, value};
}

// Set, number and rarity are fixed, which is why the card's line reads "KHM · 141 · RARE" in the
// text tests.
CardRow card(const QString& name, std::int64_t quantity, std::optional<double> price, bool foil = false) {
  CardRow r;
  r.name = name;
  r.setCode = QStringLiteral("khm");
  r.collectorNumber = QStringLiteral("141");
  r.rarity = QStringLiteral("rare");
  r.quantity = quantity;
  r.foil = foil;
  r.priceUSD = price;
  return r;
}

// The figures agree with each other: every breakdown adds up to 42 cards (30 + 12, 40 + 2) and to
// a value of 1234.5 (1000 + 234.5, 1200 + 34.5). Keep that when changing a number, as shares and
// captions are derived from these counts.
StatsState seeded() {
  StatsState s;
  s.summary = {42, 7, 6, 1234.5};
  s.byRarity = {bucket("rare", 30, 1000), bucket("common", 12, 234.5)};
  s.bySet = {bucket("KHM", 30, 1000, QStringLiteral("Kaldheim")), bucket("M10", 12, 234.5)};
  s.byLocation = {bucket("Binder", 40, 1200), bucket("Unassigned", 2, 34.5)};
  s.byColor = {bucket("R", 30, 1000), bucket("M", 12, 234.5)};
  s.byType = {bucket("Instant", 42, 1234.5)};
  s.topValuable = {card("Tibalt's Trickery", 2, 500, true), card("", 1, std::nullopt)};
  return s;
}

// The order matters: it is the order in which the page must apply results, and the release orders
// below are indexes into it.
constexpr Read kAll[] = {Read::summary, Read::rarity,      Read::sets,       Read::locations,  Read::colors,
                         Read::types,   Read::colorsProbe, Read::typesProbe, Read::topValuable};

class StatsViewTest : public ::testing::Test {
 protected:
  // The data is in place before the view exists, and the view is not shown here, so each test
  // decides when the first load starts.
  void SetUp() override {
    source->setData(seeded());
    view = std::make_unique<StatsView>(source, nullptr);
    view->resize(1280, 900);
    QObject::connect(view.get(), &StatsView::resultApplied, [this](Read r) { applied.push_back(r); });
  }
  void TearDown() override {
    // The view goes first; the fixture's own pointer keeps the source alive for the releases that
    // follow.
    view.reset();
    // Let every call still held return, so no worker waits past the test.
    for (Read r : kAll)
      while (source->waiting(r) > 0) source->release(r);
  }

  // Waits for exactly n held calls over all reads, so surplus calls from an unexpected second load
  // fail as well as missing ones.
  void waitForCalls(int n) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->waiting() == n; })) << source->waiting() << " waiting";
  }
  // Shows the screen (which loads) and lets every read return.
  void showAndLoad() {
    view->show();
    releaseAll();
  }
  // Waits until all nine calls are held, then releases one of each. A read listed in the map fails
  // with that text and the others succeed. The spy is created before the first release so that the
  // signal cannot be missed.
  void releaseAll(std::map<Read, QString> failures = {}) {
    waitForCalls(9);
    QSignalSpy finished(view.get(), &StatsView::loadFinished);
    for (Read r : kAll) {
      auto f = failures.find(r);
      source->release(r, f == failures.end() ? std::nullopt : std::optional(f->second));
    }
    ASSERT_TRUE(finished.wait());
  }
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isEntranceRunning(); }));
  }

  std::shared_ptr<HeldStatsSource> source = std::make_shared<HeldStatsSource>();
  std::unique_ptr<StatsView> view;
  std::vector<Read> applied;
};

TEST_F(StatsViewTest, AllNineInFlightAtOnceAndAppliedInTableOrderWhateverOrderTheyReturn) {
  // The orders cover fully reversed, mixed and already sorted returns.
  const std::vector<std::vector<int>> releaseOrders = {
      {8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, 0, 8, 2, 1, 3, 7, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
  for (const auto& order : releaseOrders) {
    SCOPED_TRACE(testing::PrintToString(order));
    applied.clear();
    // The first pass loads by showing the view. Later passes find it visible, so they have to ask
    // for a load.
    if (!view->isVisible())
      view->show();
    else
      view->load();
    waitForCalls(9);
    EXPECT_TRUE(view->isLoading());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->badgeText(), "LOADING…");

    std::vector<bool> released(9, false);
    for (std::size_t step = 0; step < order.size(); ++step) {
      released[order[step]] = true;
      source->release(kAll[order[step]]);
      // The prefix is the number of reads released without a gap from the start of the table, and
      // so the number that may be applied. After releasing 4, 0, 8, 2, 1 it is 3: reads 0, 1 and 2
      // are applied while 4 and 8 wait for 3.
      std::size_t prefix = 0;
      while (prefix < 9 && released[prefix]) ++prefix;
      // Each released result must have arrived, either applied or queued, before the count is
      // checked. In the example above that is 3 applied plus 2 waiting, which equals 5 releases.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return int(applied.size()) + view->resultsWaiting() == int(step + 1); }));
      ASSERT_EQ(applied.size(), prefix) << "a result was applied before an earlier one";
      // Until the last result is in, the first load must keep every box invisible. Later passes
      // skip this because the page stays revealed.
      if (prefix < 9 && !view->isRevealed()) {
        for (const RevealBox* box : view->revealBoxes()) EXPECT_EQ(box->opacity(), 0.0);
      }
    }
    EXPECT_EQ(applied, std::vector<Read>(std::begin(kAll), std::end(kAll)));
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->badgeText(), "LIVE");
  }
  EXPECT_EQ(view->entranceRuns(), 1);
}

TEST_F(StatsViewTest, EntranceRunsOnceAndLaterLoadsUpdateInPlace) {
  EXPECT_FALSE(view->isRevealed());
  showAndLoad();
  EXPECT_TRUE(view->isRevealed());
  EXPECT_EQ(view->entranceRuns(), 1);
  settle();
  for (const RevealBox* box : view->revealBoxes()) {
    EXPECT_EQ(box->opacity(), 1.0);
    EXPECT_EQ(box->offset(), 0.0);
  }

  // Refresh with a grown library: the page stays, the figures roll to the new values.
  auto grown = seeded();
  grown.summary = {50, 8, 7, 25000};
  source->setData(grown);
  QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
  waitForCalls(9);
  EXPECT_FALSE(view->refreshButton()->isEnabled());
  EXPECT_EQ(view->badgeText(), "LOADING…");
  // A refresh must not hide the page while its reads are pending.
  for (const RevealBox* box : view->revealBoxes()) EXPECT_EQ(box->opacity(), 1.0);
  releaseAll();
  EXPECT_EQ(view->entranceRuns(), 1);
  EXPECT_FALSE(view->isEntranceRunning());
  // The figures animate, so the texts are polled. The value 25000 is shown in compact form as
  // "$25K".
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->valueText() == "$25K" && view->countText() == "50"; }));

  // Showing the tab again reads again, in place.
  view->hide();
  // Showing the view again must start a new load, otherwise releaseAll() would wait in vain for
  // nine calls.
  view->show();
  releaseAll();
  EXPECT_EQ(view->entranceRuns(), 1);
}

TEST_F(StatsViewTest, SupersededLoadNeverLands) {
  view->show();
  waitForCalls(9);
  auto newer = seeded();
  newer.summary.totalRows = 99;
  newer.bySet = {bucket("NEW", 1)};
  source->setData(newer);
  // The second load starts while the first is still held, so eighteen calls are waiting now.
  view->load();
  // The older calls return first (each release frees the oldest waiting call of its read).
  for (Read r : kAll) source->release(r, r == Read::summary ? std::optional<QString>("stale") : std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->droppedResults() == 9; }));
  EXPECT_TRUE(applied.empty());
  // Only the nine calls of the newer load are left, which is the exact number releaseAll()
  // expects.
  releaseAll();
  EXPECT_EQ(applied.size(), 9u);
  EXPECT_EQ(view->footerText(), "LOCAL POSTGRES · 99 ROWS");
  EXPECT_EQ(view->tileValue(3), "NEW");
  EXPECT_FALSE(view->showsError());
}

// A Qt message handler is a plain function and cannot capture, so the list and the earlier handler
// are kept in globals.
QtMessageHandler previousHandler = nullptr;
QStringList* statsWarnings = nullptr;
// Takes warnings of the one category while a list is set and passes every other message to the
// earlier handler. Captured warnings are not forwarded, so they stay out of the test output.
void captureStats(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (statsWarnings && context.category && QByteArray(context.category) == "brenvik.stats" &&
      type == QtWarningMsg)
    statsWarnings->append(message);
  else if (previousHandler)
    previousHandler(type, context, message);
}

TEST_F(StatsViewTest, FailedReadsTakeTheirFallbackMarkThePageAndAreLogged) {
  QStringList warnings;
  statsWarnings = &warnings;
  previousHandler = qInstallMessageHandler(captureStats);
  view->show();
  releaseAll({{Read::sets, "sets went away"}, {Read::topValuable, "second failure"}});
  // The handler is removed and the pointer cleared before the checks, because the list is a local
  // that must not be written to after this test.
  qInstallMessageHandler(previousHandler);
  statsWarnings = nullptr;

  EXPECT_FALSE(view->showsError());
  EXPECT_TRUE(view->isRevealed());
  EXPECT_TRUE(view->state().bySet.empty());
  EXPECT_TRUE(view->state().topValuable.empty());
  EXPECT_EQ(view->state().byLocation, seeded().byLocation);
  EXPECT_EQ(view->tileValue(3), "—");
  EXPECT_EQ(view->badgeText(), "INCOMPLETE");
  // Both reads failed, and the page shows the one that comes first in table order, whichever
  // arrived first.
  EXPECT_EQ(view->errorLineText(), "sets went away");
  // Logged as they arrive, which is whichever read's worker ends first.
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_EQ(warnings.filter("sets went away").size(), 1);
  EXPECT_EQ(warnings.filter("second failure").size(), 1);

  QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
  releaseAll();
  EXPECT_EQ(view->badgeText(), "LIVE");
  EXPECT_EQ(view->errorLineText(), "");
  EXPECT_EQ(view->tileValue(3), "Kaldheim");
}

// The summary is the one read here whose failure replaces the page. Its text is cut from 800 to
// 500 characters and takes precedence over the failed sets read, and the entrance is kept for the
// later success.
TEST_F(StatsViewTest, FailedSummaryShowsTheFailureInsteadOfAnEmptyLibraryUntilARefreshSucceeds) {
  view->show();
  const QString longText = QString(800, QLatin1Char('x'));
  releaseAll({{Read::summary, longText}, {Read::sets, "also down"}});
  EXPECT_TRUE(view->showsError());
  EXPECT_EQ(view->errorText(), longText.left(500));
  EXPECT_FALSE(view->isRevealed());
  EXPECT_EQ(view->entranceRuns(), 0);
  EXPECT_TRUE(view->refreshButton()->isEnabled());

  QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
  releaseAll();
  EXPECT_FALSE(view->showsError());
  EXPECT_TRUE(view->isRevealed());
  EXPECT_EQ(view->entranceRuns(), 1);
  EXPECT_EQ(view->badgeText(), "LIVE");
}

// The texts of the page for a loaded state, under the C and a comma-decimal locale.
class StatsTextsTest : public StatsViewTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The locale is set before the base SetUp builds the view, so that everything the view formats
  // is subject to it.
  void SetUp() override {
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    std::setlocale(LC_NUMERIC, GetParam());  // may be missing; QLocale's default still differs
    StatsViewTest::SetUp();
  }
  void TearDown() override {
    StatsViewTest::TearDown();
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
  }
  // Collects the texts of all labels with this object name, in child order, so list rows come out
  // from top to bottom.
  QStringList texts(const char* name) {
    QStringList out;
    for (auto* l : view->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
  }
};

TEST_P(StatsTextsTest, EmptyLibrary) {
  source->setData({});
  showAndLoad();
  settle();
  // The value is polled because it is animated.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->valueText() == "$0.00"; }));
  EXPECT_EQ(view->countText(), "0");
  EXPECT_EQ(view->tileValue(0), "0");
  EXPECT_EQ(view->tileValue(1), "0");
  EXPECT_EQ(view->tileValue(2), "0");
  EXPECT_EQ(view->tileValue(3), "—");
  EXPECT_EQ(view->tileCaption(3), "");
  EXPECT_EQ(view->footerText(), "LOCAL POSTGRES · 0 ROWS");
  auto* card = view->distribution();
  EXPECT_EQ(card->captionText(), "0 CARDS · 0 BUCKETS");
  EXPECT_TRUE(card->showsNoData());
  EXPECT_EQ(card->chartCaptionText(), "");
  EXPECT_FALSE(card->showsHint());
  EXPECT_TRUE(texts("rank").isEmpty());
}

TEST_P(StatsTextsTest, SeededLibrary) {
  auto s = seeded();
  // Without a display name the page falls back to the key, so "ABC" appears as the title as well
  // as the code.
  s.bySet.front().displayName.reset();
  s.bySet.front().key = "ABC";
  s.bySet.front().count = 42;
  source->setData(s);
  showAndLoad();
  settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->valueText() == "$1,234.50"; }));
  EXPECT_EQ(view->countText(), "42");
  // This tile counts locations, of which the seeded state has two.
  EXPECT_EQ(view->tileValue(2), "2");
  EXPECT_EQ(view->tileValue(3), "ABC");
  EXPECT_EQ(view->tileCaption(3), "ABC · 42 cards");
  EXPECT_EQ(texts("title").mid(0, 3), (QStringList{"ABC", "M10", "Binder"}));
  EXPECT_EQ(texts("code"), (QStringList{"ABC", "M10"}));
  // The numbering starts again at 01 in each list.
  EXPECT_EQ(texts("rank"), (QStringList{"01", "02", "01", "02"}));
  EXPECT_EQ(texts("name"), (QStringList{"Tibalt's Trickery", "(unnamed)"}));
  EXPECT_EQ(texts("line").first(), "KHM · 141 · RARE");
  // A card without a price is shown as $0.00 and one without a name as "(unnamed)".
  EXPECT_EQ(texts("unit"), (QStringList{"×2  ·  $500.00", "×1  ·  $0.00"}));
  EXPECT_EQ(view->findChildren<QWidget*>("foil").size(), 1);

  auto* card = view->distribution();
  EXPECT_EQ(card->captionText(), "42 CARDS · 2 BUCKETS");
  ASSERT_EQ(card->rows().size(), 2u);
  EXPECT_EQ(card->rows()[1]->nameText(), "Multicolor");
  // 30 of 42 is 71.43%, shown with one decimal in the row and as a whole number in the chart
  // caption.
  EXPECT_EQ(card->rows()[0]->percentText(), "71.4%");
  EXPECT_EQ(card->rows()[1]->valueText(), "$234.50");
  EXPECT_EQ(card->chartCaptionText(), "Red leads · 71%");
  EXPECT_EQ(card->spiderAxes()[1].label, "Multi");
  EXPECT_EQ(card->spiderAxes()[0].symbol, std::optional<QString>("R"));
  // The multicolour axis has no mana symbol, so it carries only its short label.
  EXPECT_FALSE(card->spiderAxes()[1].symbol);

  card->pressTab(DistributionLens::type);
  EXPECT_EQ(card->rows()[0]->percentText(), "100.0%");
  EXPECT_EQ(card->chartCaptionText(), "Instant leads · 100%");
}

// Both locales share the same expected texts, so "$1,234.50" must keep its point and comma under
// the German one too.
INSTANTIATE_TEST_SUITE_P(Locales, StatsTextsTest, ::testing::Values("C", "de_DE.UTF-8"));

}  // namespace
}  // namespace qm::stats
