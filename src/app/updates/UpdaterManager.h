#pragma once

#include <QObject>

#include <memory>

#include "platform/updater/Updater.h"

namespace qm::app {

// Tells the user what a check found. Replaceable so tests need no message boxes.
class UpdatePrompt {
 public:
  virtual ~UpdatePrompt() = default;
  virtual void present(const updater::CheckResult& result) = 0;
};

// Message boxes: up to date, a newer version (offering to open its download page in the
// browser), or why the check failed.
class MessageBoxUpdatePrompt : public UpdatePrompt {
 public:
  void present(const updater::CheckResult& result) override;
};

// The update controller the menu talks to: starts the updater at construction and publishes
// whether a check is possible now. The flag starts false and takes the updater's values as
// they are delivered on this object's event loop, so "Check for Updates…" is off at launch
// until the updater first reports.
class UpdaterManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
 public:
  // The build's feed address, the running version, its own HTTP client and message boxes.
  explicit UpdaterManager(QObject* parent = nullptr);
  UpdaterManager(std::unique_ptr<updater::Updater> updater, std::unique_ptr<UpdatePrompt> prompt,
                 QObject* parent = nullptr);
  ~UpdaterManager() override;

  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  // Asks the updater to check now, on the user's behalf.
  void checkForUpdates();

 signals:
  void canCheckForUpdatesChanged(bool canCheck);

 private:
  void setCanCheckForUpdates(bool value);

  std::unique_ptr<updater::Updater> controller_;
  std::unique_ptr<UpdatePrompt> prompt_;
  bool canCheckForUpdates_ = false;
};

}  // namespace qm::app
