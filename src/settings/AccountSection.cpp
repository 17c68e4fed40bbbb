/*
 * Shows the account part of the settings: a spinner until the stored token has been read, then the
 * sign-in form or the signed-in card. Handlers change a few fields and preferences, then call
 * render(), which sets pages, buttons and message rows from that state. Network and keychain work
 * goes through app::runAsync: the worker lambdas take copies and environment pointers instead of
 * the widget, and the callbacks write the result into the fields. Signing in runs from
 * signInOrUp() through keep(), adoptSession() and refreshMe(), and the sync action ends after that
 * last step. Until loadToken() or adoptSession() has set tokenLoaded_, the spinner page stays.
 */
#include "settings/AccountSection.h"

#include "design/AccentSpinner.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"
#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "platform/http/UrlPolicy.h"
#include "platform/preferences/Preferences.h"
#include "platform/secrets/SecretStore.h"
#include "settings/ResetPasswordSheet.h"
#include "settings/SettingsParts.h"
#include "sync/APIClient.h"
#include "sync/LocalCache.h"
#include "sync/SyncAccount.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm::settings {

using design::EditorialColor;
using design::EditorialLabel;
using design::FontWeight;

namespace {

// The box carries the 16 px gap above the tag. render() hides the box rather than the tag, so the
// gap goes away with the message; the outer column has no spacing of its own.
QWidget* tagRow(StatusTag* tag, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 16, 0, 0);
  row->addWidget(tag, 1);
  return box;
}

}  // namespace

// These texts label both the mode switch and the main button, so a change here shows in both
// places.
QString AccountSection::rawValue(AuthMode mode) {
  return mode == AuthMode::signIn ? QStringLiteral("Sign in") : QStringLiteral("Create account");
}

AccountSection::AccountSection(app::AppEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pages_ = new QStackedWidget(this);
  loading_ = new QWidget(pages_);
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new design::AccentSpinner(20, loading_);
  spinner->setObjectName(QStringLiteral("accountLoading"));
  loadingRow->addWidget(spinner);
  loadingRow->addStretch(1);
  // Both builders fill member pointers that render() and the preferences handler below dereference
  // without a check, so they have to run before either can be reached.
  form_ = buildForm();
  card_ = buildCard();
  // The stack takes over as parent of the pages, though form_ and card_ were created as children
  // of the section.
  pages_->addWidget(loading_);
  pages_->addWidget(form_);
  pages_->addWidget(card_);
  column->addWidget(pages_);

  statusTag_ = new StatusTag(EditorialColor::InkSecondary, {}, this);
  statusTag_->setObjectName(QStringLiteral("syncStatus"));
  statusRow_ = tagRow(statusTag_, this);
  column->addWidget(statusRow_);
  errorTag_ = new StatusTag(EditorialColor::Accent, {}, this);
  errorTag_->setObjectName(QStringLiteral("syncError"));
  errorRow_ = tagRow(errorTag_, this);
  column->addWidget(errorRow_);

  sheet_ = new ResetPasswordSheet(*this, this);

  // Keeps the fields in step with preferences changed elsewhere. The text is compared first
  // because typing in a field also writes the preference: setting the same text again would move
  // the cursor to the end at each keystroke.
  connect(&env_.preferences(), &Preferences::changed, this, [this](Preferences::Key key) {
    using Key = Preferences::Key;
    if (key == Key::quiremarkEmail && email_->text() != env_.preferences().quiremarkEmail())
      email_->setText(env_.preferences().quiremarkEmail());
    if (key == Key::quiremarkServerURL && serverURL_->text() != env_.preferences().quiremarkServerURL())
      serverURL_->setText(env_.preferences().quiremarkServerURL());
    // These two keys feed render(): the email enables the main button and fills the card, and the
    // user ID is half of isSignedIn(). The server URL appears in its own field alone, so it needs
    // no render.
    if (key == Key::quiremarkEmail || key == Key::quiremarkUserID) render();
  });
  // The first render hides the empty message rows, the idle spinners and the closed developer
  // panels, and selects the loading page.
  render();
}

QWidget* AccountSection::buildForm() {
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("signInForm"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  auto* modes = new QWidget(form);
  modes->setMaximumWidth(360);
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  modeRow->setSpacing(0);
  signInMode_ = new QPushButton(rawValue(AuthMode::signIn), modes);
  signInMode_->setObjectName(QStringLiteral("modeSignIn"));
  signUpMode_ = new QPushButton(rawValue(AuthMode::signUp), modes);
  signUpMode_->setObjectName(QStringLiteral("modeSignUp"));
  for (QPushButton* b : {signInMode_, signUpMode_}) {
    b->setCheckable(true);
    // Auto-exclusive works among buttons with the same parent, so both must stay children of
    // modes.
    b->setAutoExclusive(true);
    b->setFont(design::editorialFont(12, FontWeight::Medium));
    modeRow->addWidget(b, 1);
  }
  signInMode_->setChecked(true);
  column->addWidget(modes);

  email_ = fieldRow(QStringLiteral("EMAIL"), QStringLiteral("you@example.com"), column, form);
  email_->setObjectName(QStringLiteral("email"));
  // setText() does not emit textEdited, so filling a field from code never writes back to the
  // preferences. The handlers below rely on this; with textChanged, the form and the preferences
  // would call each other.
  email_->setText(env_.preferences().quiremarkEmail());
  password_ = fieldRow(QStringLiteral("PASSWORD"), QStringLiteral("your password"), column, form);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  buttons->setSpacing(12);
  mainButton_ = new ActionButton(QStringLiteral("person.badge.key"), rawValue(AuthMode::signIn), form);
  mainButton_->setObjectName(QStringLiteral("signInButton"));
  formSpinner_ = new design::AccentSpinner(12, form);
  forgot_ = new LinkButton(QStringLiteral("Forgot password?"), form);
  forgot_->setObjectName(QStringLiteral("forgotPassword"));
  buttons->addWidget(mainButton_);
  buttons->addWidget(formSpinner_);
  buttons->addStretch(1);
  buttons->addWidget(forgot_);
  column->addLayout(buttons);

  // The name is legal C++: override has a special meaning only after a member function's
  // declarator.
  auto* override = new QWidget(form);
  auto* overrideColumn = new QVBoxLayout(override);
  overrideColumn->setContentsMargins(0, 8, 0, 0);
  overrideColumn->setSpacing(4);
  // The built-in default is passed as the placeholder, while the text set below is the stored
  // value. An emptied field therefore still shows which address is the default.
  serverURL_ = fieldRow(QStringLiteral("SERVER URL"), env_.preferences().defaults().quiremarkServerURL,
                        overrideColumn, override);
  serverURL_->setObjectName(QStringLiteral("serverURL"));
  serverURL_->setText(env_.preferences().quiremarkServerURL());
  auto* caption =
      new EditorialLabel(QStringLiteral("Override the API endpoint for self-hosting or local "
                                        "development. Leave at the default unless you know you need this."),
                         design::editorialFont(11), EditorialColor::InkSecondary, override);
  caption->setWordWrap(true);
  overrideColumn->addWidget(caption);
  auto* disclosure = developerDisclosure(override, form);
  column->addWidget(disclosure);

  // Connected to clicked rather than toggled, because render() calls setChecked() on both buttons
  // and must not come back here through a signal.
  connect(signInMode_, &QPushButton::clicked, this, [this] { setAuthMode(AuthMode::signIn); });
  connect(signUpMode_, &QPushButton::clicked, this, [this] { setAuthMode(AuthMode::signUp); });
  connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
    env_.preferences().setQuiremarkEmail(text);
    render();
  });
  // The password is mirrored in authPassword_, which is what render() and signInOrUp() read. Code
  // that clears the field has to clear the mirror too, since clear() emits no textEdited.
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    authPassword_ = text;
    render();
  });
  connect(serverURL_, &QLineEdit::textEdited, this,
          [this](const QString& text) { env_.preferences().setQuiremarkServerURL(text); });
  connect(mainButton_, &QPushButton::clicked, this, &AccountSection::signInOrUp);
  connect(forgot_, &QPushButton::clicked, this, &AccountSection::openForgotPassword);
  return form;
}

QWidget* AccountSection::buildCard() {
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("accountCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  signedInAs_ = new SettingsRow(QStringLiteral("Signed in as"), {}, card);
  signedInAs_->setObjectName(QStringLiteral("signedInAs"));
  column->addWidget(signedInAs_);

  auto* syncRow = new QHBoxLayout;
  syncRow->setContentsMargins(0, 16, 0, 0);
  syncRow->setSpacing(24);
  push_ =
      new ActionButton(QStringLiteral("icloud.and.arrow.up"), QStringLiteral("Push changes to cloud"), card);
  push_->setObjectName(QStringLiteral("pushToCloud"));
  push_->setToolTip(
      QStringLiteral("Uploads cards updated since your last push. Idempotent \u2014 quantities are "
                     "replaced."));
  pull_ = new ActionButton(QStringLiteral("icloud.and.arrow.down"), QStringLiteral("Pull library from cloud"),
                           card);
  pull_->setObjectName(QStringLiteral("pullFromCloud"));
  pull_->setToolTip(
      QStringLiteral("Downloads every card from your Quiremark account into this Mac's library. "
                     "Useful on a fresh install."));
  syncSpinner_ = new design::AccentSpinner(12, card);
  syncRow->addWidget(push_);
  syncRow->addWidget(pull_);
  syncRow->addWidget(syncSpinner_);
  syncRow->addStretch(1);
  column->addLayout(syncRow);

  auto* signOutRow = new QHBoxLayout;
  signOutRow->setContentsMargins(0, 8, 0, 0);
  signOut_ = new ActionButton(QStringLiteral("rectangle.portrait.and.arrow.right"),
                              QStringLiteral("Sign out"), card);
  signOut_->setObjectName(QStringLiteral("signOut"));
  signOutRow->addWidget(signOut_);
  signOutRow->addStretch(1);
  column->addLayout(signOutRow);

  auto* tools = new QWidget(card);
  auto* toolColumn = new QVBoxLayout(tools);
  toolColumn->setContentsMargins(0, 0, 0, 0);
  toolColumn->setSpacing(0);
  // Captures by reference, which is fine because the lambda is called just below and never stored.
  auto toolRow = [&](ActionButton* a, ActionButton* b) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch(1);
    toolColumn->addLayout(row);
  };
  fullPush_ =
      new ActionButton(QStringLiteral("icloud.and.arrow.up.fill"), QStringLiteral("Force full push"), tools);
  fullPush_->setObjectName(QStringLiteral("forceFullPush"));
  fullPush_->setToolTip(
      QStringLiteral("Bypass the incremental cursor and re-push every card. Useful after a failed "
                     "sync or to seed a fresh account."));
  resetCursor_ =
      new ActionButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Reset push cursor"), tools);
  resetCursor_->setObjectName(QStringLiteral("resetPushCursor"));
  resetCursor_->setToolTip(
      QStringLiteral("Clears the incremental-sync cursor so the next push covers the full library."));
  cacheSync_ =
      new ActionButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Cache sync (delta)"), tools);
  cacheSync_->setObjectName(QStringLiteral("cacheSync"));
  cacheSync_->setToolTip(
      QStringLiteral("Pulls server changes into the offline SQLite cache, which is separate from "
                     "the PostgreSQL library."));
  testMutation_ =
      new ActionButton(QStringLiteral("arrow.up.circle"), QStringLiteral("Push test mutation"), tools);
  testMutation_->setObjectName(QStringLiteral("pushTestMutation"));
  testMutation_->setToolTip(
      QStringLiteral("Picks the first row in the local cache, bumps its quantity by 1, drains "
                     "the push queue. Verifies the offline-first round-trip."));
  toolRow(fullPush_, resetCursor_);
  toolRow(cacheSync_, testMutation_);
  column->addSpacing(14);
  column->addWidget(developerDisclosure(tools, card));

  connect(push_, &QPushButton::clicked, this, &AccountSection::pushToCloud);
  connect(pull_, &QPushButton::clicked, this, &AccountSection::pullFromCloud);
  connect(fullPush_, &QPushButton::clicked, this, &AccountSection::forceFullPush);
  connect(resetCursor_, &QPushButton::clicked, this, &AccountSection::resetPushCursor);
  connect(cacheSync_, &QPushButton::clicked, this, &AccountSection::syncLocalCache);
  connect(testMutation_, &QPushButton::clicked, this, &AccountSection::pushTestMutation);
  connect(signOut_, &QPushButton::clicked, this, &AccountSection::signOut);
  return card;
}

// Wraps content under a toggle and registers both for render(). It is called once for the form and
// once for the card; the two share showDeveloperOptions_, so opening one opens the other as well.
QWidget* AccountSection::developerDisclosure(QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* toggle = new QPushButton(QStringLiteral("DEVELOPER OPTIONS"), box);
  toggle->setObjectName(QStringLiteral("developerOptions"));
  toggle->setFlat(true);
  toggle->setCheckable(true);
  toggle->setCursor(Qt::PointingHandCursor);
  toggle->setFont(design::editorialFont(10, FontWeight::Bold, {}, 2.5));
  toggle->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0;"));
  QPalette palette = toggle->palette();
  palette.setColor(QPalette::ButtonText, design::editorialColor(EditorialColor::InkTertiary, parent));
  toggle->setPalette(palette);
  auto* row = new QHBoxLayout;
  row->addWidget(toggle);
  row->addStretch(1);
  column->addLayout(row);
  // setParent() also hides the widget; render() later sets its visibility from
  // showDeveloperOptions_.
  content->setParent(box);
  column->addWidget(content);
  disclosures_.append(toggle);
  developerPanels_.append(content);
  connect(toggle, &QPushButton::toggled, this, &AccountSection::setShowDeveloperOptions);
  return box;
}

// Typed email and password survive a change of mode, so a user who picked the wrong one need not
// type them again.
void AccountSection::setAuthMode(AuthMode mode) {
  authMode_ = mode;
  render();
}

void AccountSection::setShowDeveloperOptions(bool show) {
  showDeveloperOptions_ = show;
  render();
}

// Both halves are needed: a token with user ID 0 counts as signed out, and so does a user ID of 7
// with a missing or empty token. The token comes from memory, so the answer is false until it has
// been loaded or adopted.
bool AccountSection::isSignedIn() const {
  return token_ && !token_->isEmpty() && env_.preferences().quiremarkUserID() > 0;
}

// Brings the widgets in line with the current state and may be called at any time after
// construction. It ends by emitting changed(), so a slot on that signal must not call render()
// unconditionally, or the two would recurse without end.
void AccountSection::render() {
  const bool signUp = authMode_ == AuthMode::signUp;
  // tokenLoaded_ is tested first. Otherwise a signed-in user would see the sign-in form flash up
  // while the keychain is still being read.
  pages_->setCurrentWidget(!tokenLoaded_ ? loading_ : isSignedIn() ? card_ : form_);
  // Qt refuses to uncheck the checked button of an exclusive pair, so when switching to sign-up
  // this call does nothing and the next one moves the check. Switching back, this call does the
  // work.
  signInMode_->setChecked(!signUp);
  signUpMode_->setChecked(signUp);
  mainButton_->setLook(signUp ? QStringLiteral("person.badge.plus") : QStringLiteral("person.badge.key"),
                       rawValue(authMode_));
  // The email is read from the preferences, not from the field, so it must be stored before
  // render() is called, as the textEdited handler does.
  mainButton_->setEnabled(!syncWorking_ && !env_.preferences().quiremarkEmail().isEmpty() &&
                          !authPassword_.isEmpty());
  password_->setPlaceholderText(signUp ? QStringLiteral("min 8 characters")
                                       : QStringLiteral("your password"));
  forgot_->setVisible(!signUp);
  formSpinner_->setVisible(syncWorking_);
  syncSpinner_->setVisible(syncWorking_);
  signedInAs_->setValue(env_.preferences().quiremarkEmail());
  // A new button that starts a sync action belongs in this list, or it stays clickable while
  // another action runs.
  for (ActionButton* b : {push_, pull_, fullPush_, resetCursor_, cacheSync_, testMutation_})
    b->setEnabled(!syncWorking_);
  for (QPushButton* toggle : disclosures_) {
    // toggled leads to setShowDeveloperOptions() and back to render(). Without the blocker,
    // checking the second toggle to match the first would start a nested render and emit changed()
    // an extra time.
    const QSignalBlocker block(toggle);
    toggle->setChecked(showDeveloperOptions_);
    toggle->setIcon(design::symbolIcon(
        showDeveloperOptions_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
        EditorialColor::InkTertiary));
  }
  for (QWidget* panel : developerPanels_) panel->setVisible(showDeveloperOptions_);
  // Presence decides, not content: nullopt hides the row, while an empty string would still show
  // an empty tag.
  statusRow_->setVisible(syncStatus_.has_value());
  statusTag_->setText(syncStatus_.value_or(QString()));
  errorRow_->setVisible(syncError_.has_value());
  errorTag_->setText(syncError_.value_or(QString()));
  emit changed();
}

void AccountSection::setStatus(std::optional<QString> text) {
  syncStatus_ = std::move(text);
  render();
}

// Reads the stored token on a worker and runs done after the render. Once a token has been loaded
// or adopted, done runs at once, inside the call, so callers must be ready for both orders.
void AccountSection::loadToken(std::function<void()> done) {
  if (tokenLoaded_) {
    if (done) done();
    return;
  }
  SyncAccount* account = &env_.syncAccount();
  app::runAsync(
      this, [account] { return account->token(); },
      [this, done](const std::optional<QString>& token) {
        token_ = token;
        tokenLoaded_ = true;
        render();
        if (done) done();
      },
      [this, done](const app::Failure& f) {
        // A keychain that refuses to read: signed out for now, with its reason shown.
        tokenLoaded_ = true;
        // tokenLoaded_ is set on failure too, so the form replaces the spinner; later calls then
        // return early and do not read the keychain again.
        token_.reset();
        syncError_ = f.text;
        render();
        if (done) done();
      });
}

// Runs on the worker, right after the server has answered. A keychain error is returned beside the
// session instead of thrown, because the sign-in itself succeeded and the session can still be
// used from memory. Other exceptions pass through.
AccountSection::KeptSession AccountSection::keep(SyncAccount& account, AuthSession session) {
  KeptSession kept{std::move(session), std::nullopt};
  try {
    // Must use kept.session: the parameter was moved from above.
    account.storeSession(kept.session);
  } catch (const SecretStoreError& e) {
    kept.keychainError = e.text();
  }
  return kept;
}

// Takes the session into memory and drops the password from both the mirror and the field. Without
// a keychain error, syncError_ keeps its value. The page turns to the card only if the user ID
// preference is above 0 as well.
void AccountSection::adoptSession(const AuthSession& session, const std::optional<QString>& keychainError) {
  token_ = session.token;
  tokenLoaded_ = true;
  if (keychainError) syncError_ = *keychainError;
  authPassword_.clear();
  password_->clear();
  render();
}

void AccountSection::signInOrUp() {
  if (syncWorking_) return;
  // Mode, email and password are copied before the request starts, so edits made while it runs
  // change neither the request nor the message shown for it.
  const AuthMode mode = authMode_;
  const std::optional<QUrl> url = startSyncAction(true);
  if (!url) return;
  const QString email = trimSpacesAndTabs(env_.preferences().quiremarkEmail());
  const QString password = authPassword_;
  const http::HttpClient* http = &env_.http();
  SyncAccount* account = &env_.syncAccount();
  app::runAsync(
      this,
      [url = *url, email, password, mode, http, account] {
        APIClient api(url, std::nullopt, *http);
        return keep(*account, mode == AuthMode::signUp ? api.registerAccount(email, password, std::nullopt)
                                                       : api.login(email, password));
      },
      [this, mode](const KeptSession& out) {
        // Set without a render of its own, as adoptSession() renders just after.
        syncStatus_ = mode == AuthMode::signUp ? QStringLiteral("Account created. Welcome to Quiremark.")
                                               : QStringLiteral("Signed in.");
        adoptSession(out.session, out.keychainError);
        // The action ends in the callback, so the buttons stay disabled until the profile request
        // is over. refreshMe() runs done on failure too, so a failed profile request cannot leave
        // the section busy.
        refreshMe([this] { endSyncAction(); });
      },
      [this](const app::Failure& f) { endSyncAction(f.text); });
}

// Fetches the profile with the token in memory. Whether it succeeds, fails or is skipped for want
// of a token or a valid URL, done runs first and meRefreshed() follows, so callers can wait for
// either. A failure shows no error and leaves me_ as it was.
void AccountSection::refreshMe(std::function<void()> done) {
  const std::optional<QUrl> url = http::parseUrl(trimSpacesAndTabs(env_.preferences().quiremarkServerURL()));
  if (!token_ || token_->isEmpty() || !url) {
    if (done) done();
    emit meRefreshed();
    return;
  }
  const http::HttpClient* http = &env_.http();
  app::runAsync(
      this, [url = *url, token = token_, http] { return APIClient(url, token, *http).me(); },
      [this, done](const MeResponse& me) {
        me_ = me;
        if (done) done();
        emit meRefreshed();
      },
      [this, done](const app::Failure&) {
        if (done) done();
        emit meRefreshed();
      });
}

// Memory and user ID are cleared first, so isSignedIn() is false before the worker starts. If the
// worker fails, the section stays signed out and shows the reason; signOutFinished() is emitted in
// both cases.
void AccountSection::signOut() {
  token_.reset();
  me_.reset();
  syncStatus_.reset();
  syncError_.reset();
  // The form shows at once; the keychain and the offline cache are cleared on a worker.
  env_.preferences().setQuiremarkUserID(0);
  app::AppEnvironment* env = &env_;
  app::runAsync(
      this,
      [env] {
        // Stays null when opening the cache throws, so the account's own sign-out still runs.
        LocalCache* cache = nullptr;
        try {
          cache = &env->localCache();
        } catch (...) {
          // A cache that cannot be opened holds nothing to forget.
        }
        env->syncAccount().signOut(cache);
      },
      [this] { emit signOutFinished(); },
      [this](const app::Failure& f) {
        syncError_ = f.text;
        render();
        emit signOutFinished();
      });
  // Runs without waiting for the worker, and is needed even if the user ID was already 0, since
  // the token and both messages were reset above.
  render();
}

void AccountSection::openForgotPassword() { sheet_->open(); }

}  // namespace qm::settings
