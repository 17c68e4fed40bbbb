/*
 * Drives the deck list and the import sheet as live widgets, then checks what they display and
 * what ends up in the deck store. Tests seed decks and owned cards first and show the view
 * afterwards, since the view reads them in its first load. Loading and importing finish
 * asynchronously, so a test waits for a signal, a callback or the sheet's disappearance before it
 * asserts. Child widgets are found by object name, which makes those names part of what the tests
 * depend on.
 */
#include "DeckScreensHarness.h"

#include "decks/screens/DeckImportSheet.h"
#include "decks/screens/DeckKit.h"
#include "decks/screens/DeckRow.h"
#include "decks/screens/DecksView.h"
#include "design/EditorialLabel.h"
#include "design/FitTextLabel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using decks::DeckImportSheet;
using decks::DeckRow;
using decks::DecksView;

class DecksViewTest : public DeckScreensTest {
 protected:
  // The screen shown, after its first load.
  std::unique_ptr<DecksView> shown() {
    auto view = std::make_unique<DecksView>(*env);
    view->resize(1400, 900);
    // The spy exists before show() starts the first load, so wait() cannot miss the signal.
    QSignalSpy loaded(view.get(), &DecksView::reloaded);
    view->show();
    EXPECT_TRUE(loaded.wait(30000));
    // Rows added to a shown list appear on the next pass of the event loop.
    QCoreApplication::processEvents();
    return view;
  }
  // Gives the text of the named label, or an empty string when the label is absent or hidden, so
  // an expected "" accepts either. isVisibleTo() asks about visibility relative to the parent, so
  // the answer does not depend on the parent itself being on screen.
  static QString text(QWidget* parent, const char* name) {
    auto* l = parent->findChild<QLabel*>(QString::fromLatin1(name));
    return l && l->isVisibleTo(parent) ? l->text() : QString();
  }
  // Finds a row by its deck's name and gives null when there is none. With duplicate names the
  // first row wins, so tests use distinct ones.
  DeckRow* row(DecksView& view, const QString& name) {
    for (DeckRow* r : view.rows())
      if (r->deck().name == name) return r;
    return nullptr;
  }
};

// With no decks the counter reads "0 / 0", and the view still has to reveal itself instead of
// waiting for rows.
TEST_F(DecksViewTest, EmptyLibraryShowsZeroCountersAndTheEmptyText) {
  auto view = shown();
  EXPECT_TRUE(view->rows().isEmpty());
  EXPECT_EQ(text(view.get(), "decksImported"), "0");
  EXPECT_EQ(text(view.get(), "fullyCovered"), "0 / 0");
  EXPECT_EQ(text(view.get(), "emptyList"), "No decks yet — paste an Archidekt or Moxfield URL above.");
  EXPECT_TRUE(view->revealed());
}

TEST_F(DecksViewTest, RowsShowRanksCountsBadgesAndCoverageAgainstTheLibrary) {
  // 999 of 1000 copies owned counts as covered; 998 does not.
  own(QStringLiteral("Forest"), 999);
  own(QStringLiteral("Island"), 998);
  addDeck(QStringLiteral("Almost"), {card("Island", 1000)});
  addDeck(QStringLiteral("Covered"), {card("Forest", 1000)});
  // The count is 1 + 99 = 100, and the 15 sideboard cards appear apart from it. The Forests are
  // owned but the Leader is not, so coverage is 99 of 100 and the bar stays short of green.
  addDeck(QStringLiteral("Commander"),
          {card("Leader", 1, "commander"), card("Forest", 99), card("Plains", 15, "side")},
          QStringLiteral("Commander"));
  // Without main or commander cards the count falls back to the other boards: 3 + 4 = 7, while the
  // side label still shows just the 3.
  addDeck(QStringLiteral("Sides only"), {card("Plains", 3, "side"), card("Swamp", 4, "maybe")});
  addDeck(QStringLiteral("No lines"), {});
  // Six fillers bring the list to 11 rows, enough to check that rank 1 is padded to "01" and rank
  // 10 is not.
  for (int i = 0; i < 6; ++i) addDeck(QStringLiteral("Filler %1").arg(i), {card("Mountain", 1)});
  auto view = shown();

  ASSERT_EQ(view->rows().size(), 11);
  EXPECT_EQ(view->rows().first()->findChild<QLabel*>("rank")->text(), "01");
  EXPECT_EQ(view->rows().at(9)->findChild<QLabel*>("rank")->text(), "10");
  EXPECT_EQ(DeckRow::rankText(100), "100");

  struct Case {
    QString deck;
    QString count;  // empty: no bar and no count
    QString side;
    // No value means that the bar must be hidden; otherwise it tells whether the bar has the
    // covered colour.
    std::optional<bool> green;
  };
  const Case cases[] = {
      {"Covered", "1000", "", true},           {"Almost", "1000", "", false},
      {"Commander", "100", "+15 SIDE", false}, {"Sides only", "7", "+3 SIDE", false},
      {"No lines", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck.toStdString());
    DeckRow* r = row(*view, c.deck);
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r, "cardCount"), c.count);
    EXPECT_EQ(text(r, "side"), c.side);
    auto* bar = r->findChild<decks::CoverageBar*>("coverageBar");
    EXPECT_EQ(bar->isVisibleTo(r), c.green.has_value());
    if (c.green) {
      EXPECT_EQ(bar->fillColor() == decks::coveredGreen(), *c.green);
    }
  }
  EXPECT_EQ(text(row(*view, "Commander"), "format"), "COMMANDER");
  // Just the deck named Covered reaches the threshold: it has 999 of 1000 cards, and the fillers
  // need a Mountain that nobody owns.
  EXPECT_EQ(view->fullyCoveredDecks(), 1);
  EXPECT_EQ(text(view.get(), "fullyCovered"), "1 / 11");
}

// With 0 of 4 cards owned the fill is still 2 wide, so the bar does not vanish.
TEST_F(DecksViewTest, AZeroRatioDrawsAStubAndTheNotificationOpensOneSheet) {
  addDeck(QStringLiteral("Unowned"), {card("Nothing Owned", 4)});
  auto view = shown();
  auto* bar = view->rows().first()->findChild<decks::CoverageBar*>("coverageBar");
  EXPECT_EQ(bar->targetFillWidth(), 2);

  // The second request arrives while the first sheet is open and must not stack another one on
  // top.
  emit env->notifications().openDeckImport();
  emit env->notifications().openDeckImport();
  ASSERT_TRUE(view->importSheet());
  EXPECT_EQ(view->findChildren<DeckImportSheet*>().size(), 1);
}

// Two reloads overlap with a deletion between them. Whichever state the first one read, its result
// has to be dropped, leaving one signal and an empty list.
TEST_F(DecksViewTest, AnOlderReloadNeverOverwritesANewerOne) {
  const auto id = addDeck(QStringLiteral("Gone soon"), {card("Forest", 1)});
  auto view = shown();
  ASSERT_EQ(view->rows().size(), 1);

  QSignalSpy loaded(view.get(), &DecksView::reloaded);
  view->reload();
  decks().deleteDeck(id);
  view->reload();
  ASSERT_TRUE(loaded.wait(30000));
  // Draining the pool and then the event queue gives a late result from the first reload its
  // chance to arrive. Without this the count below could pass too early.
  app::ioThreadPool()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_TRUE(view->rows().isEmpty());
}

TEST_F(DecksViewTest, ImportFromAnArchidektPageStoresTheDeckAndReportsBeforeClosing) {
  QM_REQUIRE_FIXTURE(reply, "decks/archidekt-deck.json");
  server->on("GET", "/api/decks/12345/", FakeReply::file(reply));
  bool reportedWhileOpen = false;
  // QPointer turns null when the sheet is deleted, so both the callback and the wait below can
  // test it. The callback captures the variable by reference and therefore sees the pointer
  // assigned after construction.
  QPointer<DeckImportSheet> sheet =
      new DeckImportSheet(*env, [&] { reportedWhileOpen = sheet && sheet->isVisible(); });
  sheet->show();
  sheet->findChild<QLineEdit*>("urlField")->setText("https://archidekt.com/decks/12345/test_deck");
  ASSERT_TRUE(sheet->canImport());
  QTest::mouseClick(sheet->findChild<QPushButton*>("importButton"), Qt::LeftButton);
  // The sheet counts as closed whether it is merely hidden or already destroyed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 30000));
  EXPECT_TRUE(reportedWhileOpen);
  const auto list = decks().listDecks();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Test Deck");
  EXPECT_EQ(list[0].source, "archidekt");
  EXPECT_EQ(decks().coverage(list[0].id).lines.size(), 2u);
}

TEST_F(DecksViewTest, ImportOfAPastedListShowsTheLinesItResolves) {
  QM_REQUIRE_FIXTURE(path, "decks/text-arena_RG.txt");
  QStringList statuses;
  int imported = 0;
  QPointer<DeckImportSheet> sheet = new DeckImportSheet(*env, [&] { ++imported; });
  // Status texts are collected as they change, because the earlier ones are gone by the time the
  // import ends.
  QObject::connect(sheet, &DeckImportSheet::stateChanged, [&] {
    if (sheet && sheet->isWorking()) statuses << sheet->findChild<QLabel*>("statusText")->text();
  });
  sheet->show();
  sheet->setMode(DeckImportSheet::Mode::text);
  // The editor is still empty here, so there is nothing to import.
  EXPECT_FALSE(sheet->canImport());
  sheet->findChild<QPlainTextEdit*>("listEditor")->setPlainText(QString::fromStdString(readFile(path)));
  sheet->runImport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return imported == 1; }, 30000));
  EXPECT_TRUE(statuses.contains("FETCHING…"));
  EXPECT_TRUE(statuses.contains("RESOLVING 24 CARDS…"));
  const auto list = decks().listDecks();
  ASSERT_EQ(list.size(), 1u);
  // A pasted list brings no deck name, so the default one is stored.
  EXPECT_EQ(list[0].name, "Imported deck");
  EXPECT_EQ(decks().coverage(list[0].id).lines.size(), 24u);
}

// A refused address must leave the sheet open with the typed text intact, so that the user can
// correct it.
TEST_F(DecksViewTest, AnotherSiteIsRefusedAndTheSheetStaysOpen) {
  auto* sheet = new DeckImportSheet(*env, [] {});
  sheet->show();
  sheet->findChild<QLineEdit*>("urlField")->setText("https://example.com/decks/1");
  sheet->runImport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->error().has_value(); }, 30000));
  EXPECT_EQ(*sheet->error(), "Only Archidekt and Moxfield deck URLs are supported.");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->findChild<QLineEdit*>("urlField")->text(), "https://example.com/decks/1");
  delete sheet;
}

TEST_F(DecksViewTest, ImportIsDisabledWhileWorkingAndTheTaskOutlivesCancel) {
  QM_REQUIRE_FIXTURE(reply, "decks/archidekt-deck.json");
  // The gate holds back the server's reply, which keeps the import in progress while the button
  // and the cancel are checked. It is shared because the handler keeps its own reference.
  auto gate = std::make_shared<Gate>();
  const std::string body = readFile(reply);
  server->on("GET", "/api/decks/12345/", [gate, body](const RecordedRequest&) {
    gate->pass();
    return FakeReply::json(body);
  });
  int imported = 0;
  QPointer<DeckImportSheet> sheet = new DeckImportSheet(*env, [&] { ++imported; });
  sheet->show();
  sheet->findChild<QLineEdit*>("urlField")->setText("https://archidekt.com/decks/12345/");
  sheet->runImport();
  EXPECT_TRUE(sheet->isWorking());
  EXPECT_FALSE(sheet->findChild<QPushButton*>("importButton")->isEnabled());
  QTest::mouseClick(sheet->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
  // The sheet has to be gone before the gate opens; only then does the finished import prove that
  // the task does not depend on the widget.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 10000));
  gate->open();
  // The callback writes to a local counter, so the test has to see it run before returning.
  ASSERT_TRUE(QTest::qWaitFor([&] { return imported == 1; }, 30000));
  EXPECT_EQ(decks().listDecks().size(), 1u);
}

}  // namespace
}  // namespace qm::test
