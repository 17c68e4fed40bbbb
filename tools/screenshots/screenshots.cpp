// Takes screenshots of the real windows for a person to look at: the main window in the
// light and the dark theme, the start-up error, and the help window. Usage:
//   quiremark_screenshots OUTPUT_DIR
// The database comes from the usual configuration file; scripts/screenshots points it at a
// throw-away server and seeds a small catalogue.

#include "app/BrenvikApp.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

bool save(QWidget* window, const QString& path) {
  window->raise();
  window->activateWindow();
  QTest::qWait(400);  // let reveal animations and the window manager settle
  QPixmap shot = window->grab();
  const bool ok = shot.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::app::BrenvikApp::prepareApplication();
  if (argc < 2) {
    std::fprintf(stderr, "usage: quiremark_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());

  qm::app::BrenvikApp quiremark;
  quiremark.mainWindow()->resize(1280, 800);
  quiremark.show();
  auto started = quiremark.env().bootstrap();
  if (!QTest::qWaitFor([&] { return started.isFinished(); }, 60000)) return 1;
  QTest::qWait(200);

  bool ok = true;
  using Tab = qm::app::AppEnvironment::AppTab;
  for (const char* theme : {"light", "dark"}) {
    quiremark.applyTheme(QString::fromLatin1(theme));
    for (Tab tab : {Tab::scan, Tab::library}) {
      quiremark.env().setSelectedTab(tab);
      ok &= save(quiremark.mainWindow(),
                 out.filePath(QStringLiteral("main-%1-%2.png").arg(theme).arg(static_cast<int>(tab))));
    }
  }
  quiremark.applyTheme(QStringLiteral("light"));
  emit quiremark.env().notifications().openHelpWindow(QString());
  QTest::qWait(200);
  if (quiremark.helpWindow()) {
    quiremark.helpWindow()->resize(960, 680);
    ok &= save(quiremark.helpWindow(), out.filePath(QStringLiteral("help.png")));
  } else {
    ok = false;
  }
  return ok ? 0 : 1;
}
