/*
 * Drives the deck detail sheet, alone or inside DecksView, against recorded web replies and a real
 * database. A test stores a deck, opens a sheet on it, waits for the loaded signal or for a status
 * to appear, and then compares the sheet's state, its labels, the stored rows and the requests the
 * server saw. Loads and writes finish asynchronously, so each wait runs the event loop, and a Gate
 * holds replies where the order of events matters. The sheet's callbacks append to one shared
 * list, which shows both what was reported and in what order.
 */
#include "DeckScreensHarness.h"

#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DeckPanels.h"
#include "decks/screens/DecksView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using decks::DeckDetailSheet;
using decks::DecksView;

// These ids tie the printings stored in SetUp to the recorded collection reply: collectionOf
// returns a card only if its id was asked for.
const QUuid kConsultation("{1d779f19-3068-4976-b96b-8f93d156900b}");
const QUuid kOracle("{726e8b29-13e9-4138-b6a9-d2a0d8188d1c}");

// The recorded collection reply, cut down to the cards a request asks for.
FakeReply collectionOf(const nlohmann::json& recorded, const RecordedRequest& request) {
  const auto asked = nlohmann::json::parse(request.body)["identifiers"];
  // Copying the whole reply keeps its outer fields; only the two lists are rebuilt. An asked id
  // that was not recorded is left out and is not listed under not_found.
  nlohmann::json reply = recorded;
  reply["data"] = nlohmann::json::array();
  reply["not_found"] = nlohmann::json::array();
  for (const auto& card : recorded["data"])
    for (const auto& id : asked)
      if (id["id"] == card["id"]) reply["data"].push_back(card);
  return FakeReply::json(reply.dump());
}

// An Archidekt reply holding these cards (name, category), built from the recorded one.
std::string archidektWith(const std::string& recorded,
                          const std::vector<std::pair<std::string, std::string>>& cards) {
  auto deck = nlohmann::json::parse(recorded);
  // The first recorded card is the template for each new one, so it must be copied before the list
  // is emptied. The copies then differ in id (1, 2, 3 and so on), name and category, each with
  // quantity 1.
  const auto model = deck["cards"][0];
  deck["cards"] = nlohmann::json::array();
  int n = 0;
  for (const auto& [name, category] : cards) {
    auto c = model;
    c["id"] = ++n;
    c["card"]["oracleCard"]["name"] = name;
    c["categories"] = nlohmann::json::array({category});
    c["quantity"] = 1;
    deck["cards"].push_back(c);
  }
  return deck.dump();
}

class DeckDetailTest : public DeckScreensTest {
 protected:
  void SetUp() override {
    DeckScreensTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto collection = fixturePath("web/scryfall-collection-not-found.json");
    const auto edhrec = fixturePath("web/edhrec-commander-angus-mackenzie.json");
    const auto combos = fixturePath("web/spellbook-find-my-combos-limit5.json");
    const auto archidekt = fixturePath("decks/archidekt-deck.json");
    // Skipping in SetUp keeps the test body from running, while TearDown still takes down the
    // environment already booted.
    if (!collection || !edhrec || !combos || !archidekt) GTEST_SKIP() << "shared fixtures absent";
    recordedCollection = nlohmann::json::parse(readFile(*collection));
    edhrecBody = readFile(*edhrec);
    combosBody = readFile(*combos);
    archidektBody = readFile(*archidekt);
    // Only these two names get a printing. Angus Mackenzie has none, so a commanderDeck has two
    // lines but just one card that can be enriched.
    addPrinting(QStringLiteral("Demonic Consultation"), kConsultation);
    addPrinting(QStringLiteral("Thassa's Oracle"), kOracle);
    // The handler runs for each request, so the reply follows the ids in that request. Tests that
    // need other timing register the same route again.
    server->on("POST", "/cards/collection",
               [this](const RecordedRequest& r) { return collectionOf(recordedCollection, r); });
    server->on("GET", "/pages/commanders/angus-mackenzie.json", FakeReply::json(edhrecBody));
    server->on("POST", "/find-my-combos/", FakeReply::json(combosBody));
  }

  std::int64_t commanderDeck(const QString& name = QStringLiteral("Angus"),
                             QString source = QStringLiteral("plain"),
                             std::optional<QString> url = std::nullopt) {
    return addDeck(name, {card("Angus Mackenzie", 1, "commander"), card("Demonic Consultation", 1)},
                   QStringLiteral("commander"), source, url);
  }

  // A sheet on its own, with the order of its reports.
  std::unique_ptr<DeckDetailSheet> sheetFor(std::int64_t id) {
    // Both callbacks write to the fixture's list, so a sheet must not outlive the fixture; the
    // tests hold it in a local variable.
    DeckDetailSheet::Actions a;
    a.onChanged = [this] { reports << "changed"; };
    a.onClose = [this] { reports << "close"; };
    auto sheet = std::make_unique<DeckDetailSheet>(deck(id), *env, a, opener);
    sheet->resize(620, 900);
    sheet->show();
    return sheet;
  }
  static void open(DeckDetailSheet& sheet) {
    // The spy is attached before start(), so even a load that ends at once is noticed.
    QSignalSpy loaded(&sheet, &DeckDetailSheet::loaded);
    sheet.start();
    ASSERT_TRUE(loaded.wait(30000));
  }
  // Counts only the three enrichment services; a re-fetch from the deck's source does not change
  // this number.
  std::size_t webRequests() const {
    return server->requests("POST", "/cards/collection").size() +
           server->requests("GET", "/pages/commanders/angus-mackenzie.json").size() +
           server->requests("POST", "/find-my-combos/").size();
  }

  nlohmann::json recordedCollection;
  std::string edhrecBody, combosBody, archidektBody;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  QStringList reports;
};

TEST_F(DeckDetailTest, TheThreeWebRequestsOverlapAndARepeatAsksOnlyForCoverage) {
  // Each service answers only once all three requests have arrived.
  struct Meeting {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
  };
  // Shared, because the handlers copied into the server keep using it for as long as they stay
  // registered.
  auto meeting = std::make_shared<Meeting>();
  auto together = [meeting](const FakeReply& reply) {
    std::unique_lock lock(meeting->m);
    ++meeting->arrived;
    meeting->cv.notify_all();
    // The first two requests sleep here and the third brings arrived to 3 and releases all of
    // them. Were the requests sent one after another, the first would wait out its 30 seconds and
    // get a 503, and the checks on the page and combos would fail. The count is never lowered, so
    // a later request would pass at once.
    const bool all =
        meeting->cv.wait_for(lock, std::chrono::seconds(30), [&] { return meeting->arrived >= 3; });
    return all ? reply : FakeReply::json("{}", 503);
  };
  server->on(
      "GET", "/pages/commanders/angus-mackenzie.json",
      [together, body = edhrecBody](const RecordedRequest&) { return together(FakeReply::json(body)); });
  server->on("POST", "/find-my-combos/", [together, body = combosBody](const RecordedRequest&) {
    return together(FakeReply::json(body));
  });
  server->on("POST", "/cards/collection",
             [together, recorded = recordedCollection](const RecordedRequest& r) {
               return together(collectionOf(recorded, r));
             });

  auto sheet = sheetFor(commanderDeck());
  open(*sheet);
  const auto& s = sheet->state();
  EXPECT_TRUE(s.revealed);
  EXPECT_EQ(s.enrichment.size(), 1u);
  ASSERT_TRUE(s.upgradesPage);
  EXPECT_FALSE(s.upgradesPage->lists.empty());
  ASSERT_TRUE(s.comboResult);
  EXPECT_EQ(s.comboResult->included.size(), 4u);

  const auto before = webRequests();
  QSignalSpy again(sheet.get(), &DeckDetailSheet::loaded);
  sheet->load();
  ASSERT_TRUE(again.wait(30000));
  // Equal counts mean the second load reused what the first one fetched.
  EXPECT_EQ(webRequests(), before);
}

TEST_F(DeckDetailTest, ADeckWithoutLinesAsksNoServiceAndStillReveals) {
  auto sheet = sheetFor(addDeck(QStringLiteral("Empty"), {}));
  open(*sheet);
  EXPECT_TRUE(sheet->state().revealed);
  EXPECT_EQ(webRequests(), 0u);
  EXPECT_FALSE(sheet->findChild<QWidget*>("upgradesPanel"));
  // The deck has no copies at all, so the percentage has a total of zero and must still read 0%.
  EXPECT_EQ(sheet->findChild<QLabel*>("coveragePercent")->text(), "0%");
  EXPECT_EQ(sheet->findChild<QWidget*>("count Boards")->findChild<QLabel*>("value")->text(), "0");
}

TEST_F(DeckDetailTest, AnotherDeckOpenedWhileTheFirstLoadsShowsOnlyItsOwnData) {
  auto gate = std::make_shared<Gate>();
  // Holds back the commander page of the first deck, so its load is still unfinished when the
  // second deck is opened.
  server->on("GET", "/pages/commanders/angus-mackenzie.json", [gate, this](const RecordedRequest&) {
    gate->pass();
    return FakeReply::json(edhrecBody);
  });
  const auto a = commanderDeck();
  const auto b = addDeck(QStringLiteral("Plain"), {card("Thassa's Oracle", 1)});
  DecksView view(*env);
  view.resize(1400, 900);
  view.openDeck(deck(a));
  // Waiting for the request to arrive proves the first load is really under way before the switch;
  // otherwise there might be no late reply to guard against.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !server->requests("GET", "/pages/commanders/angus-mackenzie.json").empty(); }, 30000));
  view.openDeck(deck(b));
  // The sheet is asked for after the switch, so the spy listens to the one showing the second
  // deck, and it is in place before the gate opens.
  QSignalSpy loaded(view.detailSheet(), &DeckDetailSheet::loaded);
  gate->open();
  ASSERT_TRUE(loaded.wait(30000));
  // Lets the late work for the first deck end, then delivers whatever it posted to this thread.
  // Without both steps, stale data could arrive after the checks and go unnoticed.
  app::ioThreadPool()->waitForDone();
  QCoreApplication::processEvents();
  const auto& s = view.detailSheet()->state();
  EXPECT_EQ(view.detailSheet()->deck().id, b);
  // The second deck has no commander, so an upgrades page here could only have come from the
  // first.
  EXPECT_FALSE(s.upgradesPage);
  ASSERT_EQ(s.coverage.lines.size(), 1u);
  EXPECT_EQ(s.coverage.lines[0].card.name, "Thassa's Oracle");
}

TEST_F(DeckDetailTest, DeleteReportsTheChangeBeforeClosing) {
  const auto id = commanderDeck();
  auto sheet = sheetFor(id);
  open(*sheet);
  sheet->confirmDelete();
  // confirmDelete must return while the question is still open, since the box is looked up and
  // clicked from here.
  auto* box = sheet->findChild<QMessageBox*>("deleteConfirm");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->informativeText(), "This removes the deck from your library. The action can't be undone.");
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Delete") b->click();
  // The delete finishes later, so the test waits for both reports. The order matters because a
  // listener should reload before the sheet goes away.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 30000));
  EXPECT_EQ(reports, QStringList({"changed", "close"}));
  EXPECT_TRUE(decks().listDecks().empty());
}

TEST_F(DeckDetailTest, ClosingDuringEachWriteStillReloadsTheList) {
  // Only the re-fetch depends on this gate. It is opened in the first round and stays open for the
  // rest.
  auto gate = std::make_shared<Gate>();
  server->on("GET", "/api/decks/12345/", [gate, this](const RecordedRequest&) {
    gate->pass();
    return FakeReply::json(archidektBody);
  });
  const auto id = commanderDeck(QStringLiteral("Angus"), QStringLiteral("archidekt"),
                                QStringLiteral("https://archidekt.com/decks/12345/angus"));
  DecksView view(*env);
  view.resize(1400, 900);
  QSignalSpy reloaded(&view, &DecksView::reloaded);
  view.show();
  ASSERT_TRUE(reloaded.wait(30000));

  // Delete has to come last: the other writes need the deck, and deck(id) throws once it is gone.
  const std::function<void(DeckDetailSheet&)> writes[] = {
      [](DeckDetailSheet& s) { s.refetchFromSource(); },
      [](DeckDetailSheet& s) { s.materializeIntoLocation(); },
      [](DeckDetailSheet& s) {
        s.confirmDelete();
        for (QAbstractButton* b : s.findChild<QMessageBox*>("deleteConfirm")->buttons())
          if (b->text() == "Delete") b->click();
      },
  };
  for (const auto& write : writes) {
    view.openDeck(deck(id));
    write(*view.detailSheet());
    // The inspector closes right after the write is started, and for the re-fetch the gate
    // guarantees that it is still waiting. The reload must therefore not depend on the sheet
    // staying open.
    view.closeInspector();
    // Drops reloads signalled so far, so that the wait below needs a new one.
    reloaded.clear();
    gate->open();
    ASSERT_TRUE(reloaded.wait(30000));
  }
  EXPECT_TRUE(decks().listDecks().empty());
}

TEST_F(DeckDetailTest, ReFetchReplacesTheLinesAndTheNewCardReachesTheCurve) {
  // The source now lists the two cards already in the deck plus the oracle, which is how the line
  // count goes from 2 to 3.
  server->on("GET", "/api/decks/12345/",
             FakeReply::json(archidektWith(archidektBody, {{"Angus Mackenzie", "Commander"},
                                                           {"Demonic Consultation", "Instant"},
                                                           {"Thassa's Oracle", "Creature"}})));
  const auto id = commanderDeck(QStringLiteral("Angus"), QStringLiteral("archidekt"),
                                QStringLiteral("https://archidekt.com/decks/12345/angus"));
  auto sheet = sheetFor(id);
  open(*sheet);
  EXPECT_EQ(sheet->state().enrichment.size(), 1u);

  sheet->refetchFromSource();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().syncStatus.has_value(); }, 30000));
  EXPECT_EQ(*sheet->state().syncStatus, "Synced 3 cards from archidekt.");
  EXPECT_EQ(sheet->findChild<QLabel*>("syncStatus")->text(), "Synced 3 cards from archidekt.");
  // A re-fetch reports the change but does not ask to close the sheet.
  EXPECT_EQ(reports, QStringList({"changed"}));
  EXPECT_EQ(sheet->state().coverage.lines.size(), 3u);
  // The new card was not part of the first load, so its data must have been fetched after the
  // sync.
  EXPECT_TRUE(sheet->state().enrichment.count(kOracle));
  // The oracle (mana value 2) is charted beside the consultation (1).
  EXPECT_EQ(sheet->findChild<QLabel*>("figure SPELLS")->text(), "2");
  // Each charted bucket holds one spell, so one is also the fullest count and the bar gets the
  // full height of 96.
  EXPECT_EQ(sheet->findChild<decks::CurveBar*>("curveBar2")->barHeight(), 96);
  // Combos are not asked again by a re-fetch.
  EXPECT_EQ(server->requests("POST", "/find-my-combos/").size(), 1u);
}

TEST_F(DeckDetailTest, AFailedReFetchChangesNothing) {
  server->on("GET", "/api/decks/12345/", FakeReply::text("<html>down</html>", 500, "text/html"));
  const auto id = commanderDeck(QStringLiteral("Angus"), QStringLiteral("archidekt"),
                                QStringLiteral("https://archidekt.com/decks/12345/angus"));
  const Deck before = deck(id);
  auto sheet = sheetFor(id);
  open(*sheet);
  sheet->refetchFromSource();
  // The error is the sign that the attempt has ended; checking earlier could pass merely because
  // nothing had happened yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().error.has_value(); }, 30000));
  EXPECT_FALSE(sheet->state().syncing);
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_EQ(deck(id).name, before.name);
  EXPECT_EQ(deck(id).format, before.format);
  // Both original lines are still stored, so a failed reply must not clear the deck first.
  EXPECT_EQ(decks().coverage(id).lines.size(), 2u);
  EXPECT_EQ(sheet->findChild<QLabel*>("sheetError")->text(), *sheet->state().error);
}

TEST_F(DeckDetailTest, SourceLinksShowTheirHostButOnlyDeckPagesOpen) {
  struct Case {
    QString url;
    QString shown;
    bool opens;
  };
  // A file URL has no host, so its full text is shown. The last case shows that an https address
  // with a deck-like path is not enough: the host counts too.
  const Case cases[] = {
      {"https://archidekt.com/decks/12345/angus", "archidekt.com", true},
      {"file:///etc/passwd", "file:///etc/passwd", false},
      {"https://evil.example/decks/1", "evil.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // The opener is shared by all cases, so clicks from the previous one are cleared.
    opener->opened.clear();
    // The sheet is shown but never started, so the link has to work before any data is loaded.
    auto sheet =
        sheetFor(addDeck(QStringLiteral("Linked"), {}, std::nullopt, QStringLiteral("archidekt"), c.url));
    EXPECT_EQ(sheet->findChild<QLabel*>("sourceHost")->text(), c.shown);
    QTest::mouseClick(sheet->findChild<QWidget*>("sourceLink"), Qt::LeftButton);
    EXPECT_EQ(opener->opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(DeckDetailTest, AddingMissingCopiesFillsALocationNamedAfterTheDeck) {
  const auto id =
      addDeck(QStringLiteral("Oracle Deck"), {card("Thassa's Oracle", 2), card("Unknown Card", 1)});
  auto sheet = sheetFor(id);
  open(*sheet);
  // Nothing is owned, so 2 + 1 = 3 copies are missing. Only the oracle has a printing, so the
  // write adds its 2 copies on 1 line and skips the unknown card.
  EXPECT_EQ(sheet->findChild<QLabel*>("addToLibraryText")->text(),
            "Adds 3 missing copies into a location named 'Oracle Deck'.");
  sheet->materializeIntoLocation();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state().materializeStatus.has_value(); }, 30000));
  EXPECT_EQ(*sheet->state().materializeStatus,
            "Added 2 copies across 1 line to 'Oracle Deck'. Skipped 1 unresolved.");
  // The owned count in the open sheet must be refreshed after the write, not only the status text.
  EXPECT_EQ(sheet->state().coverage.totalOwned(), 2);
  EXPECT_EQ(reports, QStringList({"changed"}));
}

}  // namespace
}  // namespace qm::test
