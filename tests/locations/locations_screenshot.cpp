// Renders the Locations tab into PNG files, for a person to look at:
//   locations_screenshot <folder>
// A throw-away database on the test server (QM_TEST_PGHOST/PORT/USER) with a few locations
// and cards, the card detail sheet's web calls served by a loopback fake from the fixtures:
// the screen with the inspector open, the card detail face and the export popover, light and
// dark. Run under xvfb-run for real fonts.

#include "LocationsHarness.h"
#include "app/BrenvikApp.h"
#include "design/EditorialPalette.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <cstdio>

using namespace qm;

namespace {

// Lets the fixture run outside the test runner. TestBody() is pure virtual in the base and needs a
// body before the type can be created, and the using declarations make the protected helpers
// public for main().
struct Shots : locations::test::LocationsTest {
  void TestBody() override {}
  using LocationsTest::addBox;
  using LocationsTest::addPriced;
  using LocationsTest::addRow;
  using LocationsTest::cardId;
  using LocationsTest::db;
  using LocationsTest::env;
  using LocationsTest::SetUp;
  using LocationsTest::TearDown;
  using LocationsTest::unassigned;
};

// Reports each file and passes the result on, so that one failed picture does not stop the others.
bool save(const QPixmap& pixmap, const QString& path) {
  const bool ok = pixmap.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::BrenvikApp::prepareApplication();
  QLoggingCategory::setFilterRules("*.debug=false\nbrenvik.*=false\nboot=false");
  // The arguments and the server settings are checked before any database work; both problems end
  // with exit code 2.
  if (argc < 2 || !test::pgServer()) {
    std::fprintf(stderr, "usage: locations_screenshot FOLDER (with QM_TEST_PG* and QM_FIXTURES_DIR set)\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());

  Shots shots;
  // With no test runner, SetUp() has to be called by hand. If it stops early, the environment
  // stays empty, which the next check turns into a message.
  shots.SetUp();
  if (!shots.env) {
    std::fprintf(stderr, "no database or fixtures\n");
    return 2;
  }
  const std::int64_t binder = shots.addBox("Binder — Red");
  const std::int64_t trade = shots.addBox("Trade box");
  shots.addBox("Shoebox");
  shots.addRow(shots.cardId, "Urza's Saga", "mh2", "259", 2, binder);
  shots.addPriced("Lightning Bolt", "1.20", 4, binder, "m10", "146");
  shots.addPriced("Fable of the Mirror-Breaker", "18.30", 1, binder, "neo", "141");
  shots.addPriced("Shock", "0.10", 8, binder, "m19", "156");
  shots.addPriced("Chandra, Torch of Defiance", "12.00", 1, binder, "kld", "110");
  // The empty price is stored as NULL, which puts a card without a value into the pictures.
  shots.addPriced("Sol Ring", "", 1, binder, "c21", "263");
  shots.addPriced("Counterspell", "1.05", 3, trade, "mh2", "267");
  shots.addPriced("Black Lotus", "15000.00", 1, shots.unassigned(), "lea", "232");
  // The helpers have no parameter for these two flags, so they are set directly, before a view
  // loads the rows.
  shots.db().exec("UPDATE cards SET needs_review = true WHERE name = 'Shock'");
  shots.db().exec("UPDATE cards SET foil_flag = true WHERE name = 'Chandra, Torch of Defiance'");

  bool ok = true;
  // Each theme gets a new view on the same data, with the palette set before that view is built.
  for (const auto appearance : {design::Appearance::Light, design::Appearance::Dark}) {
    const char* theme = appearance == design::Appearance::Light ? "light" : "dark";
    QApplication::setPalette(design::editorialPalette(appearance));
    locations::BoxesView view(*shots.env);
    view.resize(1500, 960);
    view.move(0, 0);
    // Set up before show(), which starts the load; otherwise the signal could be missed and the
    // wait would run out.
    QSignalSpy loaded(&view, &locations::BoxesView::reloadFinished);
    view.show();
    if (!loaded.wait(20000)) return 1;
    Box box;
    for (const Box& b : view.boxes())
      if (b.id == binder) box = b;
    view.openDetail(box);
    locations::LocationDetailSheet* sheet = view.inspector();
    // Reveal and loading are tracked separately, and the picture needs both finished. The fixed
    // pause below gives the drawing more time to settle.
    if (!QTest::qWaitFor([&] { return sheet->isRevealed() && !sheet->isLoading(); }, 20000)) return 1;
    QTest::qWait(1200);
    ok &= save(view.grab(), folder.filePath(QStringLiteral("locations-%1.png").arg(theme)));

    sheet->toggleExportMenu();
    QTest::qWait(500);
    // The popover is a window of its own, so grabbing the view would leave it out. The screen is
    // captured instead, over the 1500 by 960 area that the view was sized to at the top left
    // corner.
    ok &= save(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1500, 960),
               folder.filePath(QStringLiteral("locations-export-%1.png").arg(theme)));
    // Closed before the card opens, so that it does not stay over the view for the next step.
    if (sheet->exportPopover()) sheet->exportPopover()->close();

    for (const CardRow& row : sheet->rows())
      if (row.scryfallId == shots.cardId) sheet->openRow(row);
    if (sheet->cardSheet()) {
      QSignalSpy details(sheet->cardSheet(), &sheets::CardDetailSheet::detailsFinished);
      // The result is ignored on purpose: if the details do not arrive within ten seconds, the
      // card is still captured as it stands.
      details.wait(10000);
    }
    QTest::qWait(800);
    ok &= save(view.grab(), folder.filePath(QStringLiteral("locations-card-%1.png").arg(theme)));
  }
  shots.TearDown();
  // `ok` is combined with &=, which runs each save even after a failure, so a zero exit code means
  // that all the pictures were written.
  return ok ? 0 : 1;
}
