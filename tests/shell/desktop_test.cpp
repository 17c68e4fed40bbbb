// The desktop's conventions around the menus, the help window, the about box and the main
// window's place.

#include "app/BrenvikApp.h"
#include "app/BuildInfo.h"
#include "app/help/HelpComponents.h"
#include "app/help/HelpPageBuilder.h"
#include "app/help/HelpPages.h"
#include "database/DatabaseConfig.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <map>
#include <set>

namespace qm::app {
namespace {

// Replaces the configuration loader, so these tests do not depend on the settings of the machine
// they run on. The address is the loopback host at port 1, where no Postgres server is expected.
AppEnvironment::Options offline() {
  AppEnvironment::Options o;
  o.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.host = QStringLiteral("127.0.0.1");
    c.port = 1;
    return c;
  };
  return o;
}

// Separators are left out, and the texts keep their mnemonic marks, which is why the expected
// titles are written "&File" and not "File".
QStringList shownTitles(const QList<QAction*>& actions) {
  QStringList titles;
  for (const QAction* a : actions)
    if (!a->isSeparator()) titles << a->text();
  return titles;
}

class DesktopTest : public ::testing::Test {
 protected:
  // Runs once `app` has been built, because gtest constructs the fixture first, and before a test
  // shows the window. A stored place from another test would otherwise carry over through
  // QSettings, which outlives each app.
  void SetUp() override { QSettings().remove(QStringLiteral("mainWindowGeometry")); }

  void showActive() {
    app.mainWindow()->show();
    app.mainWindow()->activateWindow();
    // ASSERT leaves only this helper, so a caller goes on with its own checks even when the window
    // never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.mainWindow()));
  }

  // Index 0 is File, 1 is View and 2 is Help, the order the first test below checks.
  QMenu* menu(int index) const { return app.mainWindow()->menuBar()->actions().at(index)->menu(); }

  BrenvikApp app{{offline(), nullptr, {}, {}}};
};

// Looks at all top-level menus, so a command added to one of them needs a mnemonic of its own here
// too.
TEST_F(DesktopTest, MenusCarryMnemonicsQuitEndsFileAboutEndsHelp) {
  const QList<QAction*> top = app.mainWindow()->menuBar()->actions();
  EXPECT_EQ(shownTitles(top), (QStringList{"&File", "&View", "&Help"}));
  for (const QAction* title : top) {
    // Made anew for each menu: a letter may serve in both File and Help, but not twice within one
    // of them.
    std::set<int> letters;
    for (const QAction* item : title->menu()->actions()) {
      if (item->isSeparator()) continue;
      // Gives Alt plus the marked letter, or an empty sequence when the text has no single "&".
      const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
      ASSERT_FALSE(mnemonic.isEmpty()) << item->text().toStdString();
      // insert() reports false in `second` when the letter was already taken by an earlier item of
      // this menu.
      EXPECT_TRUE(letters.insert(mnemonic[0].toCombined()).second)
          << "repeated in " << item->text().toStdString();
    }
  }
  // A literal "&" is doubled, so it shows and does not take the mnemonic.
  QAction* backfill = app.action(QStringLiteral("Backfill Colors & Types"));
  // The action is looked up by the title as shown, with one "&", while its text holds the marks: a
  // text such as "&Backfill Colors && Types" yields Alt+B.
  ASSERT_TRUE(backfill);
  EXPECT_EQ(QKeySequence::mnemonic(backfill->text()), QKeySequence(Qt::ALT | Qt::Key_B));

  // Compares pointers, so the last entry must be the very action that the lookup returns, not one
  // with an equal text.
  EXPECT_EQ(menu(0)->actions().constLast(), app.action(QStringLiteral("Quit")));
  EXPECT_EQ(menu(2)->actions().constLast(), app.action(QStringLiteral("About Quiremark")));
  EXPECT_TRUE(menu(2)->actions().contains(app.action(QStringLiteral("Check for Updates…"))));
}

TEST_F(DesktopTest, AltLetterAndF10OpenMenusFromTheKeyboard) {
  showActive();
  QTest::keyClick(app.mainWindow(), Qt::Key_H, Qt::AltModifier);
  // Polled, since the popup may open only after the key event has been handled; the wait runs the
  // event loop between its checks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu(2); }));
  QTest::keyClick(menu(2), Qt::Key_Escape);
  QTest::keyClick(menu(2), Qt::Key_Escape);
  // The F10 half must begin with no popup left open. The window is then activated again, in case
  // the focus moved while the menu was up.
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  showActive();

  QTest::keyClick(app.mainWindow(), Qt::Key_F10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu(0); }));
  QTest::keyClick(menu(0), Qt::Key_Escape);
}

// One HelpView serves the whole test: a second command turns the page of the same window, and the
// pointer stays in use after the window was closed.
TEST_F(DesktopTest, F1OpensHelpShortcutsTurnsItsPageAndEscapeOrCtrlWClosesIt) {
  showActive();
  QTest::keyClick(app.mainWindow(), Qt::Key_F1);
  HelpView* help = app.helpWindow();
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->topic(), HelpTopic::gettingStarted);

  app.action(QStringLiteral("Keyboard Shortcuts"))->trigger();
  EXPECT_EQ(app.helpWindow(), help);
  EXPECT_EQ(help->topic(), HelpTopic::shortcuts);

  // Each round needs present() first, because the round before ended with the window hidden. That
  // the second round works on the same pointer also shows that closing hides the window and does
  // not delete it.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    help->present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keySequence(help, keys);
    EXPECT_FALSE(help->isVisible());
  }
}

// Each row of the shortcut page names keys the menus really bind, written as the menus print them.
TEST_F(DesktopTest, ShortcutPageListsTheMenusOwnKeys) {
  // Maps the page's wording to the menu's title. The two differ in case, as in "Import deck…" and
  // "Import Deck…", so neither can be used to look up the other directly.
  const std::map<QString, QString> commandOf = {
      {"Switch to Scan", "Scan"},
      {"Switch to Library", "Library"},
      {"Switch to Locations", "Locations"},
      {"Switch to Decks", "Decks"},
      {"Switch to Stats", "Stats"},
      {"Import deck…", "Import Deck…"},
      {"Add card manually…", "Add Card Manually…"},
      {"Open this help window", "Quiremark Help"},
  };
  // The page is built without a parent here, so the test owns it and must delete it.
  std::unique_ptr<QWidget> page(buildHelpPage(helpPage(HelpTopic::shortcuts)));
  int checked = 0;
  for (const auto* row : page->findChildren<ShortcutRow*>()) {
    // Relies on the order of the labels within a row: the action comes first, its keys second.
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    const QString action = labels[0]->text();
    const QString keys = labels[1]->text();
    const auto command = commandOf.find(action);
    if (command == commandOf.end()) continue;  // the scan screen's and the card sheet's own keys
    const QAction* a = app.action(command->second);
    ASSERT_TRUE(a) << command->second.toStdString();
    // NativeText is the platform's own way of writing keys, so the expected text is derived from
    // the action and not spelled out here.
    EXPECT_EQ(a->shortcut().toString(QKeySequence::NativeText), keys) << action.toStdString();
    ++checked;
  }
  // Guards the `continue` above: if one of the eight mapped rows were reworded, it would be
  // skipped silently and the count would stop at seven.
  EXPECT_EQ(checked, int(commandOf.size()));
  // F1 is looked for in the full list, since shortcut() returns only the first key sequence of an
  // action.
  EXPECT_TRUE(app.action(QStringLiteral("Quiremark Help"))->shortcuts().contains(QKeySequence(Qt::Key_F1)));
}

TEST_F(DesktopTest, AboutBoxShowsIconDescriptionAndVersion) {
  EXPECT_FALSE(app.mainWindow()->windowIcon().isNull());
  app.action(QStringLiteral("About Quiremark"))->trigger();
  QMessageBox* box = app.aboutBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->windowTitle(), "About Quiremark");
  EXPECT_EQ(box->text(), "Quiremark");
  EXPECT_FALSE(box->iconPixmap().isNull());
  // Only the beginning is compared; what follows "Build " is left open.
  EXPECT_TRUE(box->informativeText().startsWith(
      QStringLiteral("A desktop scanner and library for Magic: The Gathering.\n\nVersion %1\nBuild ")
          .arg(buildVersion())))
      << box->informativeText().toStdString();
  app.action(QStringLiteral("About Quiremark"))->trigger();
  EXPECT_EQ(app.aboutBox(), box) << "one about box at a time";
  box->close();
  // Checked right after close(), with no event loop turn in between, so the accessor must stop
  // returning the box before its deletion takes place.
  EXPECT_EQ(app.aboutBox(), nullptr);
  app.action(QStringLiteral("About Quiremark"))->trigger();
  ASSERT_TRUE(app.aboutBox()) << "a closed box, still to be deleted, does not stand in for a new one";
  EXPECT_TRUE(app.aboutBox()->isVisible());
  app.aboutBox()->close();
}

// Uses no fixture, because it needs two applications, one after the other, that share nothing but
// the stored settings.
TEST(MainWindowGeometry, TheNextStartRestoresSizeAndPlace) {
  QSettings().remove(QStringLiteral("mainWindowGeometry"));
  QRect placed;
  {
    // The block destroys the first application before the second is built, as a real restart
    // would.
    BrenvikApp first{{offline(), nullptr, {}, {}}};
    first.mainWindow()->show();
    first.mainWindow()->setGeometry(60, 50, 1111, 777);
    QApplication::processEvents();
    // Reads back the place the window really got, since a window manager may adjust the one asked
    // for. The second window is compared with this value and not with 1111 by 777.
    placed = first.mainWindow()->geometry();
    first.mainWindow()->close();
  }
  BrenvikApp second{{offline(), nullptr, {}, {}}};
  second.mainWindow()->show();
  QApplication::processEvents();
  EXPECT_EQ(second.mainWindow()->geometry(), placed);
}

}  // namespace
}  // namespace qm::app
