#pragma once

#include "env/Async.h"
#include "settings/PreferenceSections.h"

#include <QWidget>

namespace qm::app {
class AppEnvironment;
}

namespace qm::settings {

class AccountSection;
class CatalogueSection;

// The Settings tab: one scrolling page of four numbered sections (appearance, camera,
// catalogue data, server sync). Each showing loads the catalogue status, then the camera
// list, then the account's profile, in turn; hiding the page drops what is left of that.
// Actions started from the page run on when another tab is chosen.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // Empty: the cameras the platform reports.
    CameraSection::CameraList cameras;
  };

  explicit SettingsView(app::AppEnvironment& env, Options options = {}, QWidget* parent = nullptr);

  AppearanceSection& appearance() const { return *appearance_; }
  CameraSection& camera() const { return *camera_; }
  CatalogueSection& catalogue() const { return *catalogue_; }
  AccountSection& account() const { return *account_; }

 signals:
  // The loads of a showing have all ended.
  void appeared();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void onAppearLoad();

  app::AppEnvironment& env_;
  app::LoadGeneration appearing_;
  AppearanceSection* appearance_ = nullptr;
  CameraSection* camera_ = nullptr;
  CatalogueSection* catalogue_ = nullptr;
  AccountSection* account_ = nullptr;
};

}  // namespace qm::settings
