/*
 * Checks how the application starts and how its menus, tabs and themes act on the shared
 * environment. The start-up tests run bootstrap() against a Postgres test database, wait for its
 * future and then read the phase it ended in: error, import needed or ready. The menu tests build
 * the application on an offline configuration, trigger actions by title and watch the selected
 * tab, the notification signals and the help window. The theme tests read the QApplication
 * palette, which is state of the whole process and outlives each test.
 */
#include "app/BrenvikApp.h"
#include "app/ScreenFactory.h"
#include "database/BoxStore.h"
#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "design/EditorialPalette.h"
#include "design/ErrorTextView.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

namespace qm::app {
namespace {

using Kind = AppEnvironment::Phase::Kind;

// Takes host, port and user from the test server and the name from the fixture's own database; the
// remaining fields keep the defaults of DatabaseConfig.
DatabaseConfig configFor(const test::PgTestDatabase& db) {
  DatabaseConfig c;
  c.host = QString::fromStdString(db.server().host);
  c.port = db.server().port;
  c.username = QString::fromStdString(db.server().user);
  c.database = QString::fromStdString(db.name());
  return c;
}

// Keeps the event loop running for up to 30 seconds, then once more for events queued as the run
// ended. A timeout ends only this helper, so callers check the phase themselves.
void waitFor(const QFuture<void>& f) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 30000));
  QCoreApplication::processEvents();
}

// Replaces both backfills with counters, so a test can tell which one start-up asked for without
// any real backfill running.
class StartUpTest : public test::PgTest {
 protected:
  int setNameBackfills = 0;
  int colourBackfills = 0;

  AppEnvironment::Options options(DatabaseConfig config) {
    AppEnvironment::Options o;
    o.loadConfig = [config] { return config; };
    // The hooks capture the fixture, so an environment made from these options must not outlive
    // it. Environments local to a test body satisfy this.
    o.backfillSetNames = [this](AppEnvironment&) { ++setNameBackfills; };
    o.backfillColorsAndTypes = [this](AppEnvironment&) { ++colourBackfills; };
    return o;
  }
};

TEST_F(StartUpTest, UnreachableServerShowsTheErrorAndRetryKeepsItUntilTheRunEnds) {
  DatabaseConfig config = configFor(db());
  config.port = 1;  // nothing listens here
  BrenvikApp app({options(config), nullptr, {}, {}});
  RootView* root = app.rootView();
  // Nothing has called bootstrap() yet, so the loading page is what the window shows from the
  // beginning.
  EXPECT_EQ(root->currentWidget(), root->loadingPage());
  EXPECT_TRUE(root->loadingPage()->findChild<QLabel*>("connectingLabel")->text() ==
              "Connecting to Postgres…");

  waitFor(app.env().bootstrap());
  ASSERT_EQ(app.env().phase().kind, Kind::error);
  EXPECT_EQ(root->currentWidget(), root->errorPage());
  EXPECT_FALSE(root->errorText()->text().isEmpty());
  EXPECT_FALSE(root->errorText()->acceptRichText());

  // Attached after the first failure, so that only the phase change of the retry is counted.
  QSignalSpy phases(&app.env(), &AppEnvironment::phaseChanged);
  root->retryButton()->click();
  // Checked directly after the click, before the new run can report: the old error has to stay on
  // screen meanwhile.
  EXPECT_EQ(root->currentWidget(), root->errorPage()) << "no loading phase in between";
  // Counted rather than waited on: the new phase may already be in when the wait would start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return phases.count() > 0; }, 60000));
  EXPECT_EQ(app.env().phase().kind, Kind::error);
}

TEST_F(StartUpTest, AFailureNamesTheConfigurationFileTheDefaultsStoodInFor) {
  const QString note =
      "The configuration file /home/u/.local/share/Brenvik/config.json was ignored: "
      "it is not valid JSON.";
  // Runs the same failure with and without an ignored file, so the note is shown to come from
  // `ignoredFile` alone.
  for (bool fileIgnored : {false, true}) {
    DatabaseConfig config = configFor(db());
    config.port = 1;  // nothing listens here
    if (fileIgnored) config.ignoredFile = note;
    AppEnvironment env(options(config));
    waitFor(env.bootstrap());
    ASSERT_EQ(env.phase().kind, Kind::error);
    // The cause of the failure comes first and the note last, on a line of its own.
    EXPECT_FALSE(env.phase().text.startsWith(note));
    EXPECT_EQ(env.phase().text.endsWith("\n" + note), fileIgnored) << env.phase().text.toStdString();
  }
}

// Calls bootstrap() twice on one environment: a later run has to look at the catalogue again and
// replace the phase of the earlier one.
TEST_F(StartUpTest, EmptyCatalogueNeedsImportAndRowsGiveTheTabs) {
  AppEnvironment env(options(configFor(db())));
  waitFor(env.bootstrap());
  ASSERT_EQ(env.phase().kind, Kind::needsScryfallImport) << env.phase().text.toStdString();
  EXPECT_GT(env.unassignedBoxId(), 0);
  // With no cards there is nothing to fill in, so neither hook may have run; the sum is zero only
  // if both counters are.
  EXPECT_EQ(setNameBackfills + colourBackfills, 0);

  // The one row lacks a set name but has its colour identity and type line. That asks for the set
  // name backfill and not for the other, hence the counts 1 and 0 below.
  db().exec(
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, set_name, "
      "color_identity, type_line) VALUES ('00000000-0000-0000-0000-000000000001', 'khm', '1', 'Opt', "
      "'common', "
      "NULL, 'U', 'Instant')");
  waitFor(env.bootstrap());
  EXPECT_EQ(env.phase().kind, Kind::ready);
  EXPECT_EQ(setNameBackfills, 1);
  EXPECT_EQ(colourBackfills, 0);
}

TEST_F(StartUpTest, MissingUnassignedLocationIsAnError) {
  {
    // This first environment brings the schema and its locations into being; without it there
    // would be no `boxes` table to delete from.
    AppEnvironment migrated(options(configFor(db())));
    waitFor(migrated.bootstrap());
  }
  db().exec("DELETE FROM boxes");
  // A new process: the location store has not cached the id yet.
  AppEnvironment env(options(configFor(db())));
  waitFor(env.bootstrap());
  EXPECT_EQ(env.phase(), AppEnvironment::Phase::error("Location not found."));
  // An id of 0 means that no location was found; the successful start above gives one greater than
  // 0.
  EXPECT_EQ(env.unassignedBoxId(), 0);
}

// The second call comes before the event loop has run again. Both futures must finish, yet only
// one phase change may be seen.
TEST_F(StartUpTest, OverlappingRunsJoin) {
  AppEnvironment env(options(configFor(db())));
  QSignalSpy phases(&env, &AppEnvironment::phaseChanged);
  auto a = env.bootstrap();
  auto b = env.bootstrap();
  waitFor(a);
  waitFor(b);
  EXPECT_EQ(phases.count(), 1);
}

AppEnvironment::Options offline() {
  AppEnvironment::Options o;
  o.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.host = "127.0.0.1";
    c.port = 1;
    return c;
  };
  return o;
}

class MenuTest : public ::testing::Test {
 protected:
  BrenvikApp app{{offline(), nullptr, {}, {}}};
};

// Goes through the commands by title, checking the keys of each and, where a row names a tab, the
// tab it leads to.
TEST_F(MenuTest, CommandsHaveTheirShortcutsAndSwitchTabs) {
  using Tab = AppEnvironment::AppTab;
  struct Row {
    const char* title;
    const char* keys;
    std::optional<Tab> tab;
  };
  const Row rows[] = {
      {"Scan", "Ctrl+1", Tab::scan},
      {"Library", "Ctrl+2", Tab::library},
      {"Locations", "Ctrl+3", Tab::locations},
      {"Decks", "Ctrl+4", Tab::decks},
      {"Stats", "Ctrl+5", Tab::stats},
      {"Settings", "Ctrl+,", Tab::settings},
      {"Import Deck…", "Ctrl+Shift+I", Tab::decks},
      {"Add Card Manually…", "Ctrl+Shift+A", Tab::library},
      {"Quiremark Help", "Ctrl+?", std::nullopt},
      {"About Quiremark", "", std::nullopt},
      {"Check for Updates…", "", std::nullopt},
      {"Backfill Colors & Types", "", std::nullopt},
      {"Keyboard Shortcuts", "", std::nullopt},
      {"Report an Issue…", "", std::nullopt},
      {"Quit", "Ctrl+Q", std::nullopt},
  };
  for (const Row& r : rows) {
    QAction* a = app.action(QString::fromUtf8(r.title));
    ASSERT_NE(a, nullptr) << r.title;
    // An empty text makes an empty sequence, so rows with "" assert that the command has no
    // shortcut.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(r.keys))) << r.title;
    // Rows without a tab are looked up but not triggered, which matters for commands such as Quit.
    if (!r.tab) continue;
    // Starts from a tab other than the expected one, or a command that does nothing would pass.
    // "Import Deck…" starts on Stats and must reach Decks; the Stats row itself starts on Scan.
    app.env().setSelectedTab(Tab::stats == *r.tab ? Tab::scan : Tab::stats);
    a->trigger();
    EXPECT_EQ(app.env().selectedTab(), *r.tab) << r.title;
  }
}

TEST_F(MenuTest, CommandsPostTheirNotifications) {
  auto& n = app.env().notifications();
  QSignalSpy deckImport(&n, &AppNotifications::openDeckImport);
  QSignalSpy manualAdd(&n, &AppNotifications::openManualAddCard);
  QSignalSpy backfill(&n, &AppNotifications::runMetadataBackfill);
  QSignalSpy help(&n, &AppNotifications::openHelpWindow);

  app.env().setSelectedTab(AppEnvironment::AppTab::scan);
  app.action("Import Deck…")->trigger();
  EXPECT_EQ(deckImport.count(), 1);
  app.action("Add Card Manually…")->trigger();
  EXPECT_EQ(manualAdd.count(), 1);
  app.action("Backfill Colors & Types")->trigger();
  EXPECT_EQ(backfill.count(), 1);
  // The tab goes from Scan to Decks with the import and to Library with the manual card, so
  // Library here is what the previous command left.
  EXPECT_EQ(app.env().selectedTab(), AppEnvironment::AppTab::library) << "backfill keeps the tab";

  EXPECT_EQ(app.helpWindow(), nullptr);
  app.action("Keyboard Shortcuts")->trigger();
  EXPECT_EQ(help.count(), 1);
  ASSERT_NE(app.helpWindow(), nullptr);
  EXPECT_EQ(app.helpWindow()->windowTitle(), "Quiremark Help");
  HelpView* first = app.helpWindow();
  app.action("Quiremark Help")->trigger();
  EXPECT_EQ(app.helpWindow(), first) << "a single help window";
}

TEST_F(MenuTest, ThemeSwitchRepaintsWithThePalette) {
  app.applyTheme("dark");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window),
            design::editorialColor(design::EditorialColor::Paper, design::Appearance::Dark));
  app.applyTheme("light");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window),
            design::editorialColor(design::EditorialColor::Paper, design::Appearance::Light));
}

// "sepia" stands for any text the application does not know; it must act like "system" and bring
// back the look the desktop had.
TEST(ThemeTest, SystemAndUnknownTextsFollowTheDesktopPalette) {
  const QPalette before = QApplication::palette();
  for (design::Appearance desktop : {design::Appearance::Light, design::Appearance::Dark}) {
    QPalette palette;
    // Plays the desktop's own palette, set before the application is built so that it is there to
    // be found. Both looks are tried, so a fixed fallback to light or dark would fail one round.
    palette.setColor(QPalette::Window,
                     desktop == design::Appearance::Dark ? QColor(32, 32, 32) : QColor(236, 236, 236));
    QApplication::setPalette(palette);
    BrenvikApp app({offline(), nullptr, {}, {}});
    for (const char* raw : {"system", "sepia"}) {
      SCOPED_TRACE(raw);
      // Going through light and dark first means the application has already overwritten the
      // palette when `raw` is applied, so the desktop's look has to have been remembered.
      app.applyTheme("light");
      app.applyTheme("dark");
      app.applyTheme(raw);
      EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                design::editorialColor(design::EditorialColor::Paper, desktop));
    }
  }
  // The palette belongs to the process, so the later tests would otherwise inherit the last one
  // set here.
  QApplication::setPalette(before);
}

TEST_F(MenuTest, ThemeSwitchRecoloursEveryScreenBuiltBefore) {
  app.applyTheme("light");
  // Inside a window, as in the application: the screens inherit their palette through the tabs.
  QWidget window;
  auto* tabs = new MainTabsView(app.env(), makeScreen, &window);
  window.resize(1200, 800);
  // The window has no layout to size its child, so the tabs get the window's size by hand.
  tabs->resize(window.size());
  window.show();
  // Visits each tab before the theme changes, so that the screens exist and have been shown in the
  // light theme.
  for (int i = 0; i < tabs->count(); ++i) tabs->setCurrentIndex(i);
  QCoreApplication::processEvents();

  app.applyTheme("dark");
  // Each landed screen, a table inside one and a button with a style sheet of its own.
  std::vector<QWidget*> widgets;
  // The indices follow the tab order checked in the last test: Scan, Library, Decks and Stats.
  for (int tab : {0, 1, 3, 4}) widgets.push_back(tabs->widget(tab));
  widgets.push_back(tabs->findChild<QWidget*>("libraryTable"));
  widgets.push_back(tabs->findChild<QWidget*>("importDeckButton"));
  for (QWidget* widget : widgets) {
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(design::appearanceOf(widget), design::Appearance::Dark) << widget->metaObject()->className();
  }
  EXPECT_EQ(design::appearanceOf(tabs->tabBar()), design::Appearance::Dark);
  tabs->setCurrentIndex(1);
  const QImage library = tabs->currentWidget()->grab().toImage();
  // Samples one point near the top left corner and one near the bottom centre, to cover more than
  // one part of the page. Lightness runs from 0 to 255, so below 64 is the darkest quarter.
  for (QPoint at : {QPoint(10, 10), QPoint(library.width() / 2, library.height() - 30)})
    EXPECT_LT(library.pixelColor(at).lightness(), 64)
        << "the library page is drawn dark at " << at.x() << "," << at.y();
}

// Checks both directions: choosing index 3 sets Decks in the environment, and setting Scan there
// brings the tabs back to index 0. The titles also fix the order that bare indices elsewhere rely
// on.
TEST_F(MenuTest, TabsFollowTheSelectedTab) {
  AppEnvironment& env = app.env();
  MainTabsView tabs(env);
  ASSERT_EQ(tabs.count(), 6);
  const char* titles[] = {"Scan", "Library", "Locations", "Decks", "Stats", "Settings"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs.tabText(i), titles[i]);
  tabs.setCurrentIndex(3);
  EXPECT_EQ(env.selectedTab(), AppEnvironment::AppTab::decks);
  env.setSelectedTab(AppEnvironment::AppTab::scan);
  EXPECT_EQ(tabs.currentIndex(), 0);
}

}  // namespace
}  // namespace qm::app
