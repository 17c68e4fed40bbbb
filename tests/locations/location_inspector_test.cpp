/*
 * Exercises the inspector of a single location: its figures, the card detail opened inside it,
 * renaming and the hover preview. Tests reach it through the open locations view, load a location,
 * and then act on the rows that the sheet reports. Leaving a card with unsaved edits goes through
 * a message box, which the tests answer by button text, so the same path covers going back and
 * switching to another location. Saving or deleting a card reloads the inspector, and plain
 * closing does not.
 */
#include "LocationsHarness.h"

#include "design/AccentSpinner.h"
#include "library/preview/CardHoverPreview.h"

#include <QPushButton>

namespace qm::locations::test {
namespace {

using InspectorTest = LocationsTest;

// Clicks the button with exactly this text. The helper returns void because the fatal assertions
// need that; they end only the helper, and the calling test goes on.
void answer(QMessageBox* box, const QString& button) {
  ASSERT_TRUE(box);
  for (QAbstractButton* b : box->buttons())
    if (b->text() == button) return b->click();
  FAIL() << "no button " << button.toStdString();
}

// 4 + 2 + 1 = 7 copies in 3 separate rows, but 2 names, since the two spellings of the bolt differ
// only in case. The value is 4 × 0.25 + 1 × 1.00 = 2.00; the two unpriced copies add nothing.
TEST_F(InspectorTest, FiguresCountNamesOnceAcrossCaseAndSkipUnpricedValue) {
  const std::int64_t box = addBox("Binder");
  addPriced("Lightning Bolt", "0.25", 4, box);
  addPriced("lightning bolt", "", 2, box);
  addPriced("Opt", "1.00", 1, box);
  openView();
  LocationDetailSheet& sheet = inspect(box);
  EXPECT_EQ(sheet.figureText(0), "7");
  EXPECT_EQ(sheet.figureText(1), "3");
  EXPECT_EQ(sheet.figureText(2), "2");
  EXPECT_EQ(sheet.figureText(3), "$2.00");
  EXPECT_TRUE(sheet.exportButton()->isEnabled());
  EXPECT_EQ(sheet.cardList()->model()->rowCount(), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isRevealed(); }, 5000));
}

TEST_F(InspectorTest, AnEmptyLocationShowsItsTextAndNoExport) {
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  EXPECT_TRUE(sheet.emptyText()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.emptyText()->text(), "No cards in this location yet.");
  EXPECT_FALSE(sheet.exportButton()->isEnabled());
  // The label's colour is checked too, because the disabled state has to be visible in the
  // button's own look.
  EXPECT_EQ(sheet.exportButton()->look().ink.editorial, design::EditorialColor::InkTertiary);
  EXPECT_EQ(sheet.figureText(3), "$0.00");
  EXPECT_FALSE(sheet.renameButton());  // the Unassigned location is not renamed here
}

TEST_F(InspectorTest, BackAsksOnlyWithUnsavedEdits) {
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  sheet.openRow(sheet.rows().front());
  ASSERT_TRUE(sheet.cardSheet());
  EXPECT_EQ(sheet.cardSheet()->printingsCollapsedCount(), 4);
  // Nothing has been edited, so the card closes at once without a message box.
  sheet.back();
  EXPECT_FALSE(sheet.detailRow());
  EXPECT_FALSE(sheet.openDialog());

  sheet.openRow(sheet.rows().front());
  sheet.cardSheet()->setName("Edited");
  // The sheet learns of the edit with a delay, so going back before this turns true could close
  // the card without asking.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.cardDetailDirty(); }, 5000));
  sheet.back();
  QMessageBox* box = sheet.openDialog();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Discard unsaved changes?");
  answer(box, "Cancel");
  // Cancelling must keep both the open card and the text typed into it.
  EXPECT_TRUE(sheet.detailRow());
  EXPECT_EQ(sheet.cardSheet()->edits().name, "Edited");
  sheet.back();
  answer(sheet.openDialog(), "Discard");
  EXPECT_FALSE(sheet.detailRow());
  EXPECT_FALSE(sheet.cardDetailDirty());
}

TEST_F(InspectorTest, OpeningAnotherLocationAsksAboutUnsavedEdits) {
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  const std::int64_t other = addBox("Other");
  BoxesView& v = openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  sheet.openRow(sheet.rows().front());
  sheet.cardSheet()->setName("Edited");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.cardDetailDirty(); }, 5000));
  v.rowOf(other)->nameButton()->click();
  answer(sheet.openDialog(), "Cancel");
  // The first answer keeps the old sheet in place. After the second it has been replaced, so the
  // last check goes through the view and no longer touches `sheet`.
  EXPECT_EQ(v.inspector(), &sheet);
  v.rowOf(other)->nameButton()->click();
  answer(sheet.openDialog(), "Discard");
  EXPECT_EQ(v.inspector()->box().id, other);
}

TEST_F(InspectorTest, SavingKeepsTheCardOpenAndLaterEditsStillAsk) {
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  sheet.openRow(sheet.rows().front());
  // Remembered to show below that the reload after saving keeps this very card sheet and does not
  // build another.
  sheets::CardDetailSheet* card = sheet.cardSheet();
  card->setQuantity(5);
  QSignalSpy reloaded(&sheet, &LocationDetailSheet::loadFinished);
  card->save();
  ASSERT_TRUE(reloaded.wait(15000));
  EXPECT_EQ(sheet.cardSheet(), card);
  EXPECT_EQ(sheet.rows().front().quantity, 5);
  EXPECT_EQ(sheet.figureText(0), "5");
  EXPECT_FALSE(card->isDirty());
  // Saving reset the dirty state, so a new edit has to be measured against the saved quantity of 5
  // and not the original 2.
  card->setQuantity(6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.cardDetailDirty(); }, 5000));
  sheet.back();
  EXPECT_TRUE(sheet.openDialog());
}

TEST_F(InspectorTest, DeletingTheOpenCardReloadsWithoutIt) {
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  addPriced("Opt", "0.10", 1, unassigned());
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  ASSERT_EQ(sheet.rows().size(), 2u);
  // Picks the row by name, so the test does not depend on the sort order. It is a copy, because
  // the reload replaces the rows.
  const CardRow saga = sheet.rows().front().name == "Opt" ? sheet.rows().back() : sheet.rows().front();
  sheet.openRow(saga);
  QSignalSpy reloaded(&sheet, &LocationDetailSheet::loadFinished);
  sheet.cardSheet()->deleteRow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.detailRow(); }, 15000));
  // The card closes on deletion and the reload may or may not be finished by then. If it is still
  // running, the spinner must be showing, and the wait is needed before the rows are read.
  if (reloaded.isEmpty()) {
    EXPECT_TRUE(sheet.isLoading());
    EXPECT_TRUE(sheet.spinner()->isVisibleTo(&sheet));
    ASSERT_TRUE(reloaded.wait(15000));
  }
  ASSERT_EQ(sheet.rows().size(), 1u);
  EXPECT_EQ(sheet.rows().front().name, "Opt");
}

TEST_F(InspectorTest, ClosingTheCardFromInsideDoesNotReload) {
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  sheet.openRow(sheet.rows().front());
  QSignalSpy reloaded(&sheet, &LocationDetailSheet::loadFinished);
  sheet.cardSheet()->requestClose();
  EXPECT_FALSE(sheet.detailRow());
  EXPECT_FALSE(sheet.openDialog());
  // Gives a reload that was merely queued the chance to start, so that the count of zero below
  // means something.
  QCoreApplication::processEvents();
  EXPECT_EQ(reloaded.count(), 0);
  EXPECT_FALSE(sheet.isLoading());
}

TEST_F(InspectorTest, BackLabelFollowsARename) {
  const std::int64_t box = addBox("Binder");
  addPriced("Opt", "0.10", 1, box);
  openView();
  LocationDetailSheet& sheet = inspect(box);
  sheet.startRename();
  // The trailing space is trimmed but the double space inside stays, and the label shows the name
  // in upper case.
  sheet.setRenameDraft("Trade  binder ");
  QSignalSpy renamed(&sheet, &LocationDetailSheet::renameFinished);
  sheet.commitRename();
  ASSERT_TRUE(renamed.wait(15000));
  sheet.openRow(sheet.rows().front());
  EXPECT_EQ(sheet.backLabelText(), "BACK TO TRADE  BINDER");
}

TEST_F(InspectorTest, RenamingAVanishedLocationKeepsTheName) {
  const std::int64_t box = addBox("Binder");
  openView();
  LocationDetailSheet& sheet = inspect(box);
  int renamedCalls = 0;
  // Connected after the first load, so it counts only list reloads that the failed rename would
  // cause; there must be none.
  QObject::connect(view.get(), &BoxesView::reloadFinished, [&] { ++renamedCalls; });
  env->boxStore()->deleteBox(box);
  sheet.startRename();
  sheet.setRenameDraft("Other");
  QSignalSpy renamed(&sheet, &LocationDetailSheet::renameFinished);
  sheet.commitRename();
  ASSERT_TRUE(renamed.wait(15000));
  EXPECT_EQ(renamed.front().front().toBool(), false);
  EXPECT_EQ(sheet.displayName(), "Binder");
  EXPECT_EQ(sheet.errorLineText(), "Location not found.");
  // The editor stays open after the failure, while the displayed name remains the old one.
  EXPECT_TRUE(sheet.isRenaming());
  QCoreApplication::processEvents();
  EXPECT_EQ(renamedCalls, 0);
}

TEST_F(InspectorTest, ARestingPointerPreviewsThatRowsPrinting) {
  addPriced("Opt", "0.10", 1, unassigned());
  addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  openView();
  LocationDetailSheet& sheet = inspect(unassigned());
  // The row's rectangle is read from the layout below, so the list has to be on screen first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isRevealed() && sheet.cardList()->isVisible(); }, 5000));
  QListView* list = sheet.cardList();
  // Looks up the row by printing id because the order of the two cards is not assumed.
  int sagaRow = sheet.rows()[0].scryfallId == cardId ? 0 : 1;
  // The preview is attached to the list as its child, which is how the test finds it without an
  // accessor on the sheet.
  auto* preview = list->findChild<library::CardHoverPreview*>();
  ASSERT_TRUE(preview);
  const QRect cell = list->visualRect(list->model()->index(sagaRow, 0));
  QTest::mouseMove(list->viewport(), cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isShown(); }, 5000));
  EXPECT_EQ(preview->shownId(), cardId);
  EXPECT_EQ(sheet.cardRowDelegate()->hoveredRow(), sagaRow);
}

TEST(CardRowTextsTest, Texts) {
  CardRow row;
  row.name = "Opt";
  row.setCode = "xln";
  row.collectorNumber = "65";
  row.rarity = "common";
  row.quantity = 3;
  struct Case {
    int rank;
    std::optional<double> price;
    QString name;
    QString number;
    std::optional<QString> value;
  };
  // Ranks are padded to three digits and longer ones are not cut. The value is price times 3
  // copies, so 1.25 gives $3.75; a price of zero still shows $0.00, while a missing price shows no
  // value at all.
  const Case cases[] = {
      {7, 1.25, "Opt", "007", "$3.75"},
      {42, 0.0, "", "042", "$0.00"},
      {1234, std::nullopt, "  ", "1234", std::nullopt},
  };
  for (const Case& c : cases) {
    row.priceUSD = c.price;
    row.name = c.name;
    const CardRowTexts t = cardRowTexts(row, c.rank);
    EXPECT_EQ(t.number, c.number);
    EXPECT_EQ(t.value, c.value) << c.rank;
    EXPECT_EQ(t.copies, "×3");
    // Only a truly empty name gets the placeholder; one made of two spaces is shown unchanged.
    EXPECT_EQ(t.name, c.name.isEmpty() ? QStringLiteral("(unnamed)") : c.name);
    EXPECT_EQ(t.printing, "XLN · 65 · COMMON");
  }
  row.foil = true;
  row.needsReview = true;
  const CardRowTexts marked = cardRowTexts(row, 1);
  EXPECT_TRUE(marked.foil);
  EXPECT_TRUE(marked.needsReview);
}

}  // namespace
}  // namespace qm::locations::test
