/*
 * Checks the page as a whole: what it shows with nothing stored, how it takes over an older
 * settings file or a refusing keychain, and how its theme, slinger and camera controls reach the
 * preferences. Stored values are put in place before the view is built, either in the settings
 * file ahead of the environment or through prefs() between start() and open(). Later steps act on
 * the widgets and read the preferences back, or change a preference and look at the view.
 */
#include "SettingsHarness.h"

#include "design/AccentSpinner.h"
#include "design/EditorialLabel.h"
#include "design/EditorialSectionHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

namespace qm::settings::test {
namespace {

class SettingsPageTest : public SettingsHarness {};

TEST_F(SettingsPageTest, EmptySettingsShowTheDefaultsAndTheSignedOutForm) {
  open();
  QStringList headers;
  // The comparison covers order as well as text, so moving a section or renumbering it fails here.
  for (auto* h : view->findChildren<design::EditorialSectionHeader*>())
    headers << h->numberText() + u' ' + h->titleText();
  EXPECT_EQ(headers, QStringList({"01 APPEARANCE", "02 CAMERA", "03 SCRYFALL CARD DATA", "04 SERVER SYNC"}));
  EXPECT_LE(find("settingsColumn")->width(), 1300);

  EXPECT_EQ(view->appearance().checkedTheme(), "system");
  EXPECT_FALSE(find<QCheckBox>("slingerMode")->isChecked());
  EXPECT_EQ(find<QLineEdit>("serverURL")->text(), server.baseUrl()) << "the built-in address";
  EXPECT_EQ(find<QLineEdit>("email")->text(), "");
  EXPECT_TRUE(shown("signInForm"));
  EXPECT_FALSE(shown("accountCard"));
  EXPECT_FALSE(find<QPushButton>("signInButton")->isEnabled());
  EXPECT_FALSE(shown("syncStatus"));
  EXPECT_FALSE(shown("syncError"));

  EXPECT_EQ(rowValue("lastImportedRow"), "Never");
  EXPECT_EQ(rowValue("snapshotVersionRow"), "\u2014");
  EXPECT_EQ(rowValue("latestAvailableRow"), "Click \"Check for updates\"");
  EXPECT_FALSE(shown("downloadSizeRow"));
  EXPECT_FALSE(shown("snapshotMessage"));
  EXPECT_FALSE(shown("catalogueProgress"));
  EXPECT_FALSE(shown("catalogueStatus"));

  // With no cameras the automatic choice is the only entry. It keeps index 0, and listed cameras
  // start at 1.
  EXPECT_EQ(find<QComboBox>("cameraPicker")->count(), 1);
  EXPECT_EQ(find<QComboBox>("cameraPicker")->currentText(), "Auto (Continuity \u2192 USB \u2192 built-in)");
  EXPECT_TRUE(shown("noCameras"));
  EXPECT_TRUE(server.http().requests("GET", "/v1/me").empty()) << "no token: no profile request";
}

TEST_F(SettingsPageTest, AnOldSettingsTokenMovesIntoTheKeychainAndSignsIn) {
  {
    // The inner block matters: QSettings writes its changes out when it is destroyed, so the file
    // is complete before open() reads it.
    QSettings old(settingsFile(), QSettings::IniFormat);
    old.setValue("quiremarkToken", "legacy-token");
    old.setValue("quiremarkUserID", 4);
    old.setValue("quiremarkEmail", "old@example.com");
  }
  open();
  EXPECT_TRUE(account().isSignedIn());
  EXPECT_TRUE(shown("accountCard"));
  EXPECT_EQ(rowValue("signedInAs"), "old@example.com");
  // The token has to arrive in the keychain and leave the settings file, so both places are
  // checked.
  EXPECT_EQ(keychain->read("quiremarkToken"), "legacy-token");
  EXPECT_TRUE(prefs().legacyQuiremarkToken().isEmpty());
  EXPECT_EQ(server.http().requests("GET", "/v1/me").size(), 1u) << "the appearance refreshes the profile";
}

TEST_F(SettingsPageTest, TheFormWaitsForTheKeychainAndShowsWhyItRefused) {
  keychain->refuse = true;
  start();
  // A stored user id without a readable token must not count as signed in.
  prefs().setQuiremarkUserID(4);
  SettingsView::Options o;
  o.cameras = [] { return std::vector<CameraDevice>{}; };
  // Built by hand, because open() returns only after the loads have ended, when the spinner is
  // already gone.
  view = std::make_unique<SettingsView>(*env, o);
  EXPECT_TRUE(find<design::AccentSpinner>("accountLoading")->isVisibleTo(view.get()))
      << "before the read ends";
  QSignalSpy appeared(view.get(), &SettingsView::appeared);
  view->show();
  ASSERT_TRUE(appeared.wait(30000));
  EXPECT_FALSE(account().isSignedIn());
  EXPECT_TRUE(shown("signInForm"));
  EXPECT_TRUE(shown("syncError"));
  EXPECT_FALSE(account().syncError().value_or("").isEmpty());
}

TEST_F(SettingsPageTest, ThemeSlingerAndCameraChoicesAreStoredAndAnnounced) {
  // Both cameras share a name, so only the kind in the item text tells them apart for the user,
  // and only the id in the stored choice.
  cameras = {{"cam-a", "Desk Cam", CameraDevice::Kind::external},
             {"cam-b", "Desk Cam", CameraDevice::Kind::builtIn}};
  start();
  prefs().setPreferredCameraID(QString("unplugged"));
  open();

  QSignalSpy theme(&prefs(), &Preferences::themePreferenceChanged);
  find<QPushButton>("theme_dark")->click();
  EXPECT_EQ(prefs().themePreference(), "dark");
  ASSERT_EQ(theme.count(), 1);
  EXPECT_EQ(theme.at(0).at(0).toString(), "dark");
  // Set past the buttons, so this also shows that the open page follows a change made elsewhere.
  prefs().setThemePreference("sepia");
  EXPECT_EQ(view->appearance().checkedTheme(), "") << "an unknown text checks nothing";

  find<QCheckBox>("slingerMode")->click();
  EXPECT_TRUE(prefs().slingerMode());

  auto* picker = find<QComboBox>("cameraPicker");
  EXPECT_EQ(picker->currentIndex(), -1) << "a stored camera that is not listed matches nothing";
  EXPECT_EQ(prefs().preferredCameraID(), "unplugged") << "and stays stored";
  ASSERT_EQ(picker->count(), 3);
  EXPECT_EQ(picker->itemText(1), "Desk Cam \u2014 External / USB");
  EXPECT_EQ(picker->itemText(2), "Desk Cam \u2014 Built-in");
  EXPECT_FALSE(shown("noCameras"));

  QSignalSpy announced(&env->notifications(), &app::AppNotifications::preferredCameraChanged);
  // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the test
  // sends it itself.
  picker->setCurrentIndex(2);
  emit picker->activated(2);
  EXPECT_EQ(prefs().preferredCameraID(), "cam-b");
  picker->setCurrentIndex(0);
  emit picker->activated(0);
  EXPECT_FALSE(QSettings(settingsFile(), QSettings::IniFormat).contains("preferredCameraUniqueID"))
      << "Auto removes the key";
  // One for the second camera and one for going back to the automatic choice.
  EXPECT_EQ(announced.count(), 2);

  // The page asks for the list through a function that reads this member, so a refresh finds the
  // new camera: the automatic entry plus three makes 4.
  cameras.push_back({"cam-c", "Phone", CameraDevice::Kind::continuityCamera});
  find<QPushButton>("refreshCameras")->click();
  EXPECT_EQ(picker->count(), 4);
  EXPECT_EQ(picker->currentIndex(), 0) << "the choice stays";
}

}  // namespace
}  // namespace qm::settings::test
