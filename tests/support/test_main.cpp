#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Services use Qt's event loop and paths, so every test binary owns a core application.
int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  // Each test process keeps its preferences to itself: tests run in parallel and would
  // otherwise read each other's settings.
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
