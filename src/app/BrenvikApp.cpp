#include "app/BrenvikApp.h"

#include "app/BuildInfo.h"
#include "app/OnboardingView.h"
#include "app/help/HelpView.h"
#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "platform/logging/QuietLogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStyleFactory>
#include <QUrl>

namespace qm::app {

namespace {

constexpr const char* kThemeKey = "themePreference";
constexpr const char* kIssueTrackerKey = "issueTrackerURL";
constexpr const char* kDefaultIssueTracker = "https://quiremark.app/issues";

}  // namespace

BrenvikApp::BrenvikApp() : BrenvikApp(Options{}) {}

BrenvikApp::BrenvikApp(Options options, QObject* parent)
    : QObject(parent),
      env_(std::make_unique<AppEnvironment>(std::move(options.environment))),
      updater_(options.updater ? std::move(options.updater) : std::make_unique<UpdaterManager>()),
      desktopPalette_(QGuiApplication::palette()) {
  window_ = new QMainWindow;
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setWindowTitle(QStringLiteral("Quiremark"));
  window_->setMinimumSize(1000, 700);
  root_ = new RootView(
      *env_, [this] { openHelpWindow(); }, std::move(options.onboarding), std::move(options.screens),
      window_);
  window_->setCentralWidget(root_);
  buildMenus();
  connect(&env_->notifications(), &AppNotifications::themePreferenceChanged, this, &BrenvikApp::applyTheme);
}

BrenvikApp::~BrenvikApp() {
  delete help_.data();
  delete window_.data();
}

void BrenvikApp::prepareApplication() {
  logging::quietByDefault();
  QCoreApplication::setOrganizationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationVersion(buildVersion());
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quiremark"));
  // One style everywhere, so the Editorial palette looks the same on every desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(design::editorialFont(13));
}

QWidget* BrenvikApp::makeOnboarding(AppEnvironment& env) { return new OnboardingView(env); }

void BrenvikApp::show() {
  applyTheme(themePreference());
  window_->show();
  if (!started_) {
    started_ = true;
    env_->bootstrap();
  }
}

QString BrenvikApp::themePreference() {
  return QSettings().value(kThemeKey, QStringLiteral("system")).toString();
}

void BrenvikApp::applyTheme(const QString& raw) {
  design::Appearance appearance;
  if (raw == QLatin1String("light")) {
    appearance = design::Appearance::Light;
  } else if (raw == QLatin1String("dark")) {
    appearance = design::Appearance::Dark;
  } else {
    // "system" and anything else follow the desktop's own palette.
    appearance = design::appearanceOf(desktopPalette_);
  }
  QApplication::setPalette(design::editorialPalette(appearance));
}

QString BrenvikApp::issueTrackerAddress() {
  return QSettings().value(kIssueTrackerKey, QString::fromLatin1(kDefaultIssueTracker)).toString();
}

void BrenvikApp::openHelpWindow() {
  if (!help_) {
    help_ = new HelpView(HelpTopic::gettingStarted);
    help_->setAttribute(Qt::WA_DeleteOnClose, false);
    help_->setWindowTitle(QStringLiteral("Quiremark Help"));
    help_->setObjectName(QStringLiteral("help"));
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

QAction* BrenvikApp::action(const QString& title) const {
  for (QAction* a : window_->findChildren<QAction*>())
    if (a->text() == title) return a;
  return nullptr;
}

void BrenvikApp::buildMenus() {
  QMenuBar* bar = window_->menuBar();
  using Tab = AppEnvironment::AppTab;
  auto tabAction = [this](QMenu* menu, const char* title, const char* keys, Tab tab) {
    QAction* a = menu->addAction(QString::fromUtf8(title));
    a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    connect(a, &QAction::triggered, this, [this, tab] { env_->setSelectedTab(tab); });
  };

  QMenu* appMenu = bar->addMenu(QStringLiteral("Quiremark"));
  connect(appMenu->addAction(QStringLiteral("About Quiremark")), &QAction::triggered, this,
          &BrenvikApp::showAbout);
  QAction* check = appMenu->addAction(QStringLiteral("Check for Updates…"));
  check->setEnabled(updater_->canCheckForUpdates());
  connect(updater_.get(), &UpdaterManager::canCheckForUpdatesChanged, check, &QAction::setEnabled);
  connect(check, &QAction::triggered, updater_.get(), &UpdaterManager::checkForUpdates);
  appMenu->addSeparator();
  QAction* quit = appMenu->addAction(QStringLiteral("Quit Quiremark"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, qApp, &QApplication::quit);

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  QAction* importDeck = file->addAction(QStringLiteral("Import Deck…"));
  importDeck->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
  connect(importDeck, &QAction::triggered, this, [this] {
    env_->setSelectedTab(Tab::decks);
    emit env_->notifications().openDeckImport();
  });
  QAction* addCard = file->addAction(QStringLiteral("Add Card Manually…"));
  addCard->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
  connect(addCard, &QAction::triggered, this, [this] {
    env_->setSelectedTab(Tab::library);
    emit env_->notifications().openManualAddCard();
  });
  file->addSeparator();
  connect(file->addAction(QStringLiteral("Backfill Colors & Types")), &QAction::triggered, this,
          [this] { emit env_->notifications().runMetadataBackfill(); });

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  tabAction(view, "Scan", "Ctrl+1", Tab::scan);
  tabAction(view, "Library", "Ctrl+2", Tab::library);
  tabAction(view, "Locations", "Ctrl+3", Tab::locations);
  tabAction(view, "Decks", "Ctrl+4", Tab::decks);
  tabAction(view, "Stats", "Ctrl+5", Tab::stats);
  view->addSeparator();
  tabAction(view, "Settings", "Ctrl+,", Tab::settings);

  QMenu* help = bar->addMenu(QStringLiteral("Help"));
  QAction* helpAction = help->addAction(QStringLiteral("Quiremark Help"));
  helpAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+?")));
  connect(helpAction, &QAction::triggered, this,
          [this] { emit env_->notifications().openHelpWindow(QString()); });
  connect(help->addAction(QStringLiteral("Keyboard Shortcuts")), &QAction::triggered, this,
          [this] { emit env_->notifications().openHelpWindow(QStringLiteral("shortcuts")); });
  help->addSeparator();
  connect(help->addAction(QStringLiteral("Report an Issue…")), &QAction::triggered, this, [] {
    const QUrl url(issueTrackerAddress(), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) QDesktopServices::openUrl(url);
  });
}

void BrenvikApp::showAbout() {
  const QString version = buildVersion().isEmpty() ? QStringLiteral("—") : buildVersion();
  const QString build = QCoreApplication::applicationVersion().isEmpty()
                            ? QStringLiteral("—")
                            : QCoreApplication::applicationVersion();
  QMessageBox::about(window_, QStringLiteral("About Quiremark"),
                     QStringLiteral("Quiremark\n\nVersion %1\nBuild %2").arg(version, build));
}

}  // namespace qm::app
