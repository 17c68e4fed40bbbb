// Renders the library screen into PNG files, for a person to look at:
//   library_screenshot <folder>
// A throw-away database on the test server (QM_TEST_PGHOST/PORT/USER) with a dozen rows:
// the table with a colour filter and the inspector open, the empty-result card, and a card
// image previewed beside a list row (served by a loopback fake). Light and dark. Run under
// xvfb-run for real fonts.

#include "LibraryHarness.h"
#include "app/BrenvikApp.h"
#include "design/EditorialPalette.h"
#include "httpfake/FakeHttpServer.h"
#include "library/LibraryTableModel.h"
#include "library/preview/CardHoverPreview.h"
#include "library/preview/CardImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QEnterEvent>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>

#include <cstdio>

using namespace qm;

namespace {

// Runs the event loop for 400 ms first, so that pending layout and paint work is done before the
// widget is drawn into the picture. The result tells whether the file was written.
bool save(QWidget& w, const QString& path) {
  QTest::qWait(400);
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// A plain card face: a dark frame, a title line, an art box and a text box.
std::string cardImage(const QString& name) {
  QImage image(488, 680, QImage::Format_RGB32);
  image.fill(QColor(24, 24, 28));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(196, 72, 48));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(24, 24, 440, 632), 18, 18);
  p.setBrush(QColor(238, 226, 206));
  p.drawRect(QRectF(40, 44, 408, 44));
  p.drawRect(QRectF(40, 420, 408, 200));
  p.setBrush(QColor(120, 140, 160));
  p.drawRect(QRectF(44, 100, 400, 300));
  p.setPen(Qt::black);
  QFont f = p.font();
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(54, 44, 380, 44), Qt::AlignVCenter, name);
  // Painting has to end before the image is encoded below.
  p.end();
  QByteArray bytes;
  // The buffer writes into bytes, which is then converted with its full length, so zero bytes
  // inside the PNG data survive in the string.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Lets main use the test fixture without a test runner. The empty TestBody makes the class
// concrete, and the using lines make the inherited members callable from outside.
struct Shots : library::test::LibraryTest {
  void TestBody() override {}
  using LibraryTest::add;
  using LibraryTest::addBox;
  using LibraryTest::env;
  using LibraryTest::SetUp;
  using LibraryTest::TearDown;
};

}  // namespace

// Returns 2 when the folder or the test server is missing, 1 when a wait times out or a picture
// can't be saved, and 0 otherwise.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::BrenvikApp::prepareApplication();
  QLoggingCategory::setFilterRules("*.debug=false\nbrenvik.*=false\nboot=false");
  if (argc < 2 || !test::pgServer()) {
    std::fprintf(stderr, "usage: library_screenshot FOLDER (with QM_TEST_PG* set)\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());

  Shots shots;
  // No test runner is at work here, so SetUp and TearDown are called by hand around everything
  // that uses the database.
  shots.SetUp();
  // These two boxes are added before the rows that name them; "Unassigned" is used below without
  // being added.
  shots.addBox("Binder — Red");
  shots.addBox("Trade box");
  // The rows cover the cases worth seeing: two cards flagged for review, two without colours, one
  // without a price, and prices from 0.10 to 15000.00.
  const struct {
    const char* name;
    const char* rarity;
    const char* type;
    const char* colors;
    const char* price;
    int quantity;
    bool review;
    const char* box;
  } rows[] = {
      {"Lightning Bolt", "common", "Instant", "R", "1.20", 4, false, "Binder — Red"},
      {"Tibalt''s Trickery", "rare", "Instant", "R", "7.45", 1, false, "Binder — Red"},
      {"Fable of the Mirror-Breaker", "rare", "Enchantment — Saga", "R", "18.30", 1, false, "Binder — Red"},
      {"Lightning Helix", "uncommon", "Instant", "R,W", "0.65", 2, false, "Trade box"},
      {"Counterspell", "common", "Instant", "U", "1.05", 3, false, "Trade box"},
      {"Black Lotus", "rare", "Artifact", "", "15000.00", 1, false, "Unassigned"},
      {"Llanowar Elves", "common", "Creature — Elf Druid", "G", "0.25", 4, false, "Unassigned"},
      {"Niv-Mizzet, Parun", "rare", "Legendary Creature — Dragon Wizard", "U,R", "2.10", 1, true,
       "Unassigned"},
      {"Swords to Plowshares", "uncommon", "Instant", "W", "1.80", 2, false, "Trade box"},
      {"Sol Ring", "uncommon", "Artifact", "", nullptr, 1, false, "Unassigned"},
      {"Chandra, Torch of Defiance", "mythic", "Legendary Planeswalker — Chandra", "R", "12.00", 1, false,
       "Binder — Red"},
      {"Shock", "common", "Instant", "R", "0.10", 8, true, "Binder — Red"},
  };
  // Gives each row its own scan time, from 0 minutes ago for the first to 11 for the last, so the
  // newest-first order of the table equals the order written above.
  int minutes = 0;
  for (const auto& r : rows)
    shots.add({.name = r.name,
               .rarity = r.rarity,
               .typeLine = r.type,
               .colors = r.colors,
               .price = r.price,
               .quantity = r.quantity,
               .review = r.review,
               .box = r.box,
               .minutesAgo = minutes++});

  // Lives outside the loop and serves both themes; each pass registers its image under a new id.
  test::FakeHttpServer images;
  bool ok = true;
  for (const auto appearance : {design::Appearance::Light, design::Appearance::Dark}) {
    const char* theme = appearance == design::Appearance::Light ? "light" : "dark";
    // Set before the view is built, so the view starts out with the colours of this theme.
    QApplication::setPalette(design::editorialPalette(appearance));
    library::LibraryView view(*shots.env);
    view.resize(1400, 760);
    // Created before show(), so it is already listening when the first reload ends.
    QSignalSpy loaded(&view, &library::LibraryView::reloadFinished);
    view.show();
    if (!loaded.wait(20000)) return 1;
    library::LibraryFilters red;
    // The default colour mode is match, so a single R also keeps cards with a second colour, such
    // as Lightning Helix with "R,W".
    red.colorSelection = {"R"};
    view.setFilters(red);
    if (!loaded.wait(20000)) return 1;
    // The row is read from the model, so this has to follow the filtered reload. Selecting one row
    // opens the inspector.
    view.select({view.model()->rowAt(1).id});
    // A failed save is remembered in ok but doesn't stop the run, so the remaining pictures are
    // still attempted.
    ok &= save(view, folder.filePath(QStringLiteral("library-%1.png").arg(theme)));

    // None of the rows has the type Battle, so the table comes out empty. Starting from fresh
    // filters also drops the red selection.
    library::LibraryFilters none;
    none.typeFilter = "Battle";
    view.setFilters(none);
    if (!loaded.wait(20000)) return 1;
    ok &= save(view, folder.filePath(QStringLiteral("library-empty-%1.png").arg(theme)));

    // The preview beside a list of printings, as the location and deck screens attach it.
    QWidget host;
    // Placed at the screen's origin because the picture below is cut from the screen by fixed
    // coordinates. The list starts at x = 420, which leaves room to its left.
    host.resize(760, 520);
    host.move(0, 0);
    QStandardItemModel model;
    auto* list = new QListView(&host);
    list->setGeometry(420, 20, 320, 480);
    list->setModel(&model);
    // All three rows carry this one id, so a single registered image serves whichever is hovered.
    // The path needs the id without the braces that toString() adds by default.
    const QUuid bolt = QUuid::createUuid();
    images.on("GET", "/cards/" + bolt.toString(QUuid::WithoutBraces).toStdString(),
              test::FakeReply::text(cardImage("Lightning Bolt"), 200, "image/png"));
    for (const char* name : {"Lightning Bolt", "Shock", "Lightning Helix"}) {
      auto* item = new QStandardItem(QString::fromUtf8(name));
      item->setData(bolt, Qt::UserRole);
      model.appendRow(item);
    }
    library::CardImageLoader loader;
    auto* preview = library::CardHoverPreview::attach(
        list, [](const QModelIndex& i) { return i.data(Qt::UserRole).toUuid(); }, loader, images.baseUrl());
    host.show();
    QTest::qWait(200);
    const QPoint at = list->visualRect(model.index(0, 0)).center();
    // An item view receives its mouse events on the viewport. visualRect() is in viewport
    // coordinates too, so the point needs mapping only for the global position.
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    if (!QTest::qWaitFor([&] { return preview->isShown(); }, 5000)) return 1;
    // Being shown doesn't mean that the pixels have reached the screen, so it waits a little
    // longer before grabbing.
    QTest::qWait(700);
    const QString path = folder.filePath(QStringLiteral("library-preview-%1.png").arg(theme));
    // Window id 0 grabs from the whole screen, so a preview in a window of its own is included,
    // which grabbing host alone would miss.
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 760, 560).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    ok &= saved;
  }
  shots.TearDown();
  return ok ? 0 : 1;
}
