// Renders the settings page into PNG files, light and dark, for a person to look at:
//   settings_screenshot <folder>
// The page runs over a throw-away database on the test server (QM_TEST_PGHOST/PORT/USER), a
// loopback fake sync server that also serves the catalogue file, and an in-memory keychain.
// Run under xvfb-run for real fonts.
#include "bulkgen/BulkFileGenerator.h"
#include "database/CardStore.h"
#include "database/DatabaseConfig.h"
#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "env/AppEnvironment.h"
#include "platform/preferences/Preferences.h"
#include "platform/secrets/MemorySecretStore.h"
#include "settings/AccountSection.h"
#include "settings/CatalogueSection.h"
#include "settings/ResetPasswordSheet.h"
#include "settings/SettingsView.h"
#include "support/PgTestDatabase.h"
#include "syncfake/FakeSyncServer.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstdio>

using namespace qm;

namespace {

// Saves widgets as pictures into one folder and remembers whether all of them could be written;
// main() turns that into its exit code.
struct Shots {
  QString folder;
  bool ok = true;
  void save(QWidget& w, const QString& name) {
    // Lets pending layout and paint work finish first, as the grab takes the widget as it stands
    // at that moment.
    QCoreApplication::processEvents();
    QTest::qWait(200);
    const QString path = QDir(folder).filePath(name);
    const bool wrote = w.grab().save(path);
    std::printf("%s %s\n", wrote ? "wrote" : "could not write", qPrintable(path));
    // One failure keeps ok false for good, while the remaining pictures are still tried.
    ok &= wrote;
  }
};

// One environment per appearance: its own database, settings, keychain and fake server.
struct Stage {
  // The members are built before this body runs, so the database name, the folder and the fake
  // server's address are ready for the options. Waiting for the bootstrap here lets callers use
  // the preferences and the card store right away.
  explicit Stage(const test::PgServer& server) : db(server) {
    app::AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(server.host);
    c.port = server.port;
    c.username = QString::fromStdString(server.user);
    c.database = QString::fromStdString(db.name());
    // Captures the configuration by value, since the local is gone once the constructor returns.
    o.loadConfig = [c] { return c; };
    o.endpoints = http::Endpoints::allAt(sync.baseUrl());
    o.preferencesFile = dir.filePath("settings.ini");
    o.secrets = keychain;
    o.localCachePath = dir.filePath("cache.sqlite");
    o.backfillSetNames = [](app::AppEnvironment&) {};
    o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    env = std::make_unique<app::AppEnvironment>(o);
    auto boot = env->bootstrap();
    (void)QTest::qWaitFor([&] { return boot.isFinished(); }, 30000);
  }
  // Builds a new page over the shared environment and waits until the token has been read, so that
  // pictures show the form or the account card and not the loading state. The caller owns the view
  // and must drop it before the Stage, because it refers to the environment.
  std::unique_ptr<settings::SettingsView> page() {
    settings::SettingsView::Options o;
    o.cameras = [] {
      return std::vector<CameraDevice>{{"usb-1", "Logitech BRIO", CameraDevice::Kind::external},
                                       {"cam-0", "Integrated Camera", CameraDevice::Kind::builtIn}};
    };
    auto view = std::make_unique<settings::SettingsView>(*env, o);
    // A grab covers the widget at its own size, so this height decides how much of the page fits
    // into the picture.
    view->resize(1280, 2000);
    view->show();
    (void)QTest::qWaitFor([&] { return view->account().isTokenLoaded(); }, 10000);
    return view;
  }

  // The order counts: members are destroyed in reverse, so the environment goes first, while the
  // server, the folder and the database it works with still exist.
  test::PgTestDatabase db;
  QTemporaryDir dir;
  test::FakeSyncServer sync;
  std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
  std::unique_ptr<app::AppEnvironment> env;
};

}  // namespace

// Returns 0 when all pictures were written, 1 when at least one was not, and 2 when no test server
// is set.
int main(int argc, char** argv) {
  // Set before anything asks for a standard path, so that the run stays out of the user's own data
  // and settings folders.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(design::editorialFont(13));
  QLoggingCategory::setFilterRules("brenvik.*=false\nping=false\nboot=false\nqt.*=false");
  const auto server = test::pgServer();
  if (!server) {
    std::fprintf(stderr, "set QM_TEST_PGHOST, QM_TEST_PGPORT and QM_TEST_PGUSER\n");
    return 2;
  }
  Shots shots{argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()};
  QDir().mkpath(shots.folder);

  for (const auto& [appearance, theme] : {std::pair{design::Appearance::Light, QStringLiteral("light")},
                                          {design::Appearance::Dark, QStringLiteral("dark")}}) {
    QApplication::setPalette(design::editorialPalette(appearance));
    // A fresh Stage in each round keeps the account and the cards added for the light pictures out
    // of the dark ones.
    Stage stage(*server);
    stage.env->preferences().setThemePreference(theme);

    {  // Signed out, developer options open, a check done.
      // Stored before the page is built, so the form starts with it. The last block relies on it
      // too and types only a password.
      stage.env->preferences().setQuiremarkEmail(QStringLiteral("reader@example.com"));
      auto view = stage.page();
      view->findChild<QPushButton*>(QStringLiteral("developerOptions"))->click();
      shots.save(*view, QStringLiteral("settings-signed-out-%1.png").arg(theme));

      // The reset sheet over it.
      view->account().openForgotPassword();
      auto* sheet = view->account().resetSheet();
      // Six digits here and 13 characters in the password below reach the sheet's limits of 6 and
      // 8, so the picture shows the reset button enabled.
      sheet->findChild<QLineEdit*>(QStringLiteral("forgotCode"))->setText(QStringLiteral("482913"));
      sheet->findChild<QLineEdit*>(QStringLiteral("forgotNewPassword"))
          ->setText(QStringLiteral("correct horse"));
      shots.save(*sheet, QStringLiteral("settings-reset-sheet-%1.png").arg(theme));
      sheet->reject();
    }

    {  // The catalogue section while an import downloads its file.
      auto view = stage.page();
      test::BulkFileGenerator gen;
      const std::string body = test::BulkFileGenerator::arrayOf(gen.records(400));
      nlohmann::json info{
          {"available", true},
          {"updatedAt", "2026-12-16T09:00:00Z"},
          {"size", body.size()},
          {"downloadURL", stage.sync.http().url("/files/cards.json").toString().toStdString()}};
      stage.sync.http().on("GET", "/v1/scryfall/bulk-info", test::FakeReply::json(info.dump()));
      test::FakeReply file = test::FakeReply::json(body);
      // The fake stops after a third of the file, which holds the progress in the middle of the
      // download. Without this a loopback transfer could be over before the picture is taken.
      file.stallAfterBytes = body.size() / 3;
      stage.sync.http().on("GET", "/files/cards.json", file);
      // Not waited for to the end, as the stalled file would never let it finish. Progress above
      // 0.05 is enough: from there up to 0.6 the section shows its downloading text.
      view->catalogue().downloadAndImport();
      (void)QTest::qWaitFor([&] { return view->catalogue().progress() > 0.05; }, 10000);
      shots.save(*view, QStringLiteral("settings-catalogue-import-%1.png").arg(theme));
    }

    {  // Signed in, a push under way.
      stage.sync.addAccount("reader@example.com", "password1", "tok");
      // Gives the push something to send. The cards go into the store before the sign-in, so they
      // are there when the push starts.
      for (int i = 1; i <= 80; ++i)
        stage.env->cardStore()->addCard(QUuid::createUuid(), QStringLiteral("Card %1").arg(i), "tst",
                                        QString::number(i), "rare", 1, false, stage.env->unassignedBoxId());
      // Slows the server's answers so that the "Pushing" status lasts long enough to be caught.
      stage.sync.delayUpserts(std::chrono::milliseconds(40));
      auto view = stage.page();
      auto* password = view->findChild<QLineEdit*>(QStringLiteral("password"));
      password->setText(QStringLiteral("password1"));
      // setText() does not emit textEdited(), so the edit is announced by hand, as the test
      // harness does in type().
      emit password->textEdited(password->text());
      view->account().signInOrUp();
      (void)QTest::qWaitFor([&] { return !view->account().isSyncWorking(); }, 20000);
      // Started only after the sign-in has ended, since both report through the same working flag
      // and status text.
      view->account().pushToCloud();
      (void)QTest::qWaitFor([&] { return view->account().syncStatus().value_or("").startsWith("Pushing"); },
                            20000);
      // After the picture the push is given time to end, so that the view and the environment are
      // not taken down in the middle of it.
      shots.save(*view, QStringLiteral("settings-signed-in-push-%1.png").arg(theme));
      (void)QTest::qWaitFor([&] { return !view->account().isSyncWorking(); }, 30000);
    }
  }
  return shots.ok ? 0 : 1;
}
