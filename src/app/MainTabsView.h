#pragma once

#include "env/AppEnvironment.h"

#include <QTabWidget>

#include <functional>

namespace qm::app {

// The six screens in a tab view whose selection is the environment's selected tab, so menu
// commands and clicks on the tab bar change the same value.
class MainTabsView : public QTabWidget {
  Q_OBJECT
 public:
  // Builds the screen of a tab; a tab without a screen yet shows an empty page.
  using ScreenFactory = std::function<QWidget*(AppEnvironment::AppTab, AppEnvironment&)>;

  explicit MainTabsView(AppEnvironment& env, ScreenFactory factory = {}, QWidget* parent = nullptr);

  struct TabInfo {
    AppEnvironment::AppTab tab;
    const char* title;
    const char* symbol;
  };
  static const std::array<TabInfo, 6>& tabs();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshIcons();
  AppEnvironment& env_;
};

}  // namespace qm::app
