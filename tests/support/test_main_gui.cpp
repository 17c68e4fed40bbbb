#include "TestProcess.h"

#include <gtest/gtest.h>
#include <QApplication>

// Screen tests need a widget application; they run on the offscreen platform.
int main(int argc, char** argv) {
  const QTemporaryDir settingsDir;
  qm::test::prepareTestProcess(settingsDir);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
