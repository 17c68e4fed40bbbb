// Takes screenshots of the real windows for a person to look at: the main window in the
// light and the dark theme, the help window on two pages, the about box, the start-up error
// with no server answering, and the first-run screen's error with no web service. Usage:
//   quiremark_screenshots OUTPUT_DIR
// The database comes from the usual configuration file; scripts/screenshots points it at a
// throw-away server and seeds a small catalogue.

#include "app/BrenvikApp.h"
#include "app/OnboardingView.h"
#include "design/EditorialPalette.h"
#include "stats/SpiderChart.h"
#include "stats/StatsNames.h"
#include "stats/StatsView.h"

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

// Puts the window in front, waits with the event loop running so pending repaints and animations
// advance, then writes what grab() renders. grab() has the widget paint itself into a pixmap
// instead of copying the screen, so a window lying on top does not end up in the picture. The
// image format follows the suffix of the path. The result is false when the file cannot be
// written, and callers fold it into the exit status.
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
  // The change is captured by value because this function object is stored in the options and may
  // run after the caller's argument is gone. It starts from the user's own configuration on each
  // call, so only the fields that the change touches differ.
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
  // Running out of time is only reported here: the window is still returned and photographed in
  // whatever state it reached. main is stricter with its first window and ends the run.
  if (!QTest::qWaitFor([&] { return started.isFinished(); }, 60000)) std::fprintf(stderr, "start-up hangs\n");
  QTest::qWait(200);
  return window;
}

// A statistics source with fixed answers, or one that fails every read like a server that
// cannot be reached.
class FixedStatsSource : public qm::stats::StatsSource {
 public:
  // An empty failure text means that every read answers from the given data. With any other text
  // the data is never seen, so a default StatsState is enough.
  explicit FixedStatsSource(qm::stats::StatsState data, QString failure = {})
      : data_(std::move(data)), failure_(std::move(failure)) {}
  qm::CardStore::LibrarySummary librarySummary() override { return check(data_.summary); }
  std::vector<qm::CardStore::Bucket> byRarity() override { return check(data_.byRarity); }
  std::vector<qm::CardStore::Bucket> bySet(std::int64_t) override { return check(data_.bySet); }
  std::vector<qm::CardStore::Bucket> byLocation() override { return check(data_.byLocation); }
  std::vector<qm::CardStore::Bucket> byColor() override { return check(data_.byColor); }
  std::vector<qm::CardStore::Bucket> byType() override { return check(data_.byType); }
  bool colorsNeedReimport() override { return check(data_.colorsNeedReimport); }
  bool typesNeedReimport() override { return check(data_.typesNeedReimport); }
  std::vector<qm::CardRow> topValuable(std::int64_t) override { return check(data_.topValuable); }

 private:
  // The one gate that all reads pass through. It throws before handing back the value, so a read
  // added to this class must go through it too, or the error picture would mix real answers with
  // failures.
  template <typename T>
  T check(T value) {
    if (!failure_.isEmpty()) throw std::runtime_error(failure_.toStdString());
    return value;
  }
  qm::stats::StatsState data_;
  QString failure_;
};

// Both conditions have to hold in the same check, since a view that has its data may still be
// playing its entrance. Gives false after 20 seconds. The rolling figures are not covered, which
// is why callers wait a further 1100 ms.
bool settled(qm::stats::StatsView* view) {
  return QTest::qWaitFor([&] { return !view->isLoading() && !view->isEntranceRunning(); }, 20000);
}

// Uses a view of its own, not the main window's, so the source can be swapped freely. The view
// picks up the theme applied before the call and is destroyed on return. If it does not settle, no
// file is written and the result is false.
bool saveStats(const std::shared_ptr<qm::stats::StatsSource>& source, const QString& path) {
  qm::stats::StatsView view(source, nullptr);
  view.resize(1280, 800);
  view.show();
  if (!settled(&view)) return false;
  QTest::qWait(1100);  // the figures' roll
  return save(&view, path);
}

// axisCount must lie between 0 and 7, the length of the two tables below, which are read in step:
// 2 gives W with 12 and U with 30. With 0 the loop adds nothing and the chart is drawn without
// axes.
bool saveChart(int axisCount, const QString& path) {
  using qm::stats::SpiderChart;
  static const char* keys[] = {"W", "U", "B", "R", "G", "M", "C"};
  static const double values[] = {12, 30, 8, 22, 17, 5, 9};
  std::vector<SpiderChart::Axis> axes;
  for (int i = 0; i < axisCount; ++i) {
    const QString key = QString::fromLatin1(keys[i]);
    // The third field is left empty for M alone, while the other axes carry their own key there. M
    // is the sixth entry, so among the counts main asks for only 7 includes it.
    axes.push_back({key, qm::stats::axisLabel(key), key == "M" ? std::nullopt : std::optional(key), values[i],
                    qm::stats::bucketColor(key)});
  }
  QWidget frame;
  frame.setAutoFillBackground(true);
  QPalette p = frame.palette();
  p.setColor(QPalette::Window, qm::design::editorialColor(qm::design::EditorialColor::Paper, &frame));
  frame.setPalette(p);
  frame.resize(300, 300);
  // The frame is the parent and deletes the chart when it goes out of scope. At 260 pixels inside
  // 300, the chart keeps a margin of 20 on each side.
  auto* chart = new SpiderChart(nullptr, &frame);
  chart->setGeometry(20, 20, 260, 260);
  chart->setAxes(std::move(axes));
  frame.show();
  // The comparison is exact, so it relies on the drawing animation ending on precisely 1.0.
  // Otherwise the wait runs its full 5 seconds and no picture is written.
  if (!QTest::qWaitFor([&] { return chart->drawProgress() == 1.0; }, 5000)) return false;
  return save(&frame, path);
}

// The breakdowns agree with the summary and should be changed together: the rarities give 250 + 90
// = 340 cards and 40 + 372.5 = 412.5 in value, the types 200 + 140 and 300 + 112.5. All cards sit
// in the single colour bucket C, and the reimport flag for colours is set, to bring up the hint.
qm::stats::StatsState colourlessLibrary() {
  qm::stats::StatsState s;
  s.summary = {340, 120, 118, 412.5};
  s.byColor = {{"C", std::nullopt, 340, 412.5}};
  s.byRarity = {{"common", std::nullopt, 250, 40}, {"rare", std::nullopt, 90, 372.5}};
  s.byType = {{"Creature", std::nullopt, 200, 300}, {"Land", std::nullopt, 140, 112.5}};
  s.colorsNeedReimport = true;
  s.byLocation = {{"Unassigned", std::nullopt, 340, 412.5}};
  s.bySet = {{"KHM", QStringLiteral("Kaldheim"), 340, 412.5}};
  return s;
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
  // Creates missing parent folders as well, which saving a pixmap does not do.
  QDir().mkpath(out.path());

  qm::app::BrenvikApp quiremark;
  quiremark.mainWindow()->resize(1280, 800);
  quiremark.show();
  auto started = quiremark.env().bootstrap();
  if (!QTest::qWaitFor([&] { return started.isFinished(); }, 60000)) return 1;
  QTest::qWait(200);

  // Results are gathered with &=, which does not short-circuit: after one failed picture the rest
  // are still taken, and the run ends with status 1.
  bool ok = true;
  using Tab = qm::app::AppEnvironment::AppTab;
  for (const char* theme : {"light", "dark"}) {
    quiremark.applyTheme(QString::fromLatin1(theme));
    for (Tab tab : {Tab::scan, Tab::library}) {
      quiremark.env().setSelectedTab(tab);
      // The tab appears in the file name as its enum value, so reordering AppTab renames these
      // pictures.
      ok &= save(quiremark.mainWindow(),
                 out.filePath(QStringLiteral("main-%1-%2.png").arg(theme).arg(static_cast<int>(tab))));
    }
  }
  for (const char* theme : {"light", "dark"}) {
    quiremark.applyTheme(QString::fromLatin1(theme));
    quiremark.env().setSelectedTab(Tab::stats);
    // The tab is selected first, then the view is looked up; the null test must come before
    // settled, which dereferences the pointer.
    if (auto* stats = quiremark.mainWindow()->findChild<qm::stats::StatsView*>(); stats && settled(stats)) {
      QTest::qWait(1100);  // the figures' roll
      // Tall enough for the whole page; grab() renders beyond the screen.
      quiremark.mainWindow()->resize(1280, 2300);
      QTest::qWait(200);
      ok &= save(quiremark.mainWindow(), out.filePath(QStringLiteral("stats-%1.png").arg(theme)));
      // Back to the normal height, so the next theme's pass and the later pictures do not inherit
      // the tall window.
      quiremark.mainWindow()->resize(1280, 800);
    } else {
      ok = false;
    }
    ok &= saveStats(std::make_shared<FixedStatsSource>(colourlessLibrary()),
                    out.filePath(QStringLiteral("stats-color-hint-%1.png").arg(theme)));
    ok &= saveStats(
        std::make_shared<FixedStatsSource>(
            qm::stats::StatsState{},
            QStringLiteral("connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n"
                           "\tIs the server running on that host and accepting TCP/IP connections?")),
        out.filePath(QStringLiteral("stats-error-%1.png").arg(theme)));
    // Fewer than three points enclose no area, so 0, 1 and 2 show how the chart copes without a
    // real polygon; 7 uses the full tables.
    for (int n : {0, 1, 2, 7})
      ok &= saveChart(n, out.filePath(QStringLiteral("stats-chart-%1-axes-%2.png").arg(n).arg(theme)));
  }
  quiremark.applyTheme(QStringLiteral("light"));
  emit quiremark.env().notifications().openHelpWindow(QString());
  QTest::qWait(200);
  if (quiremark.helpWindow()) {
    quiremark.helpWindow()->resize(960, 680);
    ok &= save(quiremark.helpWindow(), out.filePath(QStringLiteral("help.png")));
    // Sent to the window that is already open, to move it to another page. The wait inside save
    // gives the page time to appear.
    emit quiremark.env().notifications().openHelpWindow(QStringLiteral("shortcuts"));
    ok &= save(quiremark.helpWindow(), out.filePath(QStringLiteral("help-shortcuts.png")));
    quiremark.helpWindow()->close();
  } else {
    ok = false;
  }

  quiremark.showAbout();
  // This depends on showAbout returning while the box is still open; a blocking exec() there would
  // hold main until someone closed it.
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
  // Destroys this window before the next one is built, so the two do not overlap in time.
  stopped.reset();

  // The first-run screen on an empty catalogue, after its download failed.
  auto firstRun = windowWith([](qm::DatabaseConfig& c) { c.database += QStringLiteral("_first_run"); });
  if (auto* onboarding = qobject_cast<qm::app::OnboardingView*>(firstRun->rootView()->onboardingPage())) {
    // The spy has to be attached before the click, as it records only signals emitted after its
    // creation and the flow could finish while click() is still running.
    QSignalSpy finished(onboarding, &qm::app::OnboardingView::flowFinished);
    onboarding->button()->click();
    // The picture is wanted after the flow has ended, whatever its outcome; a timeout marks the
    // run as failed, but the pictures are taken all the same.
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
