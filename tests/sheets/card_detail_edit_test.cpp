/*
 * Tests editing, saving, closing and deleting in the card detail sheet, by working its widgets and
 * then comparing three things: the sheet's edits, the calls its host received and the row in the
 * database. Saves and deletes finish later, so a test clicks, waits until the sheet is idle or the
 * host has its calls, and only then checks. Write failures are made with a database trigger, so
 * the error passes through the real store. The host in the harness only records a close, which is
 * why a test can go on using the sheet afterwards.
 */
#include "SheetHarness.h"

#include "design/InkButton.h"
#include "sheets/PrintingRow.h"
#include "sheets/PrintingsSection.h"
#include "sheets/QuantityStepper.h"
#include "sheets/ToggleChip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace qm::sheets::test {
namespace {

// The helpers find widgets by object name in the current sheet, so open() has to come first for
// all but refuse() and allow(), which touch only the database. An assertion that fails inside a
// helper ends the helper, not the test.
class CardDetailEditTest : public SheetTest {
 protected:
  void type(const char* field, const QString& text, bool replace = true) {
    auto* edit = find<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field;
    // Selecting everything makes the first key replace the old text. Without it the keys go in at
    // the cursor.
    if (replace) edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  QString errorLine() {
    auto* label = find<QLabel>("errorLine");
    // Asks whether the label would show within the sheet, so text left in a hidden label counts as
    // no error.
    return label->isVisibleTo(sheet.get()) ? label->text() : QString();
  }
  // Takes an SQL keyword such as UPDATE or DELETE. The trigger raises before the row is changed,
  // so the statement fails and the row stays as it was. Call allow() before using this again,
  // since a second trigger of the same name on the table is an error.
  void refuse(const std::string& operation) {
    db().exec(
        "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$;"
        "CREATE TRIGGER refuse BEFORE " +
        operation + " ON cards FOR EACH ROW EXECUTE FUNCTION refuse()");
  }
  // Drops only the trigger. The function stays behind, which is why refuse() uses CREATE OR
  // REPLACE for it.
  void allow() { db().exec("DROP TRIGGER refuse ON cards"); }
  // Answers the open dialog with the button of that text.
  void answer(const QString& text) {
    QMessageBox* box = sheet->openDialog();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // An ampersand in a button's text may mark its shortcut key, so ampersands are removed on both
    // sides before comparing. "Save & close" therefore matches however its ampersand is written.
    for (QAbstractButton* b : box->buttons())
      if (b->text().remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&'))) return b->click();
    FAIL() << "no button " << text.toStdString();
  }
  void click(const char* name) {
    auto* b = find<QAbstractButton>(name);
    ASSERT_NE(b, nullptr) << name;
    // Clicking a disabled button does nothing, so without this check a test would go on as if the
    // click had worked.
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
  }
};

TEST_F(CardDetailEditTest, EveryFieldMakesTheSheetDirtyAndUndoingItCleansIt) {
  const std::int64_t binder = env->boxStore()->createBox(QStringLiteral("Binder"));
  open(rowId);
  EXPECT_FALSE(host.dirty);
  // Created after the sheet has opened, so it counts only the reports caused by the edits below.
  QSignalSpy reports(sheet.get(), &CardDetailSheet::dirtyOut);

  // Typing a letter and deleting it again: dirty, then clean, each reported once.
  auto* name = find<QLineEdit>("nameField");
  // Puts the cursor at the end without selecting, so that Backspace removes just the added letter.
  name->end(false);
  QTest::keyClicks(name, "x");
  EXPECT_TRUE(host.dirty);
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_FALSE(host.dirty);
  EXPECT_EQ(reports.count(), 2);

  // The set code shows capitals while holding the row's "mh2"; typing stores capitals, and a
  // change of case alone counts.
  auto* setCode = find<QLineEdit>("setCodeField");
  EXPECT_EQ(setCode->text(), "MH2");
  EXPECT_FALSE(host.dirty);
  type("setCodeField", "mh2");
  EXPECT_EQ(sheet->edits().setCode, "MH2");
  EXPECT_EQ(setCode->text(), "MH2");
  EXPECT_TRUE(host.dirty);
  // Typing can only give capitals, so the row's own "mh2" has to be put back through the setter.
  // The edit then equals the row again and the sheet is clean.
  sheet->setSetCode("mh2");
  EXPECT_FALSE(host.dirty);

  // Filling the picker selects the row's location and writes nothing.
  auto* location = find<QComboBox>("locationPicker");
  // The picker is filled some time after opening. It is complete with two entries, Unassigned and
  // Binder.
  ASSERT_TRUE(QTest::qWaitFor([&] { return location->count() == 2; }, 10000));
  EXPECT_EQ(location->currentText(), "Unassigned");
  EXPECT_EQ(sheet->edits().boxId, unassigned());

  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> undo;
  };
  auto stepper = [&] { return find<QuantityStepper>("quantityStepper"); };
  // Each undo must bring back exactly the row's value, because the next case expects to start
  // clean. Quantity, for instance, goes from 2 to 3 and back. The location cases emit activated
  // themselves, as a combo box sends that signal for a user's choice and not when code sets its
  // index.
  const Case cases[] = {
      {"collector number", [&] { type("collectorNumberField", "259a"); },
       [&] { type("collectorNumberField", "259"); }},
      {"rarity", [&] { type("rarityField", "Rare"); }, [&] { type("rarityField", "rare"); }},
      {"quantity", [&] { stepper()->upButton()->click(); }, [&] { stepper()->downButton()->click(); }},
      {"location", [&] { emit location->activated(location->findText("Binder")); },
       [&] { emit location->activated(location->findText("Unassigned")); }},
      {"foil", [&] { find<ToggleChip>("foilToggle")->click(); },
       [&] { find<ToggleChip>("foilToggle")->click(); }},
      {"needs review", [&] { find<ToggleChip>("needsReviewToggle")->click(); },
       [&] { find<ToggleChip>("needsReviewToggle")->click(); }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_TRUE(host.dirty) << c.what;
    c.undo();
    EXPECT_FALSE(host.dirty) << c.what;
  }
  // Shows that the location case moved between two different boxes.
  EXPECT_NE(binder, unassigned());

  // Switching to another printing is an edit too.
  auto* printings = find<PrintingsSection>("printingsSection");
  ASSERT_FALSE(printings->visibleRows().empty());
  printings->visibleRows().front()->useButton()->click();
  EXPECT_TRUE(host.dirty);
  // Choosing a printing may start a load, so the test lets it finish before teardown.
  EXPECT_TRUE(waitIdle());
}

TEST_F(CardDetailEditTest, AReloadedRowKeepsTheEditsAndFollowsTheRestAndAnUnlistedLocationStaysPut) {
  open(rowId);
  type("nameField", "Urza's Saga (mine)");
  // Changes the row behind the sheet's back, from 2 to 5. Handing it over again must update the
  // quantity, which was not edited, and leave the typed name alone. The sheet stays dirty because
  // the name still differs.
  db().exec("UPDATE cards SET quantity = 5 WHERE id = " + std::to_string(rowId));
  sheet->setRow(*storedRow(rowId));
  EXPECT_EQ(sheet->edits().name, "Urza's Saga (mine)");
  EXPECT_EQ(sheet->edits().quantity, 5);
  EXPECT_EQ(find<QuantityStepper>("quantityStepper")->value(), 5);
  EXPECT_TRUE(host.dirty);

  // A row whose location is not listed: no selection, and the location is kept.
  CardRow stray = row;
  // Neither this id nor the box exists in the database. That does no harm here, as this sheet is
  // never saved.
  stray.id = rowId + 1000;
  stray.boxId = 424242;
  CardDetailSheet other(stray, *env, {}, {}, {}, 4);
  other.show();
  auto* picker = other.findChild<QComboBox*>("locationPicker");
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->count() > 0; }, 10000));
  // An index of -1 means nothing is selected. Falling back to the first entry would show a wrong
  // location and could move the card on the next save.
  EXPECT_EQ(picker->currentIndex(), -1);
  EXPECT_EQ(other.edits().boxId, 424242);
  EXPECT_FALSE(other.isDirty());
  // This sheet is a local variable, so its load is allowed to end before it goes out of scope.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !other.state().loadingDetails; }, 15000));
}

TEST_F(CardDetailEditTest, SaveStoresTheEditsAndReloadsOwnedPrintingsByTheEditedName) {
  const std::int64_t binder = env->boxStore()->createBox(QStringLiteral("Binder"));
  // A random id gives this card a printing different from the one on the open sheet, so the two
  // can be told apart in the owned set.
  const QUuid elves = QUuid::createUuid();
  addRow(elves, "Llanowar Elves", "m19", "314", 1, binder);
  open(rowId);
  // At first only the row named Urza's Saga counts. This has to be settled before the name is
  // edited, or the later check could not show that the set was loaded again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().ownedScryfallIds == QSet<QUuid>{cardId}; }, 10000));

  type("nameField", "Llanowar Elves");
  type("rarityField", "common");
  find<QuantityStepper>("quantityStepper")->upButton()->click();
  find<ToggleChip>("foilToggle")->click();
  auto* location = find<QComboBox>("locationPicker");
  ASSERT_TRUE(QTest::qWaitFor([&] { return location->count() == 2; }, 10000));
  emit location->activated(location->findText("Binder"));
  click("saveButton");
  // Save is disabled as soon as it is clicked, before the write has ended, so a second click
  // cannot start another save.
  EXPECT_FALSE(find<QAbstractButton>("saveButton")->isEnabled());
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  EXPECT_EQ(cell("name", rowId), "Llanowar Elves");
  EXPECT_EQ(cell("rarity", rowId), "common");
  // The row began with 2 and the stepper went up once.
  EXPECT_EQ(cell("quantity", rowId), "3");
  EXPECT_EQ(cell("foil_flag", rowId), "t");
  EXPECT_EQ(cell("box_id", rowId), std::to_string(binder));
  // The open row keeps its printing but now carries the name Llanowar Elves, so looking up that
  // name finds both printings.
  EXPECT_EQ(sheet->state().ownedScryfallIds, (QSet<QUuid>{cardId, elves}));
  EXPECT_FALSE(host.dirty);  // the host handed the saved row back
  EXPECT_EQ(errorLine(), "");
}

TEST_F(CardDetailEditTest, FailedSavesShowTheirTextKeepTheEditsAndTheTextOutlivesALaterSuccess) {
  open(rowId);
  type("rarityField", "mythic");
  refuse("UPDATE");
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  EXPECT_THAT(errorLine().toStdString(), ::testing::HasSubstr("refused by the test"));
  // A failed save must not call the host, whose callback would clear the dirty flag and reload the
  // row.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(sheet->edits().rarity, "mythic");
  EXPECT_TRUE(host.dirty);

  allow();
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  EXPECT_EQ(cell("rarity", rowId), "mythic");
  // The old error is still shown after a save that worked, so visible error text does not mean
  // that the latest save failed.
  EXPECT_THAT(errorLine().toStdString(), ::testing::HasSubstr("refused by the test"));

  // The row deleted elsewhere: the sheet says so and stays open with its edits.
  db().exec("DELETE FROM cards");
  // The last save stored "mythic", so "rare" is a real edit again.
  type("rarityField", "rare");
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  // The expected text comes from the same function the application uses, so a change of wording
  // does not break the test.
  EXPECT_EQ(errorLine(), app::userText(std::make_exception_ptr(CardStore::Error::rowNotFound())));
  // The one entry is from the earlier successful save; this attempt added none.
  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CardDetailEditTest, ASaveThatMergesIntoAnotherRowCallsOnSaved) {
  const std::int64_t binder = env->boxStore()->createBox(QStringLiteral("Binder"));
  // Same printing and also not foil, so the two rows differ only in their box. Moving the open row
  // to Binder makes them the same card.
  const std::int64_t other = addRow(cardId, "Urza's Saga", "mh2", "259", 3, binder);
  open(rowId);
  auto* location = find<QComboBox>("locationPicker");
  ASSERT_TRUE(QTest::qWaitFor([&] { return location->count() == 2; }, 10000));
  emit location->activated(location->findText("Binder"));
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  // The quantities add up in the row that was already in the box: 3 + 2 = 5. The open row
  // disappears, so the host's reload finds nothing to hand back.
  EXPECT_EQ(cell("quantity", other), "5");
  EXPECT_FALSE(storedRow(rowId).has_value());
}

TEST_F(CardDetailEditTest, TheCloseGuardAsksOnlyWithEditsAndSaveAndCloseClosesOnlyAfterASave) {
  open(rowId);
  click("closeButton");
  EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
  // With no edits the host is told to close at once, without a question.
  EXPECT_EQ(sheet->openDialog(), nullptr);
  host.calls.clear();

  type("rarityField", "mythic");
  click("closeButton");
  // The dialog is open by the time the click returns and does not block, so the test can read it
  // and answer it from here.
  ASSERT_NE(sheet->openDialog(), nullptr);
  EXPECT_EQ(sheet->openDialog()->text(), "You have unsaved changes");
  EXPECT_EQ(sheet->openDialog()->informativeText(), "Your edits to this card haven't been saved yet.");
  EXPECT_EQ(sheet->openDialog()->windowModality(), Qt::WindowModal);
  answer("Cancel");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(sheet->edits().rarity, "mythic");

  // A failing write leaves the sheet open with its edits and the error.
  refuse("UPDATE");
  click("closeButton");
  answer("Save & close");
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_THAT(errorLine().toStdString(), ::testing::HasSubstr("refused by the test"));
  EXPECT_EQ(sheet->edits().rarity, "mythic");

  allow();
  click("closeButton");
  answer("Save & close");
  // Waits for both calls and not just for the sheet to be idle, because the close follows the
  // save.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.calls.size() == 2; }, 15000));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"saved", "close"}));
  EXPECT_EQ(cell("rarity", rowId), "mythic");

  host.calls.clear();
  // The save above made "mythic" the stored value, so this is a new edit and the guard asks again.
  type("rarityField", "uncommon");
  click("closeButton");
  answer("Discard changes");
  EXPECT_EQ(host.calls, std::vector<std::string>{"close"});
  // Discarding closes without writing, so "uncommon" never reaches the row.
  EXPECT_EQ(cell("rarity", rowId), "mythic");
}

TEST_F(CardDetailEditTest, DeleteAsksThenCallsOnDeletedBeforeOnCloseAndAFailureStaysOpen) {
  open(rowId);
  refuse("DELETE");
  click("deleteButton");
  ASSERT_NE(sheet->openDialog(), nullptr);
  EXPECT_EQ(sheet->openDialog()->text(), "Delete this card?");
  EXPECT_EQ(sheet->openDialog()->informativeText(),
            "This removes the row from your library. The action can't be undone.");
  answer("Delete");
  ASSERT_TRUE(waitIdle());
  // Neither "deleted" nor "close" may be reported while the row still exists, or the host would
  // drop a card that is still in the library.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_THAT(errorLine().toStdString(), ::testing::HasSubstr("refused by the test"));
  EXPECT_TRUE(storedRow(rowId).has_value());

  allow();
  click("deleteButton");
  answer("Cancel");
  EXPECT_TRUE(storedRow(rowId).has_value());
  click("deleteButton");
  answer("Delete");
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.calls.size() == 2; }, 15000));
  // The order is part of the contract: the host learns that the row is gone before it is asked to
  // close the sheet.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"deleted", "close"}));
  EXPECT_FALSE(storedRow(rowId).has_value());
}

TEST_F(CardDetailEditTest, AnOperationStartedBeforeTheSheetGoesStillCallsItsCallbacks) {
  open(rowId);
  click("deleteButton");
  answer("Delete");
  // Destroys the sheet while the delete may still be running. The delete and close callbacks touch
  // only the host, which belongs to the fixture and outlives the sheet; the saved callback would
  // use the sheet itself.
  sheet.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.calls.size() == 2; }, 15000));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"deleted", "close"}));
  EXPECT_FALSE(storedRow(rowId).has_value());
}

TEST_F(CardDetailEditTest, AStoredQuantityBeyondTheStepperIsKeptUntilStepped) {
  // Written straight to the database, because the stepper cannot go that high.
  db().exec("UPDATE cards SET quantity = 1500 WHERE id = " + std::to_string(rowId));
  open(rowId);
  auto* stepper = find<QuantityStepper>("quantityStepper");
  EXPECT_EQ(stepper->findChild<QLabel*>("quantityLabel")->text(), "×1500");
  EXPECT_FALSE(stepper->upButton()->isEnabled());
  // Showing the value must not cut it down to the stepper's limit, as that would count as an edit
  // the user never made.
  EXPECT_FALSE(host.dirty);
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  // Saving without edits is allowed and writes the same 1500 back.
  EXPECT_EQ(cell("quantity", rowId), "1500");

  stepper->downButton()->click();
  // One step down starts from the stored value, 1500 - 1 = 1499, and does not jump to the
  // stepper's limit.
  EXPECT_EQ(sheet->edits().quantity, 1499);
  EXPECT_TRUE(host.dirty);
  click("saveButton");
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(cell("quantity", rowId), "1499");
}

TEST_F(CardDetailEditTest, CtrlReturnSavesOnlyWhileSaveIsEnabled) {
  open(rowId);
  sheet->activateWindow();
  // Keyboard focus depends on the window being active, so the key press must wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  find<QLineEdit>("rarityField")->setFocus();
  type("rarityField", "mythic");
  QTest::keyClick(find<QLineEdit>("rarityField"), Qt::Key_Return, Qt::ControlModifier);
  // The flag is set while the key press is still being handled, so the second press below meets a
  // save in progress.
  EXPECT_TRUE(sheet->state().working);
  // A second press while the save runs does nothing.
  QTest::keyClick(find<QLineEdit>("rarityField"), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitIdle());
  // A single entry shows that the second press did not start another save.
  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  EXPECT_EQ(cell("rarity", rowId), "mythic");
}

}  // namespace
}  // namespace qm::sheets::test
