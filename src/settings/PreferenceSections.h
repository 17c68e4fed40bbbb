#pragma once

#include "recognition/CameraBackend.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace qm {
class Preferences;
}

namespace qm::design {
class EditorialLabel;
}

namespace qm::settings {

// Section 01: the theme picker ("System", "Light", "Dark") over the "themePreference"
// preference, and its caption. Follows changes of the preference made anywhere.
class AppearanceSection : public QWidget {
  Q_OBJECT
 public:
  explicit AppearanceSection(Preferences& preferences, QWidget* parent = nullptr);

  // The checked raw value, or empty when the stored text names none of the three.
  QString checkedTheme() const;

 private:
  void syncFromPreference();

  Preferences& preferences_;
  QButtonGroup* group_ = nullptr;
};

// Section 02: the camera picker, its refresh button, the empty-list text and the slinger
// switch. The picker's choice is stored at once and announced through `announce`.
class CameraSection : public QWidget {
  Q_OBJECT
 public:
  using CameraList = std::function<std::vector<CameraDevice>()>;

  static constexpr const char* kAutoText = "Auto (Continuity \u2192 USB \u2192 built-in)";

  CameraSection(Preferences& preferences, CameraList cameras, std::function<void()> announce,
                QWidget* parent = nullptr);

  // Takes a fresh camera list; the current choice stays.
  void refreshCameraList();
  const std::vector<CameraDevice>& cameras() const { return cameras_; }
  const std::optional<QString>& pickedCameraID() const { return picked_; }

 private:
  void rebuildPicker();
  void choose(int index);

  Preferences& preferences_;
  CameraList list_;
  std::function<void()> announce_;
  std::vector<CameraDevice> cameras_;
  // The page's own choice, read from the preference once when the page is made.
  std::optional<QString> picked_;
  QComboBox* picker_ = nullptr;
  design::EditorialLabel* emptyText_ = nullptr;
  QCheckBox* slinger_ = nullptr;
};

}  // namespace qm::settings
