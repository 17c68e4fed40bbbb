#include "LibraryHarness.h"
#include "sheets/ManualAddCardSheet.h"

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
  QPointer sheet = view->findChild<sheets::ManualAddCardSheet*>();
  ASSERT_TRUE(sheet);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->boxesLoaded(), 10000);

  QSignalSpy printings(sheet.data(), &sheets::ManualAddCardSheet::printingsFinished);
  sheet->pickName(QStringLiteral("Opt"));
  ASSERT_TRUE(printings.wait(10000));
  reloadAfter([&] { sheet->addToLibrary(); });
  EXPECT_EQ(view->model()->rows().rows.front().quantity, 2);

  QTest::keyClick(sheet, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), 5000);

  emit env->notifications().openManualAddCard();
  EXPECT_EQ(view->findChildren<sheets::ManualAddCardSheet*>().size(), 1);
}

}  // namespace
}  // namespace qm::library::test
