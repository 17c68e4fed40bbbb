#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStandardPaths>

// Services use Qt's event loop and paths, so every test binary owns a core application.
int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
