#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace qm::app {
class AppEnvironment;
}

namespace qm::settings {

class ActionButton;
class SettingsRow;
class StatusTag;
class ProgressBlock;

// Section 03: the installed catalogue snapshot against the one on offer, and the check,
// import and backfill actions. One action runs at a time: a backfill asked for (by the File
// menu) while another action runs waits for it, and the buttons come back only when the
// last action has ended. After an action its closing status stays until the next starts.
class CatalogueSection : public QWidget {
  Q_OBJECT
 public:
  explicit CatalogueSection(app::AppEnvironment& env, QWidget* parent = nullptr);

  static QString lastImportText(const std::optional<Timestamp>& lastImport);
  // The offered snapshot sorts after the installed one, compared by code points after
  // canonical composition; true when one is offered and none was recorded.
  static bool isNewerSnapshotAvailable(const std::optional<QString>& installed,
                                       const std::optional<QString>& offered);
  // "%.1f MB" of the size in mebibytes, with a point whatever the locale.
  static QString sizeText(std::int64_t bytes);

  // Reads the two metadata keys; failures show as "Never" and "—". `done` runs afterwards.
  void loadMetadata(std::function<void()> done = {});
  void checkForSnapshot();
  void downloadAndImport();
  void runColorTypeBackfill();

  bool isWorking() const { return working_; }
  double progress() const { return progress_; }
  const QString& status() const { return status_; }
  const std::optional<QString>& error() const { return error_; }

 signals:
  // An action has ended and no other waits (the buttons are back).
  void idle();
  // The rows, message, progress block or error changed.
  void changed();

 private:
  void begin(const QString& status);
  void finish(const QString& closingStatus);
  void fail(const QString& text);
  void setProgress(double p);
  void render();

  app::AppEnvironment& env_;
  std::optional<Timestamp> lastImport_;
  std::optional<QString> lastRemoteUpdated_;
  std::optional<QString> liveRemoteUpdated_;
  std::optional<std::int64_t> liveSizeBytes_;
  QString status_;
  bool working_ = false;
  bool backfillWaiting_ = false;
  double progress_ = 0;
  std::optional<QString> error_;

  SettingsRow* lastImportRow_ = nullptr;
  SettingsRow* versionRow_ = nullptr;
  SettingsRow* latestRow_ = nullptr;
  SettingsRow* sizeRow_ = nullptr;
  QWidget* messageRow_ = nullptr;
  StatusTag* message_ = nullptr;
  ProgressBlock* progressBlock_ = nullptr;
  QWidget* closingRow_ = nullptr;
  StatusTag* closing_ = nullptr;
  QWidget* errorRow_ = nullptr;
  StatusTag* errorText_ = nullptr;
  ActionButton* check_ = nullptr;
  ActionButton* import_ = nullptr;
  ActionButton* backfill_ = nullptr;
};

}  // namespace qm::settings
