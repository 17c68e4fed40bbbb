/*
 * Drives the manual add sheet and the review queue sheet from the library screen, against a real
 * database. Each test inserts a row, opens the view, clicks a button to get the sheet, and waits
 * for the sheet's signals before the next step. An add reloads the rows while its sheet is open; a
 * delete in the review queue shows only after that sheet closes.
 */
#include "LibraryHarness.h"
#include "sheets/ManualAddCardSheet.h"
#include "sheets/ReviewQueueSheet.h"

#include <QPointer>
#include <QPushButton>

namespace qm::library::test {
namespace {

TEST_F(LibraryTest, TheManualAddSheetOpensFromTheButtonAndTheMenuAndEachAddReloads) {
  add({.name = "Opt"});
  open();
  auto* button = view->findChild<QPushButton*>(QStringLiteral("addCard"));
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  // QPointer becomes null when the sheet is destroyed, which is how the test sees that Escape
  // closed it.
  QPointer sheet = view->findChild<sheets::ManualAddCardSheet*>();
  ASSERT_TRUE(sheet);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->boxesLoaded(), 10000);

  QSignalSpy printings(sheet.data(), &sheets::ManualAddCardSheet::printingsFinished);
  sheet->pickName(QStringLiteral("Opt"));
  ASSERT_TRUE(printings.wait(10000));
  reloadAfter([&] { sheet->addToLibrary(); });
  // Adding the same printing raised the quantity of the existing row.
  EXPECT_EQ(view->model()->rows().rows.front().quantity, 2);

  QTest::keyClick(sheet, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), 5000);

  emit env->notifications().openManualAddCard();
  EXPECT_EQ(view->findChildren<sheets::ManualAddCardSheet*>().size(), 1);
}

TEST_F(LibraryTest, TheReviewQueueOpensFromItsButtonAndTheRowsReloadWhenItHasGone) {
  const std::int64_t flagged = add({.name = "Opt", .review = true});
  open();
  auto* button = view->findChild<QPushButton*>(QStringLiteral("reviewQueue"));
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  QPointer sheet = view->findChild<sheets::ReviewQueueSheet*>();
  ASSERT_TRUE(sheet);
  // deleteCurrent() acts on the prepared row, so that has to arrive first.
  QSignalSpy prepared(sheet.data(), &sheets::ReviewQueueSheet::rowPrepared);
  ASSERT_TRUE(prepared.wait(10000));
  QSignalSpy wrote(sheet.data(), &sheets::ReviewQueueSheet::writeFinished);
  sheet->deleteCurrent();
  ASSERT_TRUE(wrote.wait(10000));
  EXPECT_EQ(names(), QStringList{QStringLiteral("Opt")});  // not reloaded while the sheet is up
  reloadAfter([&] { QTest::keyClick(sheet, Qt::Key_Escape); });
  EXPECT_TRUE(sheet.isNull());
  EXPECT_TRUE(names().isEmpty());
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE id = " + std::to_string(flagged)), "0");
}

}  // namespace
}  // namespace qm::library::test
