#pragma once

#include "app/MainTabsView.h"
#include "env/AppEnvironment.h"

#include <QStackedWidget>

#include <functional>

class QPushButton;

namespace qm::design {
class ErrorTextView;
}

namespace qm::app {

// The main window's content: a connecting indicator, the start-up error with Retry, the
// first-run onboarding, or the main tabs, following the environment's phase.
class RootView : public QStackedWidget {
  Q_OBJECT
 public:
  using PageFactory = std::function<QWidget*(AppEnvironment&)>;

  // `openHelpWindow` gets the topic the request names ("" for none).
  RootView(AppEnvironment& env, std::function<void(const QString&)> openHelpWindow,
           PageFactory onboarding = {}, MainTabsView::ScreenFactory screens = {}, QWidget* parent = nullptr);

  QWidget* loadingPage() const { return loading_; }
  QWidget* errorPage() const { return error_; }
  design::ErrorTextView* errorText() const { return errorText_; }
  QPushButton* retryButton() const { return retry_; }
  // Built when first needed.
  QWidget* onboardingPage() const { return onboarding_; }
  MainTabsView* tabsView() const { return tabs_; }

 private:
  void showPhase(const AppEnvironment::Phase& phase);

  AppEnvironment& env_;
  PageFactory onboardingFactory_;
  MainTabsView::ScreenFactory screens_;
  QWidget* loading_ = nullptr;
  QWidget* error_ = nullptr;
  design::ErrorTextView* errorText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* onboarding_ = nullptr;
  MainTabsView* tabs_ = nullptr;
};

}  // namespace qm::app
