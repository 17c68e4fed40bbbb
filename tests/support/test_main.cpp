#include "TestProcess.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

// Services use Qt's event loop and paths, so every test binary owns a core application.
int main(int argc, char** argv) {
  const QTemporaryDir settingsDir;
  qm::test::prepareTestProcess(settingsDir);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
