// The hover preview against a loopback image server: when it opens, what it asks for, what
// it shows, and what closes it. Waits are on states and signals; the 280 ms delay itself is
// the only clock.

#include "httpfake/FakeHttpServer.h"
#include "library/preview/CardHoverImage.h"
#include "library/preview/CardHoverPreview.h"
#include "library/preview/CardImageLoader.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::library {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// The preview is addressed by printing id alone, so two fixed ids are enough to tell the rows'
// images and requests apart.
const QUuid kBolt("{0B9A3C74-8A1E-4D2F-9C3B-AE5D1F2C7B60}");
const QUuid kLotus("{5089EC1A-F881-4D55-AF14-5D996171203B}");

// Drops the braces that QUuid prints by default. The same path registers a reply and looks up the
// recorded requests, and it leaves out the query string, which the first test checks separately.
std::string cardPath(const QUuid& id) {
  return "/cards/" + id.toString(QUuid::WithoutBraces).toLower().toStdString();
}

// Encodes a real PNG in memory, so that the preview has genuine image data to decode. The bytes
// pass through std::string by length, which keeps the zero bytes inside a PNG.
FakeReply png(QColor color) {
  QImage image(122, 170, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return FakeReply::text(bytes.toStdString(), 200, "image/png");
}

// Sends the event directly to the widget instead of moving a cursor. sendEvent returns after the
// handlers have run, so a test can check the waiting state on the next line.
void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

// No button is held, so this is a plain hover move. `p` is in viewport coordinates, the same ones
// that visualRect uses.
void moveTo(QWidget* viewport, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &e);
}

// Members are destroyed in reverse order, so the window and the two rows it owns as their parent
// go before the loader and the server that the previews were given.
struct PreviewTest : ::testing::Test {
  FakeHttpServer server;
  CardImageLoader loader;
  QWidget window;
  QWidget* row = new QWidget(&window);
  QWidget* otherRow = new QWidget(&window);

  // The rows already exist when the window is shown, so they become visible with it; a child added
  // later would stay hidden. The first spans y 10 to 34 and the second starts at 40, so they do
  // not overlap.
  PreviewTest() {
    server.on("GET", cardPath(kBolt), png(Qt::red));
    server.on("GET", cardPath(kLotus), png(Qt::black));
    window.resize(600, 400);
    row->setGeometry(400, 10, 180, 24);
    otherRow->setGeometry(400, 40, 180, 24);
    window.show();
  }

  CardHoverPreview* attach(QWidget* w, const QUuid& id) {
    return CardHoverPreview::attach(w, id, loader, server.baseUrl());
  }
};

TEST_F(PreviewTest, OpensAfterTheDelayWithTheImageOfTheLowerCaseId) {
  auto* preview = attach(row, kBolt);
  enter(row);
  EXPECT_TRUE(preview->isWaiting());
  EXPECT_FALSE(preview->isShown());

  QTRY_VERIFY(preview->isShown());
  // Asserted and not just expected, because the checks below dereference the window.
  ASSERT_NE(preview->window(), nullptr);
  EXPECT_TRUE(preview->window()->isVisible());
  EXPECT_TRUE(preview->window()->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(preview->window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(preview->window()->testAttribute(Qt::WA_ShowWithoutActivating));
  // Being shown and having the image are separate states: the window may open while the request is
  // still running, so the load is waited for on its own.
  QTRY_COMPARE(preview->content()->state(), CardHoverImage::State::loaded);

  const auto requests = server.requests("GET", cardPath(kBolt));
  // One hover must cause one request. The assertion also guards the call to front() below.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front().target, cardPath(kBolt) + "?format=image&version=normal");
  // Beside the row's leading (left) edge.
  EXPECT_LE(preview->window()->geometry().right(), row->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(PreviewTest, LeavingBeforeTheDelayOpensNothingAndReEntryStartsAgain) {
  auto* preview = attach(row, kBolt);
  // This preview serves as a timer: its wait starts after the first row's was abandoned, so once
  // it opens the first one would have opened too.
  auto* clock = attach(otherRow, kLotus);
  QSignalSpy opened(preview, &CardHoverPreview::shownChanged);

  enter(row);
  leave(row);
  EXPECT_FALSE(preview->isWaiting());
  // The other row's preview opening shows the first delay has long run out.
  enter(otherRow);
  QTRY_VERIFY(clock->isShown());
  // Counting signals also catches a preview that opened briefly and closed again, which isShown()
  // would miss.
  EXPECT_EQ(opened.count(), 0);
  leave(otherRow);

  enter(row);
  leave(row);
  enter(row);
  EXPECT_TRUE(preview->isWaiting());
  QTRY_VERIFY(preview->isShown());
  // A single signal shows that the wait abandoned in between did not open the preview a second
  // time.
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(PreviewTest, LeavingOrClickingOutsideCloses) {
  auto* preview = attach(row, kBolt);
  enter(row);
  QTRY_VERIFY(preview->isShown());
  leave(row);
  EXPECT_FALSE(preview->isShown());
  // The shown state drops at once, but the window may take longer to disappear, so only the latter
  // is polled.
  QTRY_VERIFY(!preview->window()->isVisible());

  enter(row);
  QTRY_VERIFY(preview->isShown());
  QTest::mouseClick(otherRow, Qt::LeftButton);
  EXPECT_FALSE(preview->isShown());
  QTRY_VERIFY(!preview->window()->isVisible());
  // Still over the row, the preview stays closed until the pointer enters again.
  EXPECT_FALSE(preview->isWaiting());
}

TEST_F(PreviewTest, AnUnknownPrintingShowsNoPreview) {
  const QUuid unknown = QUuid::createUuid();
  // The preview still opens for a failed request; the error reply turns its content into a text
  // and does not keep the window away.
  server.on("GET", cardPath(unknown), FakeReply::json(R"({"object":"error","status":404})", 404));
  auto* preview = attach(row, unknown);
  enter(row);
  QTRY_VERIFY(preview->isShown());
  QTRY_COMPARE(preview->content()->state(), CardHoverImage::State::failed);
  auto* text = preview->content()->findChild<QLabel*>("noPreview");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisibleTo(preview->content()));
  EXPECT_EQ(text->text(), "No preview");
}

TEST_F(PreviewTest, AnItemViewPreviewFollowsTheHoveredRow) {
  QStandardItemModel model;
  for (const auto& [name, id] : {std::pair{"Lightning Bolt", kBolt}, std::pair{"Black Lotus", kLotus}}) {
    auto* item = new QStandardItem(QString::fromUtf8(name));
    item->setData(id, Qt::UserRole);
    model.appendRow(item);
  }
  // This item has nothing under UserRole, so the lookup given to attach() yields a null id for it.
  model.appendRow(new QStandardItem("no printing"));
  QListView list(&window);
  list.setGeometry(300, 100, 280, 200);
  list.setModel(&model);
  list.show();
  auto* preview = CardHoverPreview::attach(
      &list, [](const QModelIndex& i) { return i.data(Qt::UserRole).toUuid(); }, loader, server.baseUrl());
  // Row rectangles come from the view's layout, so this is called only after the list has its
  // model, geometry and visibility.
  const auto centreOf = [&](int r) { return list.visualRect(model.index(r, 0)).center(); };

  moveTo(list.viewport(), centreOf(0));
  QTRY_VERIFY(preview->isShown());
  EXPECT_EQ(preview->shownId(), kBolt);
  // Moving within the row changes nothing; another row closes and starts the wait again.
  moveTo(list.viewport(), centreOf(0) + QPoint(20, 0));
  EXPECT_TRUE(preview->isShown());
  moveTo(list.viewport(), centreOf(1));
  EXPECT_FALSE(preview->isShown());
  EXPECT_TRUE(preview->isWaiting());
  QTRY_VERIFY(preview->isShown());
  EXPECT_EQ(preview->shownId(), kLotus);
  QTRY_COMPARE(preview->content()->state(), CardHoverImage::State::loaded);

  // A row with a null id closes the open preview and starts no new wait.
  moveTo(list.viewport(), centreOf(2));
  EXPECT_FALSE(preview->isShown());
  EXPECT_FALSE(preview->isWaiting());
  moveTo(list.viewport(), centreOf(1));
  leave(list.viewport());
  EXPECT_FALSE(preview->isWaiting());
}

}  // namespace
}  // namespace qm::library
