// Renders the deck screens into PNG files, for a person to look at: the deck list, the import
// sheet in both modes, a Commander deck's inspector, and the inspector with every panel open,
// light and dark:
//   deck_screenshot <folder>
// Decks live on a throw-away database on the test server (QM_TEST_PGHOST/PORT/USER); Scryfall,
// EDHREC and Commander Spellbook are served by a loopback fake from the shared fixtures. Run
// under xvfb-run for real fonts.

#include "DeckScreensHarness.h"

#include "app/BrenvikApp.h"
#include "database/CardStore.h"
#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DeckImportSheet.h"
#include "decks/screens/DecksView.h"
#include "decks/services/DeckImporter.h"
#include "design/EditorialPalette.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cstdio>

using namespace qm;

namespace {

// Grabs the widget into a PNG and prints the outcome with its path. A failed write gives false
// instead of stopping the run, so the caller can go on to the next picture and report the failure
// at the end. qWait keeps the event loop turning, so animations advance during the 900 ms.
bool save(QWidget& w, const QString& path) {
  QTest::qWait(900);  // let the fades and bars settle
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

// Exit code 2 means a missing argument or prerequisite, 1 a timeout or a picture that could not be
// written, and 0 that each picture was saved.
int main(int argc, char** argv) {
  // Test mode sends the writable locations of QStandardPaths to separate test folders, so it has
  // to be on before start-up code asks for a path.
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  app::BrenvikApp::prepareApplication();
  QLoggingCategory::setFilterRules("*.debug=false\nbrenvik.*=false\nboot=false");
  if (argc < 2) {
    std::fprintf(stderr, "usage: deck_screenshot FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const auto server = test::pgServer();
  const auto edhrec = test::fixturePath("web/edhrec-commander-angus-mackenzie.json");
  const auto combos = test::fixturePath("web/spellbook-find-my-combos-limit5.json");
  const auto collection = test::fixturePath("web/scryfall-collection-not-found.json");
  const auto list = test::fixturePath("decks/text-arena_RG.txt");
  // These values are dereferenced below, so a single absent one ends the run here.
  if (!server || !edhrec || !combos || !collection || !list) {
    std::fprintf(stderr, "deck_screenshot: needs QM_TEST_PG* and the shared fixtures\n");
    return 2;
  }
  // The database and the web server are declared before the environment that uses them, so they
  // are destroyed after it.
  test::PgTestDatabase db(*server);
  test::FakeHttpServer web;
  web.on("GET", "/pages/commanders/angus-mackenzie.json", test::FakeReply::file(*edhrec));
  web.on("POST", "/find-my-combos/", test::FakeReply::file(*combos));
  web.on("POST", "/cards/collection", test::FakeReply::file(*collection));

  app::AppEnvironment::Options o;
  DatabaseConfig c;
  c.host = QString::fromStdString(db.server().host);
  c.port = db.server().port;
  c.username = QString::fromStdString(db.server().user);
  c.database = QString::fromStdString(db.name());
  o.loadConfig = [c] { return c; };
  o.endpoints = http::Endpoints::allAt(web.baseUrl());
  // Empty functions take the place of both backfills, so start-up does no such work.
  o.backfillSetNames = [](app::AppEnvironment&) {};
  o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
  app::AppEnvironment env(o);
  auto boot = env.bootstrap();
  // The stores are used only once start-up has finished. Waiting through qWaitFor keeps the event
  // loop running meanwhile, and more than 30 seconds ends the run with code 1.
  if (!QTest::qWaitFor([&] { return boot.isFinished(); }, 30000)) return 1;

  db.exec(
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES "
      "('1d779f19-3068-4976-b96b-8f93d156900b', 'ice', '93', 'Demonic Consultation', 'uncommon'), "
      "('726e8b29-13e9-4138-b6a9-d2a0d8188d1c', 'thb', '73', 'Thassa''s Oracle', 'rare')");
  auto& store = *env.deckStore();
  // The deck has to be created first, because its cards are stored under the id that createDeck
  // returns.
  auto add = [&](const QString& name, std::optional<QString> format, const QString& source,
                 std::optional<QString> url, const std::vector<ImportedCard>& cards) {
    store.replaceCards(store.createDeck(name, format, source, url), cards);
  };
  auto card = [](const char* name, int quantity, const char* board = "main", bool foil = false) {
    ImportedCard ic;
    ic.name = QString::fromUtf8(name);
    ic.quantity = quantity;
    ic.board = QString::fromLatin1(board);
    ic.foil = foil;
    return ic;
  };
  const auto arena = DeckImporter::parseTextList(QString::fromStdString(test::readFile(*list)));
  add("Gruul Stompy", QStringLiteral("standard"), "plain", std::nullopt, arena);
  // With its commander this deck holds 39 cards (1 + 1 + 1 + 12 + 12 + 11 + 1), plus one sideboard
  // card.
  add("Angus Mackenzie Combo", QStringLiteral("commander"), "archidekt",
      QStringLiteral("https://archidekt.com/decks/12345/angus"),
      {card("Angus Mackenzie", 1, "commander"), card("Demonic Consultation", 1, "main", true),
       card("Thassa's Oracle", 1), card("Forest", 12), card("Island", 12), card("Plains", 11),
       card("Sol Ring", 1), card("Armageddon", 1, "side")});
  // The Oracle is added under the same id as its scryfall_cards row above. With 30 Forests against
  // the 12 this deck asks for, and no Islands or Plains added, the inspector has both owned and
  // missing cards to show.
  env.cardStore()->addCard(QUuid("{726e8b29-13e9-4138-b6a9-d2a0d8188d1c}"), "Thassa's Oracle", "thb", "73",
                           "rare", 1, false, env.unassignedBoxId());
  env.cardStore()->addCard(QUuid::createUuid(), "Forest", "m21", "274", "common", 30, false,
                           env.unassignedBoxId());

  bool ok = true;
  for (const auto appearance : {design::Appearance::Light, design::Appearance::Dark}) {
    // The palette is set before the view is built, and each theme gets a new view, so no widget
    // carries colours over from the previous pass.
    QApplication::setPalette(design::editorialPalette(appearance));
    const QString theme = appearance == design::Appearance::Light ? "light" : "dark";
    decks::DecksView view(env);
    view.resize(1400, 900);
    // The spy is connected before show(), so the signal of the first load cannot be missed.
    QSignalSpy loaded(&view, &decks::DecksView::reloaded);
    view.show();
    if (!loaded.wait(30000)) return 1;
    // The &= operator still calls save() after an earlier failure, where && would skip the
    // remaining pictures.
    ok &= save(view, QStringLiteral("%1/decks-list-%2.png").arg(folder, theme));

    view.openImportSheet();
    auto* sheet = view.importSheet();
    ok &= save(*sheet, QStringLiteral("%1/decks-import-url-%2.png").arg(folder, theme));
    sheet->setMode(decks::DeckImportSheet::Mode::text);
    sheet->findChild<QPlainTextEdit*>("listEditor")
        ->setPlainText(QString::fromStdString(test::readFile(*list)));
    ok &= save(*sheet, QStringLiteral("%1/decks-import-text-%2.png").arg(folder, theme));
    sheet->close();

    // The list holds just two decks, so if the Angus deck is not at the front it is at the back,
    // whatever order the list uses.
    view.openDeck(view.decks().front().name.startsWith("Angus") ? view.decks().front() : view.decks().back());
    auto* detail = view.detailSheet();
    if (!QTest::qWaitFor([&] { return detail->state().revealed && !detail->state().loading; }, 30000))
      return 1;
    ok &= save(view, QStringLiteral("%1/decks-inspector-%2.png").arg(folder, theme));
    detail->toggleUpgrades();
    detail->toggleCombos();
    // The inner widget of the scroll area is grabbed instead of the view, because a picture of the
    // view would cut off whatever does not fit in its 900 pixels of height.
    auto* content = detail->findChild<QScrollArea*>()->widget();
    QTest::qWait(300);
    // The height is taken from the size hint after the wait, so that the panels just opened are
    // counted in it.
    content->resize(620, content->sizeHint().height());
    ok &= save(*content, QStringLiteral("%1/decks-inspector-panels-%2.png").arg(folder, theme));
  }
  return ok ? 0 : 1;
}
