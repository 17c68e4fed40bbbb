// Renders the card detail sheet into PNG files, for a person to look at:
//   sheet_screenshot <folder>
// The sheet shows a library row of the fixture card (card-single.json) on a throw-away
// database on the test server (QM_TEST_PGHOST/PORT/USER), its details, rulings and printings
// served by a loopback fake from the shared fixtures; the printings list is expanded, and a
// second picture shows a printing's image open beside its row. Light and dark. Run under
// xvfb-run (a screen of at least 880 × 3300) for real fonts.

#include "SheetHarness.h"

#include "app/BrenvikApp.h"
#include "design/EditorialPalette.h"
#include "library/preview/CardHoverPreview.h"
#include "sheets/PrintingRow.h"
#include "sheets/PrintingsSection.h"

#include <QDir>
#include <QEnterEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>

#include <cstdio>

using namespace qm;

namespace {

bool save(QWidget& w, const QString& path) {
  QTest::qWait(300);  // let the spinners and fades settle
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  app::BrenvikApp::prepareApplication();
  QLoggingCategory::setFilterRules("*.debug=false\nbrenvik.*=false\nboot=false");
  if (argc < 2) {
    std::fprintf(stderr, "usage: sheet_screenshot FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const auto server = test::pgServer();
  const auto fixtures = test::fixturesDir();
  if (!server || !fixtures) {
    std::fprintf(stderr, "sheet_screenshot: needs QM_TEST_PG* and the shared fixtures\n");
    return 2;
  }
  test::PgTestDatabase db(*server);
  sheets::test::FixtureScryfall scryfall(*fixtures);
  scryfall.serveForest("sld", "132");  // the printing whose image the preview shows

  app::AppEnvironment env(sheets::test::environmentOn(db, scryfall));
  auto boot = env.bootstrap();
  if (!QTest::qWaitFor([&] { return boot.isFinished(); }, 30000)) return 1;
  env.boxStore()->createBox(QStringLiteral("Binder — Lands"));
  env.cardStore()->addCard(scryfall.cardId, "Urza's Saga", "mh2", "259", "rare", 3, true,
                           env.unassignedBoxId());
  CardRow row = env.cardStore()->allRows().front();
  row.priceUSD = 44.95;

  bool ok = true;
  for (const auto appearance : {design::Appearance::Light, design::Appearance::Dark}) {
    QApplication::setPalette(design::editorialPalette(appearance));
    sheets::CardDetailSheet sheet(row, env, {}, {}, {}, 4);
    sheet.resize(440, 3300);
    QSignalSpy loaded(&sheet, &sheets::CardDetailSheet::detailsFinished);
    sheet.show();
    if (!loaded.wait(15000)) return 1;
    auto* printings = sheet.findChild<sheets::PrintingsSection*>();
    printings->toggle()->click();
    const char* name = appearance == design::Appearance::Light ? "light" : "dark";
    ok &= save(sheet, QDir(folder).filePath(QStringLiteral("card-detail-%1.png").arg(name)));

    // A printing's image beside its row: the preview is a window of its own, so the screen
    // is taken around the sheet's top.
    sheet.resize(440, 1000);
    sheet.move(420, 0);
    sheet.activateWindow();
    QTest::qWait(200);
    auto* scroll = sheet.findChild<QScrollArea*>();
    QWidget* row = printings->visibleRows().at(2);
    scroll->ensureWidgetVisible(row, 0, 300);
    QTest::qWait(100);
    QEnterEvent enter(QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), row->mapToGlobal(QPointF(20, 20)));
    QCoreApplication::sendEvent(row, &enter);
    auto* preview = row->findChild<library::CardHoverPreview*>();
    if (!preview || !QTest::qWaitFor([&] { return preview->isShown(); }, 5000)) return 1;
    QTest::qWait(500);
    const QString path = QDir(folder).filePath(QStringLiteral("card-detail-preview-%1.png").arg(name));
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 880, 1000).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    ok &= saved;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
  }
  return ok ? 0 : 1;
}
