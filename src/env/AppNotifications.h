#pragma once

#include <QObject>

namespace qm::app {

// The application's named notifications, as signals of one object that the environment
// owns: menu commands post them, screens listen.
class AppNotifications : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Exact names the notifications go by.
  static constexpr const char* openDeckImportName = "sg.openDeckImport";
  static constexpr const char* openManualAddCardName = "sg.openManualAddCard";
  static constexpr const char* runMetadataBackfillName = "sg.runMetadataBackfill";
  static constexpr const char* openHelpWindowName = "sg.openHelpWindow";
  static constexpr const char* preferredCameraChangedName = "Seerglass.preferredCameraChanged";

 signals:
  void openDeckImport();
  void openManualAddCard();
  void runMetadataBackfill();
  // `topic` is the help topic's identifier when a command names one, else empty.
  void openHelpWindow(const QString& topic);
  void preferredCameraChanged();
};

}  // namespace qm::app
