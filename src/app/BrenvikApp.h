#pragma once

#include "app/RootView.h"
#include "app/ScreenFactory.h"
#include "app/help/HelpView.h"
#include "app/updates/UpdaterManager.h"
#include "env/AppEnvironment.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <memory>

class QAction;
class QIcon;

namespace qm::app {

// The application object: owns the environment and the update controller, the main window
// with its menus, the single help window, and applies the theme preference.
class BrenvikApp : public QObject {
  Q_OBJECT
 public:
  struct Options {
    AppEnvironment::Options environment;
    std::unique_ptr<UpdaterManager> updater;  // the real one when empty
    // The first-run page and the tabs' screens; tests set them empty to get blank pages.
    RootView::PageFactory onboarding = &BrenvikApp::makeOnboarding;
    MainTabsView::ScreenFactory screens = &makeScreen;
  };

  BrenvikApp();
  explicit BrenvikApp(Options options, QObject* parent = nullptr);
  ~BrenvikApp() override;

  // Names, style and font of the whole application; called once before anything is shown.
  static void prepareApplication();
  static QWidget* makeOnboarding(AppEnvironment& env);

  // Shows the main window; its first showing starts start-up.
  void show();

  AppEnvironment& env() { return *env_; }
  UpdaterManager& updater() { return *updater_; }
  QMainWindow* mainWindow() const { return window_; }
  RootView* rootView() const { return root_; }
  // The help window, or null while it has never been opened.
  HelpView* helpWindow() const { return help_; }
  // Opens the help window or brings it to the front; a topic's raw value turns it to that page.
  void openHelpWindow(const QString& topic = {});
  // The about box while it is open.
  QMessageBox* aboutBox() const { return about_ && about_->isVisible() ? about_.data() : nullptr; }
  void showAbout();

  // The program's icon, for windows and the about box.
  static QIcon icon();
  // "A desktop scanner and library for Magic: The Gathering."
  static QString description();

  // The "themePreference" user default: "system", "light" or "dark".
  // The settings screen writes it through the preferences, which announce the change.
  QString themePreference() const;
  void applyTheme(const QString& raw);

  // The issue tracker's address, a setting ("issueTrackerURL").
  QString issueTrackerAddress() const;
  // The menu command with this title, its mnemonic marker aside ("Import Deck…" finds
  // "&Import Deck…").
  QAction* action(const QString& title) const;

 private:
  void buildMenus();
  void restoreGeometry();
  void saveGeometry() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<AppEnvironment> env_;
  std::unique_ptr<UpdaterManager> updater_;
  QPointer<QMainWindow> window_;
  RootView* root_ = nullptr;
  QPointer<HelpView> help_;
  QPointer<QMessageBox> about_;
  QPalette desktopPalette_;
  bool started_ = false;
};

}  // namespace qm::app
