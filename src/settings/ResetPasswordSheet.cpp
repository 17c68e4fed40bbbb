/*
 * Runs a password reset in two independent steps, requesting a code and then confirming it with a
 * new password. Both follow the same path: startStep() marks the sheet busy and parses the server
 * address, app::runAsync performs the request with copies of the field texts, and a callback ends
 * in endStep(). The sheet's look is derived from `working_`, `info_`, `error_` and the fields by
 * render(), which must run after any of them changes. A successful confirmation also hands the new
 * session to the account section and closes the sheet before the step itself is over.
 */
#include "settings/ResetPasswordSheet.h"

#include "design/AccentSpinner.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"
#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "platform/http/UrlPolicy.h"
#include "platform/preferences/Preferences.h"
#include "settings/AccountSection.h"
#include "settings/SettingsParts.h"
#include "sync/APIClient.h"
#include "sync/SyncAccount.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace qm::settings {

using design::EditorialColor;
using design::EditorialLabel;
using design::FontWeight;

// fieldRow() appends each row to `column` as it is created, so the order of the statements is the
// order on screen.
ResetPasswordSheet::ResetPasswordSheet(AccountSection& account, QWidget* parent)
    : QDialog(parent), account_(account) {
  setObjectName(QStringLiteral("resetPasswordSheet"));
  setWindowTitle(QStringLiteral("Reset password"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(480);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* paper = new PaperBackground(this);
  outer->addWidget(paper);
  auto* column = new QVBoxLayout(paper);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(18);

  auto* header = new QHBoxLayout;
  header->addWidget(new EditorialLabel(
      QStringLiteral("Reset password"),
      design::editorialFont(22, FontWeight::Heavy, design::FontDesign::Serif), EditorialColor::Ink, paper));
  header->addStretch(1);
  auto* close = new QPushButton(paper);
  close->setObjectName(QStringLiteral("closeSheet"));
  close->setFlat(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setIcon(design::symbolIcon(QStringLiteral("xmark"), EditorialColor::InkSecondary));
  close->setIconSize(QSize(12, 12));
  close->setAccessibleName(QStringLiteral("Close"));
  header->addWidget(close);
  column->addLayout(header);

  auto* explanation = new EditorialLabel(
      QStringLiteral(
          "Enter your email and we'll send a 6-digit code (expires in 15 minutes). Then paste the code "
          "below with your new password."),
      design::editorialFont(12), EditorialColor::InkSecondary, paper);
  explanation->setWordWrap(true);
  column->addWidget(explanation);

  email_ = fieldRow(QStringLiteral("EMAIL"), QStringLiteral("you@example.com"), column, paper);
  email_->setObjectName(QStringLiteral("forgotEmail"));
  auto* sendRow = new QHBoxLayout;
  send_ = new ActionButton(QStringLiteral("paperplane"), QStringLiteral("Send code"), paper);
  send_->setObjectName(QStringLiteral("sendCode"));
  sendSpinner_ = new design::AccentSpinner(12, paper);
  sendRow->addWidget(send_);
  sendRow->addWidget(sendSpinner_);
  sendRow->addStretch(1);
  column->addLayout(sendRow);

  auto* divider =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, paper);
  divider->setFixedHeight(1);
  column->addWidget(divider);

  code_ = fieldRow(QStringLiteral("CODE"), QStringLiteral("123456"), column, paper);
  code_->setObjectName(QStringLiteral("forgotCode"));
  newPassword_ = fieldRow(QStringLiteral("NEW PASSWORD"), QStringLiteral("min 8 characters"), column, paper);
  newPassword_->setObjectName(QStringLiteral("forgotNewPassword"));
  newPassword_->setEchoMode(QLineEdit::Password);
  auto* resetRow = new QHBoxLayout;
  reset_ = new ActionButton(QStringLiteral("lock.rotation"), QStringLiteral("Reset password"), paper);
  reset_->setObjectName(QStringLiteral("resetPassword"));
  resetSpinner_ = new design::AccentSpinner(12, paper);
  resetRow->addWidget(reset_);
  resetRow->addWidget(resetSpinner_);
  resetRow->addStretch(1);
  column->addLayout(resetRow);

  // Both foot labels start empty; render() shows each one only while its optional holds a text.
  infoLabel_ = new EditorialLabel({}, design::editorialFont(11), EditorialColor::InkSecondary, paper);
  infoLabel_->setObjectName(QStringLiteral("forgotInfo"));
  infoLabel_->setWordWrap(true);
  errorLabel_ = new EditorialLabel({}, design::editorialFont(11), EditorialColor::Accent, paper);
  errorLabel_->setObjectName(QStringLiteral("forgotError"));
  errorLabel_->setWordWrap(true);
  column->addWidget(infoLabel_);
  column->addWidget(errorLabel_);

  // reject() hides the dialog without touching `working_` or a request already under way.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, &ResetPasswordSheet::sendResetCode);
  connect(reset_, &QPushButton::clicked, this, &ResetPasswordSheet::resetPassword);
  // Every edit runs render() again, which keeps the enabled state of both buttons in step with the
  // fields.
  for (QLineEdit* field : {email_, code_, newPassword_})
    connect(field, &QLineEdit::textChanged, this, &ResetPasswordSheet::render);
  render();
}

// Steps from one grapheme boundary to the next until the finder returns -1. "e" followed by a
// combining acute accent has size() 2 but counts as 1, and an empty text gives 0.
qsizetype ResetPasswordSheet::visibleLength(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// `working_` is left alone, so a sheet reopened during a running step still shows its spinners and
// keeps its buttons disabled until that step ends.
void ResetPasswordSheet::open() {
  email_->setText(account_.env_.preferences().quiremarkEmail());
  code_->clear();
  newPassword_->clear();
  info_.reset();
  error_.reset();
  // Clearing the fields may already have rendered, but setText() emits nothing when the text is
  // unchanged, and the two optionals were reset after it.
  render();
  QDialog::open();
}

void ResetPasswordSheet::render() {
  send_->setEnabled(!working_ && !email_->text().isEmpty());
  // Five characters in the code field keep the button disabled and six enable it. Longer input is
  // accepted, since pasted blanks count here and are trimmed before sending: "123456 " counts 7
  // and goes out as "123456".
  reset_->setEnabled(!working_ && visibleLength(code_->text()) >= 6 &&
                     visibleLength(newPassword_->text()) >= 8);
  // One flag serves both steps, so both spinners show whichever step is running.
  sendSpinner_->setVisible(working_);
  resetSpinner_->setVisible(working_);
  infoLabel_->setVisible(info_.has_value());
  infoLabel_->setText(info_.value_or(QString()));
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_.value_or(QString()));
}

// Without an argument `error_` keeps its value, which startStep() has already cleared. The signal
// comes last, so a listener finds the sheet idle and its texts final.
void ResetPasswordSheet::endStep(std::optional<QString> error) {
  if (error) error_ = std::move(error);
  working_ = false;
  render();
  emit stepFinished();
}

// A bad address ends the step at once, so stepFinished is emitted before this function returns;
// callers then have nothing left to do but leave.
std::optional<QUrl> ResetPasswordSheet::startStep() {
  working_ = true;
  info_.reset();
  error_.reset();
  const std::optional<QUrl> url =
      http::parseUrl(trimSpacesAndTabs(account_.env_.preferences().quiremarkServerURL()));
  if (!url) {
    endStep(QString::fromLatin1(AccountSection::kBadServerURLText));
    return std::nullopt;
  }
  render();
  return url;
}

void ResetPasswordSheet::sendResetCode() {
  // The method is public, so the disabled button alone would not keep a second step from starting
  // while one runs.
  if (working_) return;
  const std::optional<QUrl> url = startStep();
  if (!url) return;
  // The work captures the trimmed address text by value, so later edits do not alter the request.
  // It holds the HTTP client only by pointer, so the environment must outlive the step.
  app::runAsync(
      this,
      [url = *url, email = trimSpacesAndTabs(email_->text()), http = &account_.env_.http()] {
        return APIClient(url, std::nullopt, *http).requestPasswordReset(email);
      },
      [this](bool ok) {
        // A reply may refuse: only an accepted request means a code is on its way.
        if (ok) info_ = QString::fromLatin1(kCodeSentText);
        endStep(ok ? std::nullopt : std::optional<QString>(QString::fromLatin1(kRefusedText)));
      },
      [this](const app::Failure& f) { endStep(f.text); });
}

void ResetPasswordSheet::resetPassword() {
  if (working_) return;
  const std::optional<QUrl> url = startStep();
  if (!url) return;
  // The password is sent exactly as typed, because blanks may belong to it, while the e-mail and
  // the code are trimmed.
  app::runAsync(
      this,
      [url = *url, email = trimSpacesAndTabs(email_->text()), code = trimSpacesAndTabs(code_->text()),
       password = newPassword_->text(), http = &account_.env_.http(),
       account = &account_.env_.syncAccount()] {
        // The confirmed session passes through keep() within the same work, so the callback below
        // receives the session together with any keychain error.
        return AccountSection::keep(
            *account, APIClient(url, std::nullopt, *http).confirmPasswordReset(email, code, password));
      },
      [this](const AccountSection::KeptSession& out) {
        account_.env_.preferences().setQuiremarkEmail(trimSpacesAndTabs(email_->text()));
        // Clearing the fields triggers render(), but `working_` is still true, so the buttons stay
        // disabled.
        code_->clear();
        newPassword_->clear();
        accept();
        account_.adoptSession(out.session, out.keychainError);
        account_.setStatus(QStringLiteral("Password reset and signed in."));
        // refreshMe() goes last because its callback ends the step. stepFinished therefore means
        // that the account refresh has reported back, not merely that the password was changed.
        account_.refreshMe([this] { endStep(); });
      },
      [this](const app::Failure& f) { endStep(f.text); });
}

}  // namespace qm::settings
