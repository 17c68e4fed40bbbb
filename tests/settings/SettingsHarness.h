#pragma once

#include "database/DatabaseConfig.h"
#include "env/AppEnvironment.h"
#include "platform/preferences/Preferences.h"
#include "platform/secrets/MemorySecretStore.h"
#include "settings/AccountSection.h"
#include "settings/CatalogueSection.h"
#include "settings/ResetPasswordSheet.h"
#include "settings/SettingsParts.h"
#include "settings/SettingsView.h"
#include "support/PgTestDatabase.h"
#include "syncfake/FakeSyncServer.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qm::settings::test {

using qm::test::FakeReply;
using qm::test::FakeSyncServer;

// A settings page over a migrated test database, the fake sync server (which also serves the
// catalogue mirror and Scryfall's routes), an in-memory keychain, a private settings file and
// offline cache, and a camera list the test sets.
class SettingsHarness : public qm::test::PgTest {
 protected:
  void SetUp() override {
    qm::test::PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(dir.isValid());
    // The catalogue import clears leftovers of earlier imports from the temporary folder;
    // tests running in parallel each keep their own.
    qputenv("TMPDIR", dir.path().toLocal8Bit());
  }
  void TearDown() override {
    view.reset();
    env.reset();
    qm::test::PgTest::TearDown();
  }

  // The environment, started; call after arranging what the first read should find.
  void start() {
    app::AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(db().server().host);
    c.port = db().server().port;
    c.username = QString::fromStdString(db().server().user);
    c.database = QString::fromStdString(db().name());
    o.loadConfig = [c] { return c; };
    o.endpoints = http::Endpoints::allAt(server.baseUrl());
    o.preferencesFile = settingsFile();
    o.secrets = keychain;
    o.localCachePath = dir.filePath("cache.sqlite");
    o.backfillSetNames = [](app::AppEnvironment&) {};
    o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    env = std::make_unique<app::AppEnvironment>(o);
    auto boot = env->bootstrap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
    QCoreApplication::processEvents();
  }

  // The page, shown, once its loads have ended.
  void open() {
    if (!env) start();
    SettingsView::Options o;
    o.cameras = [this] { return cameras; };
    view = std::make_unique<SettingsView>(*env, o);
    view->resize(1200, 1000);
    QSignalSpy appeared(view.get(), &SettingsView::appeared);
    view->show();
    ASSERT_TRUE(appeared.wait(30000));
  }

  QString settingsFile() const { return dir.filePath("settings.ini"); }
  Preferences& prefs() { return env->preferences(); }
  AccountSection& account() { return view->account(); }
  CatalogueSection& catalogue() { return view->catalogue(); }

  template <typename T = QWidget>
  T* find(const char* name) const {
    T* w = view->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString rowValue(const char* name) const { return find<SettingsRow>(name)->value(); }
  bool shown(const char* name) const { return find(name)->isVisibleTo(view.get()); }

  // Types into a field as a person would (each edit is announced).
  static void type(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
  }
  // Signs out and waits until the keychain and the cache have forgotten the account.
  void signOut() {
    QSignalSpy done(&account(), &AccountSection::signOutFinished);
    find<QPushButton>("signOut")->click();
    ASSERT_TRUE(done.wait(30000));
  }

  // Clicks an account or sync button and waits for its action to end.
  void runAccountAction(const char* button) {
    QSignalSpy done(&account(), &AccountSection::actionFinished);
    find<QPushButton>(button)->click();
    ASSERT_TRUE(done.count() > 0 || done.wait(30000)) << button;
  }
  void runCatalogueAction(const char* button) {
    QSignalSpy idle(&catalogue(), &CatalogueSection::idle);
    find<QPushButton>(button)->click();
    ASSERT_TRUE(idle.wait(60000)) << button;
  }

  // Signs `email` in through the form (the account must exist on the server).
  void signIn(const QString& email, const QString& password) {
    type(find<QLineEdit>("email"), email);
    type(find<QLineEdit>("password"), password);
    runAccountAction("signInButton");
  }

  QTemporaryDir dir;
  FakeSyncServer server;
  std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
  std::vector<CameraDevice> cameras;
  std::unique_ptr<app::AppEnvironment> env;
  std::unique_ptr<SettingsView> view;
};

}  // namespace qm::settings::test
