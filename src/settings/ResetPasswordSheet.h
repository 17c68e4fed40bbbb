#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <optional>

class QLineEdit;

namespace qm::design {
class AccentSpinner;
class EditorialLabel;
}  // namespace qm::design

namespace qm::settings {

class AccountSection;
class ActionButton;

// The window-modal sheet that asks the sync server for a reset code by e-mail and then
// sets a new password with it, which also signs in. It is kept while the page lives, so a
// step still running when the sheet closes finishes and writes its results.
class ResetPasswordSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kCodeSentText = "Code sent. Check your inbox (and spam folder).";
  static constexpr const char* kRefusedText = "The server refused to send a code.";

  ResetPasswordSheet(AccountSection& account, QWidget* parent);

  // Prefills the e-mail from the account's, clears the rest and shows the sheet.
  void open() override;

  void sendResetCode();
  void resetPassword();

  // Characters as the user sees them (grapheme clusters).
  static qsizetype visibleLength(const QString& text);

  bool isWorking() const { return working_; }
  const std::optional<QString>& info() const { return info_; }
  const std::optional<QString>& error() const { return error_; }

 signals:
  void stepFinished();

 private:
  void render();
  // Clears the foot texts and parses the address; nothing when it does not parse (the
  // step has then ended with the error).
  std::optional<QUrl> startStep();
  void endStep(std::optional<QString> error = std::nullopt);

  AccountSection& account_;
  bool working_ = false;
  std::optional<QString> info_;
  std::optional<QString> error_;
  QLineEdit* email_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* newPassword_ = nullptr;
  ActionButton* send_ = nullptr;
  ActionButton* reset_ = nullptr;
  design::AccentSpinner* sendSpinner_ = nullptr;
  design::AccentSpinner* resetSpinner_ = nullptr;
  design::EditorialLabel* infoLabel_ = nullptr;
  design::EditorialLabel* errorLabel_ = nullptr;
};

}  // namespace qm::settings
