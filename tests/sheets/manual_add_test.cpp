/*
 * Drives a ManualAddCardSheet through key presses, clicks and a few direct calls, then checks the
 * sheet's state and widgets, the calls counted by the services, and the rows in the test database.
 * A typical test goes through open(), type(), pick() and add() in that order, each starting some
 * work and blocking until the sheet reports its end. Switches and a gate on the services make a
 * step fail or hold it midway.
 */
#include "AddReviewHarness.h"
#include "sheets/ManualAddCardSheet.h"
#include "sheets/RadioPrintingRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

namespace qm::sheets::test {
namespace {

class ManualAddTest : public AddReviewTest {
 protected:
  // Deletes the sheet before the base fixture takes down what it works on. If the sheet has
  // already deleted itself, the QPointer is null and the delete does nothing.
  void TearDown() override {
    delete sheet.data();
    AddReviewTest::TearDown();
  }

  // Opens a sheet whose pauses tests drive: no search pause, banners that stay until fired.
  void open(SheetTimings timings = {std::chrono::milliseconds(0), std::chrono::hours(1)}) {
    sheet = new ManualAddCardSheet(
        services, [this] { ++added; }, [this] { ++closes; }, nullptr, timings);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->boxesLoaded(); }, 10000));
  }
  QLineEdit* field() { return sheet->findChild<QLineEdit*>(QStringLiteral("nameField")); }
  QPushButton* addButton() { return sheet->findChild<QPushButton*>(QStringLiteral("addToLibrary")); }
  void type(const QString& text) {
    // wait() returns true only for a signal emitted while it runs, so this relies on the sheet
    // ending its search from the event loop and not inside setText(). Texts too short to search
    // must signal as well.
    QSignalSpy done(sheet.data(), &ManualAddCardSheet::searchFinished);
    // QLineEdit reports no change when the same text is set again, so clearing first makes sure a
    // repeated text counts as a new one.
    field()->clear();
    if (text == QStringLiteral("bol"))
      QTest::keyClicks(field(), text);  // three keystrokes, no pause between them
    else
      field()->setText(text);
    ASSERT_TRUE(done.wait(10000));
  }
  void pick(const QString& name) {
    // Calls pickName() directly instead of clicking a suggestion, so a test can pick a name that
    // was never suggested.
    QSignalSpy done(sheet.data(), &ManualAddCardSheet::printingsFinished);
    sheet->pickName(name);
    ASSERT_TRUE(done.wait(10000));
  }
  void add() {
    // A click on a disabled button does nothing and the wait would time out, so a printing must be
    // picked first. addFinished also comes after a failed add, so callers check the outcome
    // themselves.
    QSignalSpy done(sheet.data(), &ManualAddCardSheet::addFinished);
    QTest::mouseClick(addButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(10000));
  }
  QStringList suggestionTexts() {
    QStringList out;
    for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("suggestion")))
      out << b->property("cardName").toString();
    return out;
  }

  QPointer<ManualAddCardSheet> sheet;
  int added = 0;
  int closes = 0;
};

TEST_F(ManualAddTest, QuickKeystrokesMakeOneQueryAndShortTextsNone) {
  open();
  type(QStringLiteral("bol"));
  // The field passes through "b", "bo" and "bol", but only the last may reach the services.
  EXPECT_EQ(services->asked(), QStringList{QStringLiteral("bol")});
  EXPECT_EQ(suggestionTexts(), (QStringList{"Bolas's Citadel", "Boltwave", "Lightning Bolt"}));
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("suggestions"))->isVisible());

  struct Case {
    QString text;
  };
  // The last two both spell a single é, once as e plus a combining accent (two QChars) and once as
  // one QChar and a space. Neither may pass for two characters, so the length has to be taken in
  // visible characters after trimming.
  for (const Case& c : {Case{"l"}, Case{"   "}, Case{" a "}, Case{QStringLiteral("e\u0301")},
                        Case{QStringLiteral("\u00e9 ")}}) {
    type(c.text);
    EXPECT_TRUE(sheet->state().nameMatches.isEmpty()) << c.text.toStdString();
    EXPECT_FALSE(sheet->state().error.has_value());
  }
  EXPECT_EQ(services->count("suggestNames"), 1);

  type(QStringLiteral("  bolt "));
  EXPECT_EQ(services->asked().last(), QStringLiteral("bolt"));
}

TEST_F(ManualAddTest, EmptyAndFailedSearchesSayWhy) {
  open();
  type(QStringLiteral("  zzzz "));
  EXPECT_EQ(
      sheet->state().error,
      QStringLiteral("No card names match \"zzzz\". Try a different spelling, or refresh Scryfall data in "
                     "Settings."));
  EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("error"))->isVisible());

  services->failSuggest = true;
  type(QStringLiteral("bolt"));
  ASSERT_TRUE(sheet->state().error.has_value());
  EXPECT_TRUE(sheet->state().error->startsWith(QStringLiteral("Search failed: ")))
      << sheet->state().error->toStdString();
  EXPECT_TRUE(sheet->state().nameMatches.isEmpty());
}

TEST_F(ManualAddTest, PickingANamePreselectsItsFirstPrintingAndChangeCardGoesBack) {
  open();
  type(QStringLiteral("bolt"));
  // Kept to show further down that going back to the suggestions reuses the matches already found
  // and asks nothing new.
  const int queries = services->count("suggestNames");
  pick(QStringLiteral("Lightning Bolt"));
  ASSERT_EQ(sheet->state().printings.size(), 2u);
  EXPECT_EQ(sheet->state().pickedPrinting, sheet->state().printings.front());
  auto rows = sheet->findChildren<RadioPrintingRow*>();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0]->isPicked());
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("suggestions"))->isVisible());
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("pickedName"))->text(),
            QStringLiteral("Picked: Lightning Bolt"));
  EXPECT_TRUE(addButton()->isEnabled());
  // The picker starts on Unassigned.
  EXPECT_EQ(sheet->findChild<QComboBox*>(QStringLiteral("boxPicker"))->currentText(),
            QStringLiteral("Unassigned"));

  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(sheet->state().pickedPrinting, sheet->state().printings[1]);
  EXPECT_TRUE(rows[1]->isPicked());
  EXPECT_FALSE(rows[0]->isPicked());

  sheet->changeCard();
  EXPECT_FALSE(sheet->state().pickedPrinting.has_value());
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("suggestions"))->isVisible());
  EXPECT_EQ(field()->text(), QStringLiteral("bolt"));
  EXPECT_FALSE(addButton()->isEnabled());
  EXPECT_EQ(services->count("suggestNames"), queries);

  pick(QStringLiteral("Nothing Like It"));
  EXPECT_EQ(sheet->state().error,
            QStringLiteral("No printings of \"Nothing Like It\" in your local Scryfall snapshot."));
  EXPECT_FALSE(addButton()->isEnabled());
}

TEST_F(ManualAddTest, AddsMergeByPrintingLocationAndFoil) {
  const std::int64_t binder = newBox("Binder A");
  // These two copies share printing, foil and location with the add below, so its three must raise
  // this row to 5 instead of making a second one.
  env->cardStore()->addCard(QUuid(QString::fromStdString(kBoltM11)), "Lightning Bolt", "m11", "146", "common",
                            2, false, binder);
  open();
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  auto* picker = sheet->findChild<QComboBox*>(QStringLiteral("boxPicker"));
  picker->setCurrentIndex(picker->findText(QStringLiteral("Binder A")));
  // setCurrentIndex() does not emit activated, which QComboBox keeps for choices made by the user,
  // so the test emits it to stand for such a choice.
  emit picker->activated(picker->currentIndex());
  sheet->findChild<QSpinBox*>(QStringLiteral("quantity"))->setValue(3);
  add();
  EXPECT_EQ(db().scalar("SELECT quantity FROM cards WHERE box_id = " + std::to_string(binder)), "5");
  EXPECT_EQ(sheet->state().status, QStringLiteral("Added 3× Lightning Bolt (M11 146) → Binder A"));
  EXPECT_EQ(added, 1);
  // The form is back at its opening state but for the location.
  EXPECT_TRUE(field()->text().isEmpty());
  EXPECT_FALSE(sheet->state().pickedName.has_value());
  EXPECT_EQ(sheet->state().quantity, 1);
  EXPECT_EQ(sheet->state().pickedBoxId, binder);

  // Foil and another location each make their own row.
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  sheet->findChild<QCheckBox*>(QStringLiteral("foil"))->setChecked(true);
  add();
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  // The foil box is not touched here, yet the expected row is non-foil, so the previous add must
  // have cleared it.
  picker->setCurrentIndex(picker->findText(QStringLiteral("Unassigned")));
  emit picker->activated(picker->currentIndex());
  add();
  const std::string b = std::to_string(binder), u = std::to_string(unassigned());
  EXPECT_EQ(rowsOf(kBoltM11), "5 false " + b + ", 1 true " + b + ", 1 false " + u);
  EXPECT_EQ(added, 3);
}

TEST_F(ManualAddTest, WithoutALocationTheAddLandsInUnassignedOrWritesNothing) {
  services->noUnassigned = true;  // also when the sheet opens: the picker shows no choice
  open();
  EXPECT_FALSE(sheet->state().pickedBoxId.has_value());
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  EXPECT_EQ(sheet->findChild<QComboBox*>(QStringLiteral("boxPicker"))->currentIndex(), -1);
  // With no location chosen, the add has to look for Unassigned itself; that fails too, and
  // nothing may be written.
  add();
  EXPECT_EQ(sheet->state().error, QStringLiteral("Location not found."));
  EXPECT_EQ(rowsOf(kBoltM11), "");
  EXPECT_TRUE(sheet->state().pickedPrinting.has_value());

  services->noUnassigned = false;
  // The picked printing survived the failure and the picker is untouched, so this passes only if
  // the location is looked up again.
  add();
  EXPECT_EQ(rowsOf(kBoltM11), "1 false " + std::to_string(unassigned()));
  EXPECT_EQ(sheet->state().status, QStringLiteral("Added 1× Lightning Bolt (M11 146) → Unassigned"));
  EXPECT_FALSE(sheet->state().error.has_value());
}

TEST_F(ManualAddTest, AFailedAddKeepsTheFormAndAnEarlierBanner) {
  open();
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  add();
  const auto banner = sheet->state().status;
  type(QStringLiteral("saga"));
  pick(QStringLiteral("Urza's Saga"));
  sheet->findChild<QSpinBox*>(QStringLiteral("quantity"))->setValue(4);
  services->failAdd = true;
  add();
  ASSERT_TRUE(sheet->state().error.has_value());
  EXPECT_TRUE(sheet->state().error->contains(QStringLiteral("write refused")));
  EXPECT_EQ(sheet->state().pickedName, QStringLiteral("Urza's Saga"));
  EXPECT_EQ(sheet->state().quantity, 4);
  EXPECT_TRUE(addButton()->isEnabled());
  // The first add's banner is still up because open() gives banners an hour.
  EXPECT_EQ(sheet->state().status, banner);
  EXPECT_EQ(added, 1);
}

TEST_F(ManualAddTest, AnEarlierAddsTimerTakesDownALaterBanner) {
  open();
  // open() overrides both pauses, so the defaults are checked here on their own.
  EXPECT_EQ(SheetTimings{}.bannerLife, std::chrono::seconds(4));
  EXPECT_EQ(SheetTimings{}.searchPause, std::chrono::milliseconds(200));
  // Each add replaces the banner's text but leaves its own timer running, so two timers exist
  // after the loop.
  for (const char* name : {"Lightning Bolt", "Urza's Saga"}) {
    type(QStringLiteral("a name"));
    pick(QString::fromUtf8(name));
    add();
  }
  EXPECT_TRUE(sheet->state().status->contains(QStringLiteral("Urza's Saga")));
  auto timers = sheet->findChildren<QTimer*>(QStringLiteral("bannerTimer"));
  ASSERT_EQ(timers.size(), 2);
  // Restarting with 0 fires this timer at once while the second still has about an hour to go, so
  // the later banner can only vanish through the first timer.
  timers[0]->start(0);  // the first add's pause ends
  QTRY_VERIFY_WITH_TIMEOUT(!sheet->state().status.has_value(), 5000);
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("banner"))->isVisible());
}

TEST_F(ManualAddTest, AnAddEndingAfterCloseStillReportsAndThenFreesTheSheet) {
  open();
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  // Closed before the click so the add is caught inside the service call; the wait below makes
  // sure it got there before the sheet is closed.
  services->addGate.close();
  QTest::mouseClick(addButton(), Qt::LeftButton);
  EXPECT_FALSE(addButton()->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(services->addGate.waiting(), 1, 5000);
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
  // Must put off the deletion while the add runs. Deleting now would lose the report that is
  // counted once the gate opens.
  sheet->closeWhenIdle();
  QCoreApplication::processEvents();
  ASSERT_FALSE(sheet.isNull());
  services->addGate.open();
  QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), 10000);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(rowsOf(kBoltM11), "1 false " + std::to_string(unassigned()));
}

TEST_F(ManualAddTest, ReturnInTheNameFieldDoesNothingAndCtrlReturnAdds) {
  open();
  type(QStringLiteral("bolt"));
  pick(QStringLiteral("Lightning Bolt"));
  field()->setFocus();
  QTest::keyClick(field(), Qt::Key_Return);
  QTest::keyClick(field(), Qt::Key_Enter);
  QCoreApplication::processEvents();
  EXPECT_EQ(services->count("addCard"), 0);
  EXPECT_EQ(closes, 0);
  // The one search came from pick(); neither key started another.
  EXPECT_EQ(services->count("searchByName"), 1);

  QSignalSpy done(sheet.data(), &ManualAddCardSheet::addFinished);
  QTest::keyClick(field(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(added, 1);
}

}  // namespace
}  // namespace qm::sheets::test
