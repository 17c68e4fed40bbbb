#pragma once

#include "model/AuthSession.h"
#include "sync/SyncReplies.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qm {
class SyncAccount;
}
namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class AccentSpinner;
}

namespace qm::settings {

class ActionButton;
class ResetPasswordSheet;
class SettingsRow;
class StatusTag;

// Section 04: the sign-in form or the signed-in card, the account's status and error
// lines, the sync actions and the developer tools. The session token comes from the
// keychain, whose first read runs on a worker: until it ends the section shows a spinner.
// Every action runs on a worker and goes on whatever tab is shown; its state changes are
// made here, on the GUI thread.
class AccountSection : public QWidget {
  Q_OBJECT
 public:
  enum class AuthMode { signIn, signUp };
  static QString rawValue(AuthMode mode);

  static constexpr const char* kBadServerURLText = "Server URL doesn't parse.";

  // A new session as kept by the sync account: when the keychain refused the token, the
  // session lives for this run only and the refusal's text is shown.
  struct KeptSession {
    AuthSession session;
    std::optional<QString> keychainError;
  };
  // Stores the session through `account`; blocks on the keychain, so call it on a worker.
  static KeptSession keep(SyncAccount& account, AuthSession session);

  explicit AccountSection(app::AppEnvironment& env, QWidget* parent = nullptr);

  // Reads the token once (later calls reuse it) and then shows the form or the card.
  void loadToken(std::function<void()> done = {});
  bool isTokenLoaded() const { return tokenLoaded_; }
  bool isSignedIn() const;

  void signInOrUp();
  // Fetches the profile when a token is stored; failures are dropped. `done` runs after.
  void refreshMe(std::function<void()> done = {});
  void signOut();
  void openForgotPassword();

  void pushToCloud();
  void pullFromCloud();
  void forceFullPush();
  void resetPushCursor();
  void syncLocalCache();
  void pushTestMutation();

  AuthMode authMode() const { return authMode_; }
  void setAuthMode(AuthMode mode);
  bool showsDeveloperOptions() const { return showDeveloperOptions_; }
  void setShowDeveloperOptions(bool show);
  bool isSyncWorking() const { return syncWorking_; }
  const std::optional<QString>& syncStatus() const { return syncStatus_; }
  const std::optional<QString>& syncError() const { return syncError_; }
  const std::optional<MeResponse>& me() const { return me_; }
  ResetPasswordSheet* resetSheet() const { return sheet_; }

 signals:
  // An account or sync action has ended (the working flag is off again).
  void actionFinished();
  // A profile refresh has ended, with a reply or without.
  void meRefreshed();
  // The keychain and the offline cache have forgotten the signed-out account.
  void signOutFinished();
  void changed();

 private:
  friend class ResetPasswordSheet;

  QWidget* buildForm();
  QWidget* buildCard();
  QWidget* developerDisclosure(QWidget* content, QWidget* parent);
  void render();
  void setStatus(std::optional<QString> text);
  // The server address, trimmed of spaces and tabs when asked; nothing when it does not
  // parse (the error line then says so and the action ends).
  std::optional<QUrl> startSyncAction(bool trimAddress);
  void endSyncAction(std::optional<QString> error = std::nullopt);
  void reportPushProgress(std::int64_t succeeded, std::int64_t failed);
  void reportPullProgress(std::int64_t written, std::int64_t failed);
  // Keeps a new session's token; the keychain's refusal, if any, shows in the error line.
  void adoptSession(const AuthSession& session, const std::optional<QString>& keychainError);

  app::AppEnvironment& env_;
  bool tokenLoaded_ = false;
  std::optional<QString> token_;
  bool syncWorking_ = false;
  std::optional<QString> syncStatus_;
  std::optional<QString> syncError_;
  std::optional<MeResponse> me_;
  QString authPassword_;
  AuthMode authMode_ = AuthMode::signIn;
  bool showDeveloperOptions_ = false;

  QStackedWidget* pages_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* form_ = nullptr;
  QWidget* card_ = nullptr;
  QPushButton* signInMode_ = nullptr;
  QPushButton* signUpMode_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* serverURL_ = nullptr;
  ActionButton* mainButton_ = nullptr;
  design::AccentSpinner* formSpinner_ = nullptr;
  QPushButton* forgot_ = nullptr;
  SettingsRow* signedInAs_ = nullptr;
  ActionButton* push_ = nullptr;
  ActionButton* pull_ = nullptr;
  ActionButton* fullPush_ = nullptr;
  ActionButton* resetCursor_ = nullptr;
  ActionButton* cacheSync_ = nullptr;
  ActionButton* testMutation_ = nullptr;
  ActionButton* signOut_ = nullptr;
  design::AccentSpinner* syncSpinner_ = nullptr;
  QList<QPushButton*> disclosures_;
  QList<QWidget*> developerPanels_;
  QWidget* statusRow_ = nullptr;
  StatusTag* statusTag_ = nullptr;
  QWidget* errorRow_ = nullptr;
  StatusTag* errorTag_ = nullptr;
  ResetPasswordSheet* sheet_ = nullptr;
};

}  // namespace qm::settings
