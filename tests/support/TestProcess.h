#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qm::test {

// What every test process sets up before its application: Qt's test paths, and preferences
// kept to itself in `settingsDir` — tests run in parallel and would otherwise read each
// other's settings.
inline void prepareTestProcess(const QTemporaryDir& settingsDir) {
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
}

}  // namespace qm::test
