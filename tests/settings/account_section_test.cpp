/*
 * Drives the account part of the settings page through its own buttons and fields against the fake
 * server, then checks the view, the preferences and the keychain. Tests that need stored state or
 * a server account arrange it first, then open the page and type and click through the harness
 * helpers, which return once the section has signalled the end of its action. Preferences can be
 * set only after start(), because prefs() belongs to the environment, and open() calls start()
 * itself if that has not happened.
 */
#include "SettingsHarness.h"

#include <QFile>

namespace qm::settings::test {
namespace {

class AccountSectionTest : public SettingsHarness {};

// One account goes through sign-up, sign-out, a refused sign-in and a good one on the same page,
// so each step starts from what the last one left in the form.
TEST_F(AccountSectionTest, SignUpAndSignInStoreTheSessionAndFailuresKeepThePassword) {
  open();
  // Create account: the mode changes the button and hides the reset link.
  find<QPushButton>("modeSignUp")->click();
  EXPECT_EQ(find<ActionButton>("signInButton")->title(), "Create account");
  EXPECT_EQ(find<ActionButton>("signInButton")->symbol(), "person.badge.plus");
  EXPECT_FALSE(shown("forgotPassword"));
  // The padding is part of the test: the view must show it as typed, yet the later sign-in without
  // the spaces has to reach the same account.
  signIn(" new@example.com ", "abc");
  EXPECT_EQ(account().syncStatus(), "Account created. Welcome to Quiremark.");
  EXPECT_TRUE(account().isSignedIn());
  EXPECT_TRUE(shown("accountCard"));
  EXPECT_EQ(rowValue("signedInAs"), " new@example.com ") << "as typed";
  EXPECT_EQ(prefs().quiremarkUserID(), 1);
  EXPECT_TRUE(keychain->read("quiremarkToken").has_value());
  EXPECT_TRUE(account().me()) << "the profile was fetched";

  // Returns only after signOutFinished, so the checks below read the keychain and the preferences
  // after the clearing has ended.
  signOut();
  EXPECT_FALSE(account().isSignedIn());
  EXPECT_TRUE(shown("signInForm"));
  EXPECT_FALSE(account().syncStatus());
  EXPECT_EQ(find<QLineEdit>("email")->text(), " new@example.com ") << "kept";
  EXPECT_EQ(find<QLineEdit>("password")->text(), "");
  EXPECT_EQ(account().authMode(), AccountSection::AuthMode::signUp) << "kept";
  EXPECT_FALSE(keychain->read("quiremarkToken"));
  EXPECT_EQ(prefs().quiremarkUserID(), 0);

  // A refused sign-in keeps the typed password and shows only the error.
  find<QPushButton>("modeSignIn")->click();
  signIn("new@example.com", "wrong");
  EXPECT_FALSE(account().isSignedIn());
  EXPECT_FALSE(account().syncStatus());
  EXPECT_TRUE(account().syncError());
  EXPECT_EQ(find<QLineEdit>("password")->text(), "wrong");

  // The address is trimmed for the request, and kept as typed.
  find<QPushButton>("developerOptions")->click();
  type(find<QLineEdit>("serverURL"), "\t" + server.baseUrl() + "  ");
  // The e-mail still stands in the form from the refused attempt, so only the password is typed
  // again.
  type(find<QLineEdit>("password"), "abc");
  runAccountAction("signInButton");
  EXPECT_EQ(account().syncStatus(), "Signed in.");
  EXPECT_FALSE(account().syncError());
  EXPECT_EQ(prefs().quiremarkServerURL(), "\t" + server.baseUrl() + "  ");
  EXPECT_TRUE(account().showsDeveloperOptions()) << "the card keeps the disclosure open";
  EXPECT_TRUE(shown("forceFullPush"));
}

TEST_F(AccountSectionTest, AddressesThatDoNotParseOrAreNotSafeSendNothing) {
  open();
  find<QPushButton>("developerOptions")->click();
  struct Case {
    const char* address;
    bool expectBadURLText;
  };
  // The first two fail at parsing. The third parses, so its error has to be a different text.
  const Case cases[] = {{"", true}, {"http://exa mple.com", true}, {"http://sync.example.com", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    type(find<QLineEdit>("serverURL"), c.address);
    // A refusal can end inside the click itself. runAccountAction counts signals that have already
    // come before it waits, so an early end is no timeout.
    signIn("a@example.com", "password1");
    ASSERT_TRUE(account().syncError());
    if (c.expectBadURLText)
      EXPECT_EQ(*account().syncError(), "Server URL doesn't parse.");
    else
      EXPECT_NE(*account().syncError(), "Server URL doesn't parse.")
          << "refused by the client: passwords go only over https";
    EXPECT_FALSE(account().isSignedIn());
  }
  // The list covers everything since the server was made, so it also shows that opening the page
  // without a token sends nothing.
  EXPECT_TRUE(server.http().requests().empty());
}

TEST_F(AccountSectionTest, SignedInNeedsBothATokenAndAUserId) {
  struct Case {
    std::optional<QString> token;
    std::int64_t userId;
    bool signedIn;
  };
  const Case cases[] = {{QString("tok"), 0, false}, {std::nullopt, 5, false}, {QString("tok"), 5, true}};
  for (const Case& c : cases) {
    // The view was built on a reference to the environment, so it goes first. The keychain and the
    // server outlive the rounds; the token and the settings file are removed by hand to give each
    // case an empty start.
    view.reset();
    env.reset();
    QFile::remove(settingsFile());
    keychain->remove("quiremarkToken");
    if (c.token) keychain->write("quiremarkToken", *c.token);
    start();
    prefs().setQuiremarkUserID(c.userId);
    // The server is shared by the rounds, so the requests are compared as a difference: the first
    // case takes the count from 0 to 1, the second leaves it there, the third takes it to 2.
    const std::size_t before = server.http().requests("GET", "/v1/me").size();
    open();
    EXPECT_EQ(account().isSignedIn(), c.signedIn);
    EXPECT_EQ(shown("accountCard"), c.signedIn);
    // The profile refresh looks only at the token.
    EXPECT_EQ(server.http().requests("GET", "/v1/me").size() - before, c.token ? 1u : 0u);
  }
}

TEST_F(AccountSectionTest, TheResetSheetSendsACodeAndResetsWhichSignsIn) {
  server.addAccount("me@example.com", "old-password", "t0");
  start();
  // Differs from the address typed below, which shows that the sheet is filled from the current
  // one and not from what was stored at the start.
  prefs().setQuiremarkEmail("nobody@example.com");
  open();
  signIn("me@example.com", "bad-password");
  ASSERT_TRUE(account().syncError());
  const QString earlierError = *account().syncError();

  find<QPushButton>("forgotPassword")->click();
  ResetPasswordSheet* sheet = account().resetSheet();
  ASSERT_TRUE(sheet->isVisible());
  auto* email = sheet->findChild<QLineEdit*>("forgotEmail");
  auto* code = sheet->findChild<QLineEdit*>("forgotCode");
  auto* password = sheet->findChild<QLineEdit*>("forgotNewPassword");
  auto* send = sheet->findChild<QPushButton*>("sendCode");
  auto* reset = sheet->findChild<QPushButton*>("resetPassword");
  EXPECT_EQ(email->text(), "me@example.com") << "the account's e-mail";

  // Reset is enabled at 6 code and 8 password characters as the user sees them.
  struct Enabling {
    QString code, password;
    bool enabled;
  };
  // An e with a combining accent is two UTF-16 units but one character to the user. "12345" plus
  // that pair is 7 units and counts as 6, so it passes; "1234" plus the pair is 6 units but counts
  // as 5, so it does not. A leading space counts too.
  const Enabling enabling[] = {
      {"12345", "12345678", false},       {"123456", "1234567", false},
      {" 12345", "12345678", true},       {"12345e\u0301", "12345678", true},
      {"1234e\u0301", "12345678", false}, {"123456", "123456e\u0301", false},
      {"123456", "1234567e\u0301", true},
  };
  for (const Enabling& e : enabling) {
    code->setText(e.code);
    password->setText(e.password);
    EXPECT_EQ(reset->isEnabled(), e.enabled) << e.code.toStdString() << " / " << e.password.toStdString();
  }

  // A refused request is not "Code sent": the fake refuses unknown addresses.
  email->setText("stranger@example.com");
  // One spy serves all three steps, because wait() returns on the next signal and not on an
  // earlier one. It has to exist before the first click.
  QSignalSpy step(sheet, &ResetPasswordSheet::stepFinished);
  send->click();
  ASSERT_TRUE(step.wait(30000));
  EXPECT_FALSE(sheet->info());
  EXPECT_EQ(sheet->error(), "The server refused to send a code.");

  email->setText(" me@example.com\t");
  send->click();
  ASSERT_TRUE(step.wait(30000));
  EXPECT_EQ(sheet->info(), "Code sent. Check your inbox (and spam folder).");
  EXPECT_FALSE(sheet->error());

  // Takes the place of reading the mail: the fake server hands out the code it made for this
  // account.
  const std::optional<QString> sent = server.resetCode("me@example.com");
  ASSERT_TRUE(sent);
  code->setText(" " + *sent + " ");
  password->setText(" new password ");
  reset->click();
  ASSERT_TRUE(step.wait(30000));
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(account().isSignedIn());
  EXPECT_EQ(account().syncStatus(), "Password reset and signed in.");
  EXPECT_EQ(account().syncError(), earlierError) << "an earlier error stays";
  EXPECT_EQ(prefs().quiremarkEmail(), "me@example.com");
  // The refused password from the start of the test was still in the form; the reset must clear
  // it.
  EXPECT_EQ(find<QLineEdit>("password")->text(), "");

  // The new password is the one sent, spaces included.
  signOut();
  signIn("me@example.com", " new password ");
  EXPECT_TRUE(account().isSignedIn());
}

}  // namespace
}  // namespace qm::settings::test
