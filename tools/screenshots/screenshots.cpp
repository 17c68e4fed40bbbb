// Takes screenshots of the real windows for a person to look at: the main window in the
// light and the dark theme, the help window on two pages, the about box, the start-up error
// with no server answering, and the first-run screen's error with no web service. Usage:
//   quiremark_screenshots OUTPUT_DIR
// The database comes from the usual configuration file; scripts/screenshots points it at a
// throw-away server and seeds a small catalogue.

#include "app/BrenvikApp.h"
#include "app/OnboardingView.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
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

// A second window beside the main one, on a database the configuration does not name.
std::unique_ptr<qm::app::BrenvikApp> windowWith(std::function<void(qm::DatabaseConfig&)> change) {
  qm::app::BrenvikApp::Options options;
  options.environment.loadConfig = [change] {
    qm::DatabaseConfig config = qm::DatabaseConfig::load();
    change(config);
    return config;
  };
  // Nothing answers here, so the first-run download fails at once, as it does offline.
  options.environment.endpoints = qm::http::Endpoints::allAt(QStringLiteral("http://127.0.0.1:1"));
  options.onboarding = [](qm::app::AppEnvironment& env) -> QWidget* {
    return new qm::app::OnboardingView(env);
  };
  auto window = std::make_unique<qm::app::BrenvikApp>(std::move(options));
  window->mainWindow()->resize(1000, 700);
  window->show();
  auto started = window->env().bootstrap();
  if (!QTest::qWaitFor([&] { return started.isFinished(); }, 60000)) std::fprintf(stderr, "start-up hangs\n");
  QTest::qWait(200);
  return window;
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
    emit quiremark.env().notifications().openHelpWindow(QStringLiteral("shortcuts"));
    ok &= save(quiremark.helpWindow(), out.filePath(QStringLiteral("help-shortcuts.png")));
    quiremark.helpWindow()->close();
  } else {
    ok = false;
  }

  quiremark.showAbout();
  if (QMessageBox* about = quiremark.aboutBox()) {
    ok &= save(about, out.filePath(QStringLiteral("about.png")));
    about->close();
  } else {
    ok = false;
  }

  quiremark.applyTheme(QStringLiteral("dark"));
  quiremark.showAbout();
  if (QMessageBox* about = quiremark.aboutBox()) {
    ok &= save(about, out.filePath(QStringLiteral("about-dark.png")));
    about->close();
  }
  quiremark.applyTheme(QStringLiteral("light"));

  // The start-up error as a stopped server gives it.
  auto stopped = windowWith([](qm::DatabaseConfig& c) { c.port = 1; });
  for (const char* theme : {"light", "dark"}) {
    stopped->applyTheme(QString::fromLatin1(theme));
    ok &= save(stopped->mainWindow(), out.filePath(QStringLiteral("startup-error-%1.png").arg(theme)));
  }
  stopped.reset();

  // The first-run screen on an empty catalogue, after its download failed.
  auto firstRun = windowWith([](qm::DatabaseConfig& c) { c.database += QStringLiteral("_first_run"); });
  if (auto* onboarding = qobject_cast<qm::app::OnboardingView*>(firstRun->rootView()->onboardingPage())) {
    QSignalSpy finished(onboarding, &qm::app::OnboardingView::flowFinished);
    onboarding->button()->click();
    ok &= QTest::qWaitFor([&] { return finished.count() > 0; }, 60000);
    for (const char* theme : {"light", "dark"}) {
      firstRun->applyTheme(QString::fromLatin1(theme));
      ok &= save(firstRun->mainWindow(), out.filePath(QStringLiteral("firstrun-error-%1.png").arg(theme)));
    }
  } else {
    std::fprintf(stderr, "the first-run screen did not show\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
