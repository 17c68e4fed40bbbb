/*
 * Drives the list of locations through its buttons, fields and key presses and checks the texts it
 * shows. Each test fills the database before opening the view, because the first load runs on
 * opening; later changes made directly in the database stay unseen until a reload. Successful
 * changes are followed through both the action and the reload after it, refused ones through the
 * action alone. The built-in unassigned location is part of each list, so row and location counts
 * are one higher than the number of locations added.
 */
#include "LocationsHarness.h"

#include <QSplitter>

namespace qm::locations::test {
namespace {

using BoxesViewTest = LocationsTest;

TEST_F(BoxesViewTest, OnlyUnassignedShowsOneDefaultRowAndZeroTotals) {
  BoxesView& v = openView();
  ASSERT_EQ(v.rows().size(), 1u);
  BoxRow* row = v.rows().front();
  EXPECT_EQ(row->numberText(), "01");
  ASSERT_TRUE(row->badge());
  EXPECT_EQ(row->badge()->look().text, "DEFAULT");
  EXPECT_FALSE(row->renameButton());
  EXPECT_FALSE(row->deleteButton());
  EXPECT_EQ(row->countLabelText(), "0 CARDS");
  EXPECT_EQ(row->valueText(), "$0.00");
  EXPECT_EQ(v.locationCountText(), "1");
  EXPECT_EQ(v.cardsStoredText(), "0");
  EXPECT_EQ(v.combinedValueText(), "$0.00");
  // The built-in location counts as a row, so the text for an empty list stays hidden even with no
  // cards stored.
  EXPECT_FALSE(v.emptyText()->isVisibleTo(&v));
  EXPECT_TRUE(v.isRevealed());
}

TEST_F(BoxesViewTest, TotalsSumTheBucketsAndRowsShowTheirOwn) {
  const std::int64_t a = addBox("Binder A");
  const std::int64_t b = addBox("Binder B");
  addPriced("Opt", "0.50", 3, a);
  // 3 × 0.50 = 1.50 and 4 × 0.5625 = 2.25, together 3.75. Rounding the price to cents before
  // multiplying would give 2.24 and a total of 3.74.
  addPriced("Shock", "0.5625", 4, b);
  BoxesView& v = openView();
  EXPECT_EQ(v.cardsStoredText(), "7");
  EXPECT_EQ(v.combinedValueText(), "$3.75");
  EXPECT_EQ(v.rowOf(a)->countLabelText(), "3 CARDS");
  EXPECT_EQ(v.rowOf(a)->valueText(), "$1.50");
  EXPECT_EQ(v.rowOf(b)->numberText(), "02");
  EXPECT_EQ(v.rowOf(b)->countLabelText(), "4 CARDS");

  // 7 + 12338 = 12345 cards overall and 3 + 12338 = 12341 in this binder; both are large enough to
  // show a thousands separator if one were used.
  addPriced("Jewel", "12341.85", 12338, a);
  v.reload();
  ASSERT_TRUE(reloadOnce());
  EXPECT_EQ(v.cardsStoredText(), "12345");  // no grouping
  EXPECT_EQ(v.rowOf(a)->countLabelText(), "12341 CARDS");
}

// The combined figure is shortened for large sums, 12345.60 becoming $12K, while the $3.75 of the
// test above keeps its cents.
TEST_F(BoxesViewTest, CombinedValueIsCompact) {
  addPriced("Jewel", "12345.60", 1, addBox("Vault"));
  BoxesView& v = openView();
  EXPECT_EQ(v.combinedValueText(), "$12K");
}

TEST_F(BoxesViewTest, CreatesTrimmedNamesAndReportsDuplicates) {
  BoxesView& v = openView();
  EXPECT_FALSE(v.addButton()->isEnabled());
  // Whitespace alone counts as blank, so the button must stay disabled although the field has
  // text.
  QTest::keyClicks(v.addField(), " \t ");
  EXPECT_FALSE(v.addButton()->isEnabled());
  v.submitNewBox();  // blank: nothing happens
  v.addField()->clear();
  QTest::keyClicks(v.addField(), "  Trade box\t");
  EXPECT_TRUE(v.addButton()->isEnabled());
  ASSERT_TRUE(actionThenReload([&] { QTest::keyClick(v.addField(), Qt::Key_Return); }));
  // The new location plus the unassigned one; the blank submission above added nothing.
  ASSERT_EQ(v.boxes().size(), 2u);
  EXPECT_EQ(v.boxes()[0].name, "Trade box");  // name order
  EXPECT_EQ(v.addField()->text(), "");
  EXPECT_EQ(v.rows()[1]->numberText(), "02");

  QTest::keyClicks(v.addField(), "Trade box");
  ASSERT_TRUE(action([&] { v.addButton()->click(); }));
  EXPECT_EQ(v.errorText(), "A location named 'Trade box' already exists. Try a different name.");
  // A refused name stays in the field so that it can be corrected, whereas a successful one clears
  // it.
  EXPECT_EQ(v.addField()->text(), "Trade box");
  EXPECT_EQ(v.boxes().size(), 2u);
}

TEST_F(BoxesViewTest, DeletesEmptyLocationsOnlyAndKeepsTheMessage) {
  const std::int64_t full = addBox("Full");
  const std::int64_t empty = addBox("Empty");
  addPriced("Opt", "0.10", 1, full);
  BoxesView& v = openView();
  // Only the action is awaited here, because the refusal leaves the list as it was.
  ASSERT_TRUE(action([&] { v.rowOf(full)->deleteButton()->click(); }));
  EXPECT_EQ(v.errorText(), "Location is not empty — move its cards out first.");
  EXPECT_TRUE(v.rowOf(full));
  ASSERT_TRUE(actionThenReload([&] { v.rowOf(empty)->deleteButton()->click(); }));
  EXPECT_FALSE(v.rowOf(empty));
  // The second deletion succeeds, yet the message from the first remains: a success does not clear
  // it.
  EXPECT_EQ(v.errorText(), "Location is not empty — move its cards out first.");
}

TEST_F(BoxesViewTest, RenamesInPlace) {
  const std::int64_t a = addBox("Alpha");
  const std::int64_t b = addBox("Beta");
  BoxesView& v = openView();

  // The editor moves to the row whose rename begins, filled with its name.
  v.rowOf(a)->renameButton()->click();
  // This draft belongs to the first row and is dropped when the second row's rename begins; the
  // check below for "Beta" would fail if it carried over.
  v.setRenameDraft("changed");
  v.rowOf(b)->renameButton()->click();
  EXPECT_EQ(v.renamingId(), b);
  EXPECT_FALSE(v.rowOf(a)->isRenaming());
  ASSERT_TRUE(v.rowOf(b)->renameField());
  EXPECT_EQ(v.rowOf(b)->renameField()->text(), "Beta");

  // Blank closes without a message; Escape is not bound.
  v.setRenameDraft("   ");
  // The editor must survive the key press; the blank draft is closed only by the save button
  // below.
  QTest::keyClick(v.rowOf(b)->renameField(), Qt::Key_Escape);
  EXPECT_EQ(v.renamingId(), b);
  v.rowOf(b)->saveButton()->click();
  EXPECT_FALSE(v.renamingId());
  EXPECT_EQ(v.errorText(), "");

  // A taken name keeps the editor open with the database's text.
  v.rowOf(b)->renameButton()->click();
  v.setRenameDraft("Alpha");
  // The name is taken by the other location, so the action finishes with a failure and no reload
  // is awaited.
  ASSERT_TRUE(action([&] { QTest::keyClick(v.rowOf(b)->renameField(), Qt::Key_Return); }));
  EXPECT_EQ(v.renamingId(), b);
  EXPECT_FALSE(v.errorText().isEmpty());
  EXPECT_EQ(v.rowOf(b)->renameField()->text(), "Alpha");

  // Trimmed saves.
  v.setRenameDraft("  Gamma\t");
  ASSERT_TRUE(actionThenReload([&] { v.rowOf(b)->saveButton()->click(); }));
  EXPECT_FALSE(v.renamingId());
  EXPECT_EQ(v.rowOf(b)->nameText(), "Gamma");
}

TEST_F(BoxesViewTest, RenamingAVanishedLocationSaysSo) {
  const std::int64_t gone = addBox("Gone");
  BoxesView& v = openView();
  v.rowOf(gone)->renameButton()->click();
  // Deleted behind the view's back: the row and its open editor are still there, so the rename is
  // submitted for an id that the database no longer has.
  env->boxStore()->deleteBox(gone);
  v.setRenameDraft("Back");
  ASSERT_TRUE(action([&] { v.submitRename(gone); }));
  EXPECT_EQ(v.errorText(), "Location not found.");
  EXPECT_EQ(v.renamingId(), gone);
}

TEST_F(BoxesViewTest, OpensReplacesAndKeepsTheInspector) {
  const std::int64_t a = addBox("Alpha");
  const std::int64_t b = addBox("Beta");
  BoxesView& v = openView();
  v.rowOf(a)->nameButton()->click();
  // A QPointer turns null when its sheet is destroyed, which is how the test later sees that the
  // replaced inspector was really deleted.
  QPointer<LocationDetailSheet> first = v.inspector();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->box().id, a);
  EXPECT_GE(first->width(), LocationDetailSheet::kMinimumWidth);
  EXPECT_LE(first->width(), LocationDetailSheet::kMaximumWidth);
  // Clicking the location that is already open keeps the same sheet instead of building a new one.
  v.rowOf(a)->nameButton()->click();
  EXPECT_EQ(v.inspector(), first.data());
  v.rowOf(b)->nameButton()->click();
  EXPECT_NE(v.inspector(), first.data());
  EXPECT_EQ(v.inspector()->box().id, b);
  // The old sheet may outlive the click that replaced it, so its deletion is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  v.inspector()->closeButton()->click();
  EXPECT_FALSE(v.detailBox());
  EXPECT_FALSE(v.inspector());
}

TEST_F(BoxesViewTest, AnInspectorRenameReloadsTheList) {
  const std::int64_t a = addBox("Alpha");
  BoxesView& v = openView();
  LocationDetailSheet& sheet = inspect(a);
  sheet.startRename();
  sheet.setRenameDraft("  Omega ");
  // Listens on the list and not on the sheet: the rename happens in the inspector, and the list
  // has to reload because of it.
  QSignalSpy reloaded(&v, &BoxesView::reloadFinished);
  sheet.commitRename();
  ASSERT_TRUE(reloaded.wait(15000));
  EXPECT_EQ(v.rowOf(a)->nameText(), "Omega");
  EXPECT_EQ(sheet.displayName(), "Omega");
  EXPECT_FALSE(sheet.isRenaming());
  EXPECT_EQ(v.inspector(), &sheet);
  // The view keeps the box it was opened with, so after a rename this name is out of date;
  // displayName() has the current one.
  EXPECT_EQ(v.detailBox()->name, "Alpha");  // the inspector's box is not refreshed
}

}  // namespace
}  // namespace qm::locations::test
