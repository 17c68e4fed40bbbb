#include "app/BrenvikApp.h"
#include "app/OnboardingView.h"
#include "recognition/ui/ScanView.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::app::BrenvikApp::prepareApplication();
  using qm::app::AppEnvironment;
  qm::app::BrenvikApp::Options options;
  options.onboarding = [](AppEnvironment& env) -> QWidget* { return new qm::app::OnboardingView(env); };
  options.screens = [](AppEnvironment::AppTab tab, AppEnvironment& env) -> QWidget* {
    switch (tab) {
      case AppEnvironment::AppTab::scan:
        return new qm::scan::ScanView(env);
      default:
        return nullptr;
    }
  };
  qm::app::BrenvikApp quiremark(std::move(options));
  quiremark.show();
  return app.exec();
}
