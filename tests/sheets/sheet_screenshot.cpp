// Renders the card detail sheet into PNG files, for a person to look at: the whole sheet, and
// the Library tab with the sheet in its inspector and a printing's image open:
//   sheet_screenshot <folder>
// The sheet shows a library row of the fixture card (card-single.json) on a throw-away
// database on the test server (QM_TEST_PGHOST/PORT/USER), its details, rulings and printings
// served by a loopback fake from the shared fixtures; the printings list is expanded, and a
// second picture shows a printing's image open beside its row. Light and dark. Run under
// xvfb-run (a screen of at least 1280 × 3300) for real fonts.

#include "SheetHarness.h"

#include "app/BrenvikApp.h"
#include "design/EditorialPalette.h"
#include "library/LibraryTableModel.h"
#include "library/LibraryView.h"
#include "library/preview/CardHoverPreview.h"
#include "sheets/ManualAddCardSheet.h"
#include "sheets/PrintingRow.h"
#include "sheets/PrintingsSection.h"
#include "sheets/ReviewQueueSheet.h"
#include "sheets/SheetServices.h"

#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;

namespace {

// Rests the pointer on a printing row until its image is shown.
bool hover(QWidget* row) {
  QEnterEvent enter(QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), row->mapToGlobal(QPointF(20, 20)));
  QCoreApplication::sendEvent(row, &enter);
  auto* preview = row->findChild<library::CardHoverPreview*>();
  if (!preview || !QTest::qWaitFor([&] { return preview->isShown(); }, 5000)) return false;
  QTest::qWait(500);  // the image's fade
  return true;
}

void unhover(QWidget* row) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(row, &leave);
}

bool saveScreen(const QRect& area, const QString& path) {
  const bool ok = QGuiApplication::primaryScreen()
                      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                      .save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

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
  const std::int64_t binder = env.boxStore()->createBox(QStringLiteral("Binder — Lands"));
  // The catalogue knows the card, so the library lists its price and type; the forests of
  // the printings pages fill the table around it.
  db.exec(
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd, "
      "type_line, color_identity) VALUES ('" +
      sheets::test::FixtureScryfall::idText(scryfall.cardId) +
      "', 'mh2', '259', 'Urza''s Saga', 'rare', '44.95', 'Enchantment Land — Urza''s Saga', '')");
  env.cardStore()->addCard(scryfall.cardId, "Urza's Saga", "mh2", "259", "rare", 3, true,
                           env.unassignedBoxId());
  for (const auto* page : {&scryfall.page1, &scryfall.page2})
    for (const auto& c : (*page)["data"]) {
      const QUuid id = sheets::test::FixtureScryfall::idOf(c);
      env.cardStore()->addCard(id, QString::fromStdString(c["name"].get<std::string>()),
                               QString::fromStdString(c["set"].get<std::string>()),
                               QString::fromStdString(c["collector_number"].get<std::string>()),
                               QString::fromStdString(c["rarity"].get<std::string>()), 1 + int(id.data1 % 3),
                               false, id.data1 % 2 ? binder : env.unassignedBoxId());
    }
  CardRow row;
  for (const CardRow& r : env.cardStore()->allRows())
    if (r.scryfallId == scryfall.cardId) row = r;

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

    // The library tab with the sheet in its inspector, the printings expanded and a
    // printing's image open beside its row (a window of its own, so the screen is taken).
    library::LibraryView::Options options;
    options.symbols = &env.manaSymbols();
    library::LibraryView view(env, options);
    view.resize(1280, 900);
    view.move(0, 0);
    view.show();
    if (!QTest::qWaitFor([&] { return view.model()->rowCount() > 0; }, 15000)) return 1;
    view.select({row.id});
    auto* inspected = qobject_cast<sheets::CardDetailSheet*>(view.inspector()->sheet());
    if (!inspected) return 1;
    if (!QTest::qWaitFor(
            [&] { return !inspected->state().loadingDetails && !inspected->state().printings.empty(); },
            15000))
      return 1;
    auto* list = inspected->findChild<sheets::PrintingsSection*>();
    list->toggle()->click();
    QTest::qWait(200);  // the expanded list laid out
    QWidget* hovered = list->visibleRows().at(2);
    inspected->findChild<QScrollArea*>()->ensureWidgetVisible(hovered, 0, 400);
    QTest::qWait(200);
    if (!hover(hovered)) return 1;
    ok &= saveScreen(QRect(0, 0, 1280, 900),
                     QDir(folder).filePath(QStringLiteral("library-inspector-%1.png").arg(name)));
    unhover(hovered);
  }

  // The manual add and review sheets over a few catalogue printings, a flagged scan with its
  // capture in a thumbnails folder of its own.
  db.exec(
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES "
      "(gen_random_uuid(), 'm11', '146', 'Lightning Bolt', 'common'),"
      "(gen_random_uuid(), '2xm', '129', 'Lightning Bolt', 'uncommon'),"
      "(gen_random_uuid(), 'sta', '42', 'Lightning Bolt', 'rare'),"
      "(gen_random_uuid(), 'war', '1', 'Bolas''s Citadel', 'rare'),"
      "(gen_random_uuid(), 'm19', '2', 'Boltwave', 'uncommon')");
  struct Services : sheets::EnvSheetServices {
    using EnvSheetServices::EnvSheetServices;
    QString thumbnailsDir() const override { return folder.path(); }
    QTemporaryDir folder;
  };
  auto services = std::make_shared<Services>(env);
  QImage capture(300, 420, QImage::Format_RGB32);
  {
    QPainter p(&capture);
    QLinearGradient g(0, 0, 0, 420);
    g.setColorAt(0, QColor(170, 60, 40));
    g.setColorAt(1, QColor(60, 30, 20));
    p.fillRect(capture.rect(), g);
    p.fillRect(QRect(24, 60, 252, 180), QColor(230, 200, 150));
    p.setPen(Qt::white);
    p.drawText(QRect(24, 18, 252, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lightning Bolt"));
  }
  const QString capturePath = services->folder.filePath(QStringLiteral("scan.png"));
  capture.save(capturePath);
  db.exec(
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, "
      "needs_review, thumbnail_path, raw_ocr, first_scanned_at, last_scanned_at) VALUES (gen_random_uuid(), "
      "'Lightning Bolt', 'm1l', '146', 'common', 1, false, " +
      std::to_string(env.unassignedBoxId()) + ", true, '" + capturePath.toStdString() +
      "', 'Lightning Bolt {R} Instant Lightning Bolt deals 3 damage to any target. m1l 146', now(), now()),"
      "(gen_random_uuid(), 'Unknown', '', '', '', 1, false, " +
      std::to_string(env.unassignedBoxId()) +
      ", true, NULL, NULL, now() - interval '1 hour', now() - interval "
      "'1 hour')");
  for (const auto appearance : {design::Appearance::Light, design::Appearance::Dark}) {
    QApplication::setPalette(design::editorialPalette(appearance));
    const char* name = appearance == design::Appearance::Light ? "light" : "dark";
    sheets::ManualAddCardSheet manual(services, {}, {}, nullptr,
                                      {std::chrono::milliseconds(200), std::chrono::hours(1)});
    manual.resize(560, 640);
    manual.show();
    QSignalSpy searched(&manual, &sheets::ManualAddCardSheet::searchFinished);
    manual.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("bol"));
    if (!searched.wait(10000)) return 1;
    ok &= save(manual, QDir(folder).filePath(QStringLiteral("manual-add-suggestions-%1.png").arg(name)));
    QSignalSpy picked(&manual, &sheets::ManualAddCardSheet::printingsFinished);
    manual.pickName(QStringLiteral("Lightning Bolt"));
    if (!picked.wait(10000)) return 1;
    QSignalSpy added(&manual, &sheets::ManualAddCardSheet::addFinished);
    manual.addToLibrary();
    if (!added.wait(10000)) return 1;
    manual.findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("bolt"));
    if (!searched.wait(10000)) return 1;
    manual.pickName(QStringLiteral("Lightning Bolt"));
    if (!picked.wait(10000)) return 1;
    ok &= save(manual, QDir(folder).filePath(QStringLiteral("manual-add-picked-%1.png").arg(name)));

    sheets::ReviewQueueSheet review(services, {});
    review.resize(860, 720);
    QSignalSpy prepared(&review, &sheets::ReviewQueueSheet::rowPrepared);
    review.show();
    if (!prepared.wait(10000)) return 1;
    if (!QTest::qWaitFor(
            [&] { return !review.findChild<QLabel*>(QStringLiteral("captureBox"))->pixmap().isNull(); },
            10000))
      return 1;
    ok &= save(review, QDir(folder).filePath(QStringLiteral("review-queue-%1.png").arg(name)));
  }
  return ok ? 0 : 1;
}
