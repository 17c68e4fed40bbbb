#include "app/BrenvikApp.h"
#include "app/BuildInfo.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationName(QStringLiteral("Quiremark"));
  QCoreApplication::setApplicationVersion(qm::app::buildVersion());
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Quiremark"));
  if (QFontDatabase::families().contains(QStringLiteral("Inter"))) {
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(QApplication::font().pointSizeF());
    QApplication::setFont(font);
  }
  qm::app::BrenvikApp quiremark;
  quiremark.show();
  return app.exec();
}
