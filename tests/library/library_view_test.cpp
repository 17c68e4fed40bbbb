// The library screen on a real PostgreSQL database: what each reload lists, sorting, the
// inspector's rules, bulk moves and deletes, failures and export.

#include "LibraryHarness.h"
#include "database/CardStore.h"
#include "library/EmptyResultCard.h"
#include "library/LibraryActionBar.h"
#include "library/LibraryDelegates.h"
#include "library/LibraryFilterBar.h"
#include "library/LibraryInspector.h"
#include "library/LibrarySummaryStrip.h"
#include "library/LibraryTableModel.h"
#include "sheets/CardDetailSheet.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>

namespace qm::library::test {
namespace {

using Model = LibraryTableModel;

QString cell(LibraryView& v, int row, int column) { return v.model()->index(row, column).data().toString(); }

// Presses the button of the open dialog that carries this text. A failed assertion leaves only
// this helper, so the calling test carries on after it. Returning right after the click avoids
// touching the dialog's buttons once it may have closed.
void answer(LibraryView& v, const QString& button) {
  QMessageBox* box = v.openDialog();
  ASSERT_NE(box, nullptr);
  for (QAbstractButton* b : box->buttons())
    if (b->text() == button) {
      b->click();
      return;
    }
  FAIL() << "no button " << button.toStdString();
}

TEST_F(LibraryTest, TheQueryFollowsTheFiltersAndTheTotalsCountEverything) {
  // One statement inserts 520 rows, each a second older than the one before, which is more than
  // the unfiltered list will show.
  db().exec(
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, "
      "last_scanned_at) SELECT gen_random_uuid(), 'Bulk ' || g, 'blk', g::text, 'common', 1, false, "
      "(SELECT id FROM boxes WHERE is_unassigned), now() - g * interval '1 second' FROM generate_series(1, "
      "520) g");
  add({.name = "Flagged Bolt", .rarity = "rare", .review = true, .minutesAgo = 60});
  auto& v = open();
  // Without filters the query stops at the 500 most recent rows, while the totals count the whole
  // table: 520 bulk rows and the flagged one make 521.
  EXPECT_EQ(v.model()->rowCount(), 500);
  EXPECT_EQ(v.summary().totalRows, 521);
  EXPECT_EQ(v.summaryStrip()->values().at(1), "521");

  LibraryFilters f;
  // With a rarity filter the 500 limit no longer applies. If it did, the filter would only see the
  // recent rows and fewer than 520 could pass.
  f.rarityFilter = "common";
  reloadAfter([&] { v.setFilters(f); });
  EXPECT_EQ(v.model()->rowCount(), 520);

  // Review toggle on: the search text chooses nothing.
  f = {};
  f.showOnlyNeedsReview = true;
  // "Bulk" doesn't occur in "Flagged Bolt", so that row can only be listed because the review flag
  // outranks the search.
  f.searchText = "Bulk";
  reloadAfter([&] { v.setFilters(f); });
  EXPECT_EQ(names(), QStringList{"Flagged Bolt"});

  // A blank search: no rows, the card without the hint.
  f = {};
  f.searchText = "  ";
  reloadAfter([&] { v.setFilters(f); });
  EXPECT_EQ(v.model()->rowCount(), 0);
  EXPECT_TRUE(v.emptyCard()->isVisible());
  EXPECT_FALSE(v.emptyCard()->showsFailure());
  EXPECT_FALSE(v.emptyCard()->findChild<QWidget*>("backfillHint")->isVisible());
}

TEST_F(LibraryTest, ClearFiltersReloadsOnceAndAgainAfterTheDebounce) {
  add({.name = "Shock"});
  auto& v = open();
  LibraryFilters f;
  f.rarityFilter = "rare";
  f.searchText = "sho";
  reloadAfter([&] { v.setFilters(f); });
  QTRY_COMPARE(v.model()->rowCount(), 0);  // the debounced search has run too

  // Created after the earlier reloads were started, so that it counts from zero for
  // clearFilters().
  QSignalSpy started(&v, &LibraryView::reloadStarted);
  v.clearFilters();
  // The first reload starts inside clearFilters() itself, before the event loop runs again. The
  // second needs the loop, because it comes from the delayed reaction to the changed search text.
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(v.filters(), LibraryFilters{});
  QTRY_COMPARE(started.count(), 2);
  QTRY_COMPARE(v.model()->rowCount(), 1);
}

TEST_F(LibraryTest, HeadersSortByTheirKeysAndTheOthersAreInert) {
  // The scan times run against the alphabet, so the newest-first default can't be mistaken for a
  // sort by name.
  add({.name = "Alpha", .rarity = "uncommon", .price = "2.00", .minutesAgo = 3});
  add({.name = "beta", .rarity = "bonus", .price = nullptr, .minutesAgo = 2});
  add({.name = "Gamma", .rarity = "mythic", .price = "0.50", .minutesAgo = 1});
  auto& v = open();
  QHeaderView* header = v.table()->horizontalHeader();
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_EQ(names(), (QStringList{"Gamma", "beta", "Alpha"}));

  // Sorting finishes asynchronously, so the names are compared only after resorted has arrived.
  auto click = [&](int column, QStringList expected) {
    QSignalSpy sorted(&v, &LibraryView::resorted);
    v.headerClicked(column);
    ASSERT_TRUE(sorted.wait(10000));
    EXPECT_EQ(names(), expected) << column;
  };
  // A first click on Rarity puts bonus ahead of mythic and mythic ahead of uncommon.
  click(Model::Rarity, {"beta", "Gamma", "Alpha"});
  click(Model::Value, {"beta", "Gamma", "Alpha"});  // no price counts as 0
  // A second click on the same header reverses the order: 2.00, 0.50, then the row without a
  // price.
  click(Model::Value, {"Alpha", "Gamma", "beta"});
  // The comparison ignores case. By character code the lower-case "beta" would come after "Gamma".
  click(Model::Name, {"Alpha", "beta", "Gamma"});
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), int(Model::Name));
  // Quantity has no sort key, so a click on it must leave both the sort and the indicator on Name.
  v.headerClicked(Model::Quantity);
  EXPECT_EQ(v.sort(), (LibrarySort{LibrarySort::Key::name, true}));
  EXPECT_EQ(header->sortIndicatorSection(), int(Model::Name));
}

TEST_F(LibraryTest, CellTexts) {
  addBox("Lost & Found");
  // Empty and null fields bring out the replacement texts: "(unnamed)" for the name and a dash for
  // the type.
  add({.name = "",
       .typeLine = nullptr,
       .colors = nullptr,
       .price = "0.25",
       .quantity = 4,
       .box = "Lost & Found"});
  auto& v = open();
  EXPECT_EQ(cell(v, 0, Model::Name), "(unnamed)");
  EXPECT_EQ(cell(v, 0, Model::SetNumber), "TST 1");
  EXPECT_EQ(cell(v, 0, Model::Type), QString::fromUtf8("\u2014"));
  EXPECT_EQ(cell(v, 0, Model::Rarity), "Common");
  EXPECT_EQ(cell(v, 0, Model::Quantity), "4");
  // The value is the price times the quantity: 0.25 × 4 = $1.00.
  EXPECT_EQ(cell(v, 0, Model::Value), "$1.00");
  EXPECT_EQ(cell(v, 0, Model::Location), "Lost & Found");
  // In a menu text a single & marks the shortcut letter, so a box name has to double it to show
  // one. The box may be first or last in the menu, so both ends are checked.
  EXPECT_TRUE(v.actionBar()->moveMenu()->actions().front()->text().contains("Lost && Found") ||
              v.actionBar()->moveMenu()->actions().back()->text().contains("Lost && Found"));
  EXPECT_EQ(v.filterBar()->colorButtonText(), "Colors");
}

TEST_F(LibraryTest, AFlaggedNameSaysSoWhereItsTriangleIs) {
  add({.name = "Doubtful", .review = true});
  auto& v = open();
  const QModelIndex name = v.model()->index(0, Model::Name);
  // Rebuilds the option for the name cell, so that triangleRect() works from the same rectangle,
  // font and text as the table.
  QStyleOptionViewItem option;
  option.initFrom(v.table()->viewport());
  option.rect = v.table()->visualRect(name);
  option.text = name.data().toString();
  const QRect triangle = NameDelegate::triangleRect(option, option.text);
  // Sends the help event that a resting pointer would cause. The tip is global to the application,
  // so its text is read only while it is visible.
  auto tipAt = [&](QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, v.table()->viewport()->mapToGlobal(p));
    QCoreApplication::sendEvent(v.table()->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(triangle.center()), "Needs review");
  QToolTip::hideText();
  // hideText() may take effect with a delay; without this wait the next check could still see the
  // old tip.
  QTRY_VERIFY(!QToolTip::isVisible());
  // Close to the cell's left edge, over the name and away from the triangle, no tip may appear.
  EXPECT_EQ(tipAt(option.rect.topLeft() + QPoint(2, 4)), "");
}

TEST_F(LibraryTest, TheInspectorAsksBeforeDroppingEditsAndFollowsReloads) {
  const auto a = add({.name = "Ajani", .minutesAgo = 3});
  const auto b = add({.name = "Bolas", .minutesAgo = 2});
  const auto c = add({.name = "Chandra", .minutesAgo = 1});
  auto& v = open();
  v.select({a});
  ASSERT_TRUE(v.detailRow());
  EXPECT_EQ(v.detailRow()->id, a);
  EXPECT_TRUE(v.inspector()->isVisible());
  EXPECT_GE(v.inspector()->width(), LibraryInspector::kMinimumWidth);
  EXPECT_FALSE(v.splitter()->childrenCollapsible());

  // Plays the part of a sheet reporting unsaved edits, which makes the view ask before it shows
  // another card.
  sheets.last().callbacks.dirtyOut(true);
  v.select({b});
  // The selection moves at once while the question is open. Cancel has to set it back to a, and
  // the inspector stays on a.
  EXPECT_EQ(v.selection(), (QSet<std::int64_t>{b}));
  answer(v, "Cancel");
  EXPECT_EQ(v.selection(), (QSet<std::int64_t>{a}));
  EXPECT_EQ(v.detailRow()->id, a);
  EXPECT_EQ(v.openDialog(), nullptr);

  v.select({b});
  answer(v, "Discard");
  EXPECT_EQ(v.detailRow()->id, b);
  EXPECT_FALSE(v.cardDetailDirty());
  // One sheet was made for a and one for b; the cancelled switch made none.
  EXPECT_EQ(sheets.made.size(), 2u);

  // Several rows keep the inspector; closing with one selected clears the selection.
  v.select({b, c});
  EXPECT_EQ(v.detailRow()->id, b);
  v.select({b});
  // With a single row selected, closing has to clear the selection as well as the inspector.
  sheets.last().callbacks.onClose();
  EXPECT_FALSE(v.detailRow());
  EXPECT_TRUE(v.selection().isEmpty());

  // A save that merged the row into another of the same printing shows that row.
  v.select({c});
  // Read now because the row is deleted further down, and its replacement must have the same
  // printing.
  const std::string printing = scryfallIdOf(c);
  db().exec("UPDATE cards SET quantity = 5 WHERE id = " + std::to_string(c));
  reloadAfter([&] { sheets.last().callbacks.onSaved(); });
  EXPECT_EQ(v.detailRow()->quantity, 5);
  // The same row came back from the reload, so the existing sheet received the new data and was
  // not rebuilt.
  EXPECT_EQ(sheets.last().setRowCalls, 1);
  // Imitates a merge: the shown id disappears and another row with the same printing takes its
  // place. The inspector has to find it by printing, since the old id no longer matches.
  db().exec("DELETE FROM cards WHERE id = " + std::to_string(c));
  const auto merged = addCopy(printing, {.name = "Chandra", .quantity = 6});
  reloadAfter([&] { sheets.last().callbacks.onSaved(); });
  EXPECT_EQ(v.detailRow()->id, merged);

  db().exec("DELETE FROM cards WHERE id = " + std::to_string(merged));
  reloadAfter([&] { sheets.last().callbacks.onDeleted(); });
  EXPECT_FALSE(v.detailRow());
  EXPECT_FALSE(v.inspector()->isVisible());
}

// Opens the view with real card detail sheets, as the cast confirms, so the dirty state comes from
// an actual edit to the name and not from a callback invoked by the test.
TEST_F(LibraryTest, TheInspectorHoldsTheCardDetailSheetAndHearsItsEdits) {
  const auto a = add({.name = "Ajani", .minutesAgo = 2});
  const auto b = add({.name = "Bolas", .minutesAgo = 1});
  auto& v = open({}, true);
  v.select({a});
  auto* sheet = qobject_cast<sheets::CardDetailSheet*>(v.inspector()->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->row().id, a);
  EXPECT_EQ(sheet->printingsCollapsedCount(), 4);
  sheet->setName("Ajani, Edited");
  EXPECT_TRUE(v.cardDetailDirty());
  v.select({b});
  ASSERT_NE(v.openDialog(), nullptr);
  answer(v, "Discard");
  EXPECT_EQ(v.detailRow()->id, b);
}

TEST_F(LibraryTest, BulkMoveStopsAtItsFirstFailureAndMerges) {
  addBox("Binder");
  const auto one = add({.name = "One", .minutesAgo = 3});
  const auto two = add({.name = "Two", .minutesAgo = 2});
  const auto three = add({.name = "Three", .minutesAgo = 1});
  // The binder already holds the first row's printing: the move merges into that row.
  const QSet<std::int64_t> selection{one, two, three};
  // A QSet's iteration order isn't the order of insertion and can vary between runs. The test
  // therefore reads the order from the set and arranges the merge for its first row and the
  // failure for its second.
  const std::vector<std::int64_t> order(selection.begin(), selection.end());
  addCopy(scryfallIdOf(order[0]), {.name = "Merged", .quantity = 2, .box = "Binder"});
  // The trigger refuses to delete the second row. That is enough to make its move fail, although
  // this row has nothing to merge with in the binder.
  db().exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF OLD.id = " +
            std::to_string(order[1]) +
            " THEN RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END $$; "
            "CREATE TRIGGER refuse BEFORE DELETE ON cards FOR EACH ROW EXECUTE FUNCTION refuse();");
  auto& v = open();
  Box binder;
  for (const Box& b : v.boxes())
    if (b.name == "Binder") binder = b;

  v.select(selection);
  EXPECT_EQ(v.actionBar()->findChild<QLabel*>("selectedCount")->text(), "3 selected");
  reloadAfter([&] { v.moveSelectedRows(binder); });
  // The selection is cleared even though the move stopped halfway.
  EXPECT_TRUE(v.selection().isEmpty());
  auto boxOf = [&](std::int64_t id) {
    return db().scalar("SELECT b.name FROM cards c JOIN boxes b ON b.id = c.box_id WHERE c.id = " +
                       std::to_string(id));
  };
  // The first row merged into the binder's row (its own id is gone), the others stayed.
  EXPECT_EQ(boxOf(order[0]), "");
  // The binder's row had 2 copies and received 1, which makes 3.
  EXPECT_EQ(db().scalar("SELECT quantity FROM cards WHERE box_id = " + std::to_string(binder.id)), "3");
  EXPECT_EQ(boxOf(order[1]), "Unassigned");
  // Nothing blocks the third row itself, so its staying put shows that the loop ended at the
  // failure.
  EXPECT_EQ(boxOf(order[2]), "Unassigned");
  // The merged row in the binder and the two that stayed make three.
  EXPECT_EQ(v.model()->rowCount(), 3);
}

TEST_F(LibraryTest, BulkDeleteSkipsFailuresAndTheAlertCountsRows) {
  const auto keep = add({.name = "Keeper", .minutesAgo = 2});
  const auto gone = add({.name = "Goner", .minutesAgo = 1});
  // Only the row named Keeper refuses deletion, so one of the two deletes fails whichever is tried
  // first.
  db().exec(
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF OLD.name = 'Keeper' THEN RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $$; "
      "CREATE TRIGGER refuse BEFORE DELETE ON cards FOR EACH ROW EXECUTE FUNCTION refuse();");
  auto& v = open();
  v.select({gone});
  v.confirmDelete();
  ASSERT_NE(v.openDialog(), nullptr);
  EXPECT_EQ(v.openDialog()->text(), "Delete 1 card?");
  EXPECT_EQ(v.openDialog()->informativeText(),
            "These row will be removed from your library. The action can't be undone.");
  // Cancelling must delete nothing: both rows are needed for the second half.
  answer(v, "Cancel");

  v.select({keep, gone});
  v.confirmDelete();
  EXPECT_EQ(v.openDialog()->text(), "Delete 2 cards?");
  EXPECT_TRUE(v.openDialog()->informativeText().startsWith("These rows will"));
  reloadAfter([&] { answer(v, "Delete"); });
  // Unlike the bulk move, the delete carries on past a failure, so Goner is gone and only the
  // refused row is left.
  EXPECT_EQ(names(), QStringList{"Keeper"});
  EXPECT_TRUE(v.selection().isEmpty());
}

TEST_F(LibraryTest, TheNewestReloadDecidesWhatIsShown) {
  add({.name = "Rare One", .rarity = "rare"});
  add({.name = "Common One", .rarity = "common"});
  auto& v = open();
  // Which query finishes first can differ from run to run, so the race is repeated.
  for (int round = 0; round < 3; ++round) {
    // Two reloads in flight at once; whichever finishes last, only the newer is applied.
    QSignalSpy finished(&v, &LibraryView::reloadFinished);
    LibraryFilters rare;
    rare.rarityFilter = "rare";
    LibraryFilters common;
    common.rarityFilter = "common";
    v.setFilters(rare);
    v.setFilters(common);
    ASSERT_TRUE(finished.wait(20000));
    // A superseded reload doesn't report that it finished; two setFilters() calls give a single
    // signal.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(names(), QStringList{"Common One"});
    v.clearFilters();
    // Waits for the cleared list, so that its signal can't be taken for a result of the next
    // round.
    ASSERT_TRUE(finished.wait(20000));
  }
}

TEST_F(LibraryTest, AFailedQueryShowsItsTextAndKeepsTheInspector) {
  const auto a = add({.name = "Ajani"});
  auto& v = open();
  v.select({a});
  sheets.last().callbacks.dirtyOut(true);
  // Renaming the table makes the next query fail with a genuine database error, whose text names
  // the missing table.
  db().exec("ALTER TABLE cards RENAME TO cards_away");
  reloadAfter([&] { v.reloadRows(); });
  ASSERT_TRUE(v.rowsError());
  EXPECT_TRUE(v.emptyCard()->isVisible());
  EXPECT_TRUE(v.emptyCard()->showsFailure());
  EXPECT_TRUE(v.emptyCard()->failureText().contains("cards")) << v.emptyCard()->failureText().toStdString();
  EXPECT_EQ(v.detailRow()->id, a);
  // No new sheet and no setRow call: a failed reload must not touch the edits marked as unsaved
  // above.
  EXPECT_EQ(sheets.made.size(), 1u);
  EXPECT_EQ(sheets.last().setRowCalls, 0);
  // The old rows stay in the model behind the failure card.
  EXPECT_EQ(v.model()->rowCount(), 1);

  // With the table back under its name, the retry button alone has to clear the error and hide the
  // card.
  db().exec("ALTER TABLE cards_away RENAME TO cards");
  reloadAfter([&] { v.emptyCard()->findChild<QAbstractButton*>("retry")->click(); });
  EXPECT_FALSE(v.rowsError());
  EXPECT_FALSE(v.emptyCard()->isVisible());
}

TEST_F(LibraryTest, ExportWritesEveryRowOrShowsWhyNot) {
  QTemporaryDir dir;
  auto& v = open();
  // An empty library, the four formats.
  int n = 0;
  for (CardExport::Format format : CardExport::Format::allCases()) {
    const QString path = dir.filePath(QStringLiteral("empty-%1.%2").arg(n++).arg(format.fileExtension()));
    // Queues the path that the next save question will be answered with, so it has to be there
    // before the export starts.
    saves->answers.push_back(path);
    QSignalSpy finished(&v, &LibraryView::exportFinished);
    v.exportLibrary(format);
    ASSERT_TRUE(finished.wait(10000));
    // The signal's first argument says whether the export succeeded.
    EXPECT_TRUE(finished.front().front().toBool());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An empty library still produces a file, with exactly the text that exportRows() gives for no
    // rows.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), CardExport::exportRows({}, format));
    // A colon isn't allowed in file names on every platform, so the proposed name must not contain
    // one.
    EXPECT_FALSE(saves->asked.back().proposedName.contains(':'));
    EXPECT_TRUE(saves->asked.back().proposedName.endsWith("." + format.fileExtension()));
  }

  // A filter on screen still exports every row.
  add({.name = "Shown", .rarity = "rare"});
  add({.name = "Hidden", .rarity = "common"});
  LibraryFilters f;
  f.rarityFilter = "rare";
  reloadAfter([&] { v.setFilters(f); });
  const QString all = dir.filePath("all.csv");
  saves->answers.push_back(all);
  // This spy also serves the two failing exports below; each wait() needs a new signal, so earlier
  // ones don't satisfy it.
  QSignalSpy finished(&v, &LibraryView::exportFinished);
  v.exportLibrary(CardExport::Format::simpleCSV);
  ASSERT_TRUE(finished.wait(10000));
  QFile file(all);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("Shown") && text.contains("Hidden")) << text.toStdString();

  // An unwritable target and a failing query: their texts, no file.
  const QString nowhere = dir.filePath("missing-folder/library.csv");
  saves->answers.push_back(nowhere);
  v.exportLibrary(CardExport::Format::simpleCSV);
  ASSERT_TRUE(finished.wait(10000));
  ASSERT_NE(v.openDialog(), nullptr);
  EXPECT_EQ(v.openDialog()->objectName(), "exportError");
  EXPECT_FALSE(v.openDialog()->text().isEmpty());
  EXPECT_FALSE(QFile::exists(nowhere));
  // Closed so that the next openDialog() can only be the message of the second failure.
  v.openDialog()->close();

  db().exec("ALTER TABLE cards RENAME TO cards_away");
  const QString never = dir.filePath("never.csv");
  saves->answers.push_back(never);
  // The count of save questions must not change: the rows are fetched before a path is asked for,
  // so a failing query ends the export without a question and the queued answer stays unused.
  const auto asked = saves->asked.size();
  v.exportLibrary(CardExport::Format::json);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(saves->asked.size(), asked);
  ASSERT_NE(v.openDialog(), nullptr);
  EXPECT_TRUE(v.openDialog()->text().contains("cards")) << v.openDialog()->text().toStdString();
  EXPECT_FALSE(QFile::exists(never));
}

}  // namespace
}  // namespace qm::library::test
