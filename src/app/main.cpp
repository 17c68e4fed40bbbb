/*
 * Creates the QApplication first, then shows BrenvikApp and runs the event loop.
 */
#include "app/BrenvikApp.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qm::app::BrenvikApp::prepareApplication();
  qm::app::BrenvikApp quiremark;
  quiremark.show();
  return app.exec();
}
