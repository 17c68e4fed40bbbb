/*
 * Builds the main window around a RootView, gives it menus, saved geometry and a theme, and opens
 * the Help and About windows beside it. prepareApplication sets the process-wide names, style and
 * font; the constructor then assembles the window without showing it, and show() applies the theme
 * and starts the environment the first time. Menu actions reach the screens through the shared
 * AppEnvironment, by selecting a tab or emitting a notification. A changed theme preference comes
 * back as a signal to applyTheme.
 */
#include "app/BrenvikApp.h"

#include "app/BuildInfo.h"
#include "app/OnboardingView.h"
#include "app/help/HelpView.h"
#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "platform/logging/QuietLogs.h"
#include "platform/preferences/Preferences.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QUrl>

#include <mutex>

// Resources of a static library are registered by hand before their first use.
static void initDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace qm::app {

namespace {

// A menu title as shown: "&&" is a literal "&", a lone "&" marks the mnemonic.
QString withoutMnemonic(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // Stepping over the second "&" keeps it from being read as a mnemonic mark: "Colors &&
      // Types" becomes "Colors & Types", while "S&tats" becomes "Stats".
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        shown += u'&';
        ++i;
      }
      continue;
    }
    shown += text[i];
  }
  return shown;
}

}  // namespace

BrenvikApp::BrenvikApp() : BrenvikApp(Options{}) {}

// The desktop's palette is copied here, before applyTheme replaces the application's. Read later,
// it would hold the app's own colours and the "system" theme could no longer follow the desktop.
BrenvikApp::BrenvikApp(Options options, QObject* parent)
    : QObject(parent),
      env_(std::make_unique<AppEnvironment>(std::move(options.environment))),
      updater_(options.updater ? std::move(options.updater) : std::make_unique<UpdaterManager>()),
      desktopPalette_(QGuiApplication::palette()) {
  window_ = new QMainWindow;
  // Closing only hides the window; the destructor deletes it, so show() can bring it back.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setWindowTitle(QStringLiteral("Quiremark"));
  window_->setMinimumSize(1000, 700);
  window_->setWindowIcon(icon());
  root_ = new RootView(
      *env_, [this](const QString& topic) { openHelpWindow(topic); }, std::move(options.onboarding),
      std::move(options.screens), window_);
  window_->setCentralWidget(root_);
  buildMenus();
  restoreGeometry();
  window_->installEventFilter(this);
  // Together with the close event caught by the filter, this keeps the geometry when the
  // application quits without the window being closed first.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &BrenvikApp::saveGeometry);
  connect(&env_->preferences(), &Preferences::themePreferenceChanged, this, &BrenvikApp::applyTheme);
}

// Neither window has a parent to delete it. Both must go in this body, before the members are
// destroyed, because RootView works on the environment that env_ owns.
BrenvikApp::~BrenvikApp() {
  delete help_.data();
  delete window_.data();
}

// Call this once the QApplication exists: icon() paints pixmaps, which Qt allows only then.
void BrenvikApp::prepareApplication() {
  logging::quietByDefault();
  QCoreApplication::setOrganizationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationVersion(buildVersion());
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quiremark"));
  // One style everywhere, so the Editorial palette looks the same on every desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(design::editorialFont(13));
  QGuiApplication::setWindowIcon(icon());
  // Ties the windows to the installed quiremark.desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("quiremark"));
}

QIcon BrenvikApp::icon() {
  static std::once_flag once;
  // The SVG is compiled into a static library, so its resource must be registered before the
  // renderer opens it. The flag lets icon() be called repeatedly and still register once.
  std::call_once(once, initDesktopResources);
  QSvgRenderer renderer(QStringLiteral(":/quiremark/quiremark.svg"));
  QIcon icon;
  // Each size is drawn from the SVG on its own, so small icons are not scaled down from a large
  // bitmap.
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels, and the SVG need not cover them all.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QString BrenvikApp::description() {
  return QStringLiteral("A desktop scanner and library for Magic: The Gathering.");
}

void BrenvikApp::restoreGeometry() {
  const QByteArray saved = env_->preferences().mainWindowGeometry();
  // The default size serves both when nothing is saved and when Qt refuses the saved bytes.
  if (saved.isEmpty() || !window_->restoreGeometry(saved)) window_->resize(1280, 820);
}

void BrenvikApp::saveGeometry() const {
  if (window_) env_->preferences().setMainWindowGeometry(window_->saveGeometry());
}

bool BrenvikApp::eventFilter(QObject* watched, QEvent* event) {
  // The type first: while the window is being destroyed, window_ must not be read as one.
  if (event->type() == QEvent::Close && watched == window_) saveGeometry();
  // The close is only observed: the base filter returns false, so the event goes on to the window.
  return QObject::eventFilter(watched, event);
}

QWidget* BrenvikApp::makeOnboarding(AppEnvironment& env) { return new OnboardingView(env); }

void BrenvikApp::show() {
  // The theme goes on before the window appears, so it is not first painted in other colours.
  // Later calls to show() apply it again but do not repeat the bootstrap.
  applyTheme(themePreference());
  window_->show();
  if (!started_) {
    started_ = true;
    env_->bootstrap();
  }
}

QString BrenvikApp::themePreference() const { return env_->preferences().themePreference(); }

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
  // This comes before the loop, because the widgets reset or polished there resolve their colours
  // against the application palette.
  QApplication::setPalette(design::editorialPalette(appearance));
  // A widget a style sheet reaches keeps the palette the sheet was applied against, and so does
  // everything inside it. One no sheet styles (it only sits above a styled child) takes the new
  // palette afresh; one a sheet styles is polished again so the sheet applies to the new palette.
  const auto styledBySheet = [](const QWidget* widget) {
    // The search climbs through the parents because a sheet set on an ancestor also styles its
    // descendants; a sheet on the application counts for every widget.
    for (; widget; widget = widget->parentWidget())
      if (!widget->styleSheet().isEmpty()) return true;
    return !qApp->styleSheet().isEmpty();
  };
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->testAttribute(Qt::WA_StyleSheet) || widget->isWindow()) continue;
    if (!styledBySheet(widget)) {
      // A default-constructed palette sets no colour of its own, so the widget inherits from its
      // parent and the application again.
      widget->setPalette(QPalette());
    } else {
      // Unpolishing first drops what the style set up for the old palette; polishing then works
      // the sheet out anew.
      widget->style()->unpolish(widget);
      widget->style()->polish(widget);
    }
  }
}

QString BrenvikApp::issueTrackerAddress() const { return env_->preferences().issueTrackerURL(); }

void BrenvikApp::openHelpWindow(const QString& topic) {
  // The window is built on first use and kept after closing, so later calls reuse it.
  if (!help_) {
    help_ = new HelpView(HelpTopic::gettingStarted);
    help_->setAttribute(Qt::WA_DeleteOnClose, false);
    help_->setWindowTitle(QStringLiteral("Quiremark Help"));
    help_->setObjectName(QStringLiteral("help"));
    help_->setWindowIcon(icon());
  }
  // A text that names no topic leaves the window on the page it already has.
  if (const auto t = helpTopicFromRawValue(topic)) help_->setTopic(*t);
  help_->present();
}

// Finds a menu action by its title as shown, without the mnemonic mark but with any ellipsis:
// "Import Deck…" matches, "Import Deck" does not. The first match wins, the action stays owned by
// its menu, and null means there is none.
QAction* BrenvikApp::action(const QString& title) const {
  for (QAction* a : window_->findChildren<QAction*>())
    if (withoutMnemonic(a->text()) == title) return a;
  return nullptr;
}

void BrenvikApp::buildMenus() {
  QMenuBar* bar = window_->menuBar();
  using Tab = AppEnvironment::AppTab;
  auto tabAction = [this](QMenu* menu, const char* title, const char* keys, Tab tab) {
    QAction* a = menu->addAction(QString::fromUtf8(title));
    a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    // The tab is captured by value, since the handler outlives this call.
    connect(a, &QAction::triggered, this, [this, tab] { env_->setSelectedTab(tab); });
  };

  // The desktop's layout: Quit closes File, About ends Help; "&" marks each mnemonic.
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  QAction* importDeck = file->addAction(QStringLiteral("&Import Deck…"));
  importDeck->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
  connect(importDeck, &QAction::triggered, this, [this] {
    // The tab is selected before the signal goes out, so the request to open the import comes with
    // the Decks screen already chosen.
    env_->setSelectedTab(Tab::decks);
    emit env_->notifications().openDeckImport();
  });
  QAction* addCard = file->addAction(QStringLiteral("&Add Card Manually…"));
  addCard->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
  connect(addCard, &QAction::triggered, this, [this] {
    env_->setSelectedTab(Tab::library);
    emit env_->notifications().openManualAddCard();
  });
  file->addSeparator();
  connect(file->addAction(QStringLiteral("&Backfill Colors && Types")), &QAction::triggered, this,
          [this] { emit env_->notifications().runMetadataBackfill(); });
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Quit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // the desktop's, whatever the platform theme says
  // The default context would limit the shortcut to the main window; this one also works while the
  // Help window is active.
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, qApp, &QApplication::quit);

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  tabAction(view, "&Scan", "Ctrl+1", Tab::scan);
  tabAction(view, "&Library", "Ctrl+2", Tab::library);
  tabAction(view, "L&ocations", "Ctrl+3", Tab::locations);
  tabAction(view, "&Decks", "Ctrl+4", Tab::decks);
  tabAction(view, "S&tats", "Ctrl+5", Tab::stats);
  view->addSeparator();
  tabAction(view, "S&ettings", "Ctrl+,", Tab::settings);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  QAction* helpAction = help->addAction(QStringLiteral("Quiremark &Help"));
  helpAction->setShortcuts(
      {QKeySequence(QStringLiteral("Ctrl+?")), QKeySequence(QKeySequence::HelpContents)});
  helpAction->setShortcutContext(Qt::ApplicationShortcut);
  connect(helpAction, &QAction::triggered, this,
          [this] { emit env_->notifications().openHelpWindow(QString()); });
  connect(help->addAction(QStringLiteral("&Keyboard Shortcuts")), &QAction::triggered, this,
          [this] { emit env_->notifications().openHelpWindow(QStringLiteral("shortcuts")); });
  help->addSeparator();
  connect(help->addAction(QStringLiteral("&Report an Issue…")), &QAction::triggered, this, [this] {
    const QUrl url(issueTrackerAddress(), QUrl::StrictMode);
    // QUrl counts a relative address such as "tracker/issues" as valid, so the scheme is tested as
    // well. An address that fails either test makes the menu entry do nothing.
    if (url.isValid() && !url.scheme().isEmpty()) QDesktopServices::openUrl(url);
  });
  help->addSeparator();
  QAction* check = help->addAction(QStringLiteral("Check for &Updates…"));
  // The signal below reports only changes, so the starting state has to be read once here.
  check->setEnabled(updater_->canCheckForUpdates());
  connect(updater_.get(), &UpdaterManager::canCheckForUpdatesChanged, check, &QAction::setEnabled);
  connect(check, &QAction::triggered, updater_.get(), &UpdaterManager::checkForUpdates);
  connect(help->addAction(QStringLiteral("&About Quiremark")), &QAction::triggered, this,
          &BrenvikApp::showAbout);

  // F10 opens the first menu, as across the desktop; Alt with a marked letter opens its menu.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window_);
  connect(menuKey, &QShortcut::activated, bar, [bar] {
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().constFirst());
  });
}

void BrenvikApp::showAbout() {
  if (about_ && about_->isVisible()) {  // a closed one only waits to be deleted
    about_->raise();
    about_->activateWindow();
    return;
  }
  const QString version = buildVersion().isEmpty() ? QStringLiteral("—") : buildVersion();
  const QString build = QCoreApplication::applicationVersion().isEmpty()
                            ? QStringLiteral("—")
                            : QCoreApplication::applicationVersion();
  auto* box = new QMessageBox(window_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("About Quiremark"));
  box->setIconPixmap(icon().pixmap(QSize(96, 96)));
  box->setTextFormat(Qt::PlainText);
  box->setText(QStringLiteral("Quiremark"));
  // Passing all three texts to one arg() call fills the markers in a single pass, so a "%1" inside
  // a version text would not be replaced in turn.
  box->setInformativeText(QStringLiteral("%1\n\nVersion %2\nBuild %3").arg(description(), version, build));
  box->setStandardButtons(QMessageBox::Ok);
  box->setWindowModality(Qt::WindowModal);
  // Stored so that a second request raises this box instead of opening another. open() returns at
  // once, and the box deletes itself when closed.
  about_ = box;
  box->open();
}

}  // namespace qm::app
