// Times the deck screens on a generated library:
//   list      - DecksView's reload of 200 decks of 100 lines over a 50,000-row library:
//               ms until the rows stand, ms until every coverage bar is set
//   inspector - a 100-card Commander deck's inspector against fake Scryfall, EDHREC and
//               Commander Spellbook services with set latencies: ms to the first content with
//               the deck's lines, ms until every panel has its data, and the latencies' sum
//               (what the loads would take one after another)
// Creates its own database, drops it when done, and prints its figures last as key=value.

#include "database/DeckStore.h"
#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DecksView.h"
#include "env/AppEnvironment.h"
#include "httpfake/FakeHttpServer.h"
#include "platform/pg/PgClient.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBench, "bench.deckscreens")

constexpr int kNames = 20000;
// Spread over kNames names by g % 20000, so each name has two or three library rows.
constexpr int kLibraryRows = 50000;
constexpr int kDecks = 200;
constexpr int kDeckLines = 100;
// Timed rounds per screen. An odd number makes the median a measured value rather than a mean of
// two.
constexpr int kRounds = 5;
constexpr int kScryfallMs = 150;
constexpr int kEdhrecMs = 250;
// The slowest of the three services. Together they add up to 800 ms, while loads that overlap
// fully would wait only about these 400 ms.
constexpr int kSpellbookMs = 400;

// Takes a copy, so sorting leaves the caller's order alone. For an even count it averages the two
// middle values: 1, 2, 4, 9 gives 3. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Builds a JSON reply that carries a delay, which stands in for a service's response time.
qm::test::FakeReply slow(std::string body, int ms) {
  auto r = qm::test::FakeReply::json(std::move(body));
  r.delay = std::chrono::milliseconds(ms);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // Points QStandardPaths at its test locations, so the run keeps away from the user's own
  // settings and cache directories.
  QStandardPaths::setTestModeEnabled(true);
  // Must be set before the QApplication is built, because Qt picks its platform plugin there. The
  // offscreen plugin lets the widgets paint without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qm::bench::quietLogs();
  auto options = qm::bench::parseOptions(argc, argv, "bench_deck_screens", "brenvik_bench_deckscreens");
  if (!options) return 2;
  int status = 0;
  try {
    qm::bench::BenchDatabase bench(*options);
    auto& client = *bench.database()->client();
    // The ids come from an md5 of the row number, so they are the same in every run. All rows go
    // into the box with the lowest id.
    client.execute(
        lcBench(),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id) SELECT md5('row' || g)::uuid, 'Card ' || (g % $1), 'S1', g::text, 'common', 1 + g % 4, "
        "false, (SELECT min(id) FROM boxes) FROM generate_series(1, $2) AS g",
        {qm::pg::bind(kNames), qm::pg::bind(kLibraryRows)});
    client.execute(lcBench(),
                   "INSERT INTO decks (name, format, source) SELECT 'Deck ' || d, 'commander', 'plain' "
                   "FROM generate_series(1, $1) AS d",
                   {qm::pg::bind(kDecks)});
    client.execute(lcBench(),
                   "INSERT INTO deck_cards (deck_id, name, quantity, board, foil_flag) "
                   "SELECT d.id, CASE WHEN i = 0 THEN 'Card 0' ELSE 'Card ' || ((d.id * 7919 + i * 104729) % "
                   "($1 * 2)) END, 1, "
                   "CASE WHEN i = 0 THEN 'commander' WHEN i < 90 THEN 'main' ELSE 'side' END, false "
                   "FROM decks d, generate_series(0, $2 - 1) AS i",
                   {qm::pg::bind(kNames), qm::pg::bind(kDeckLines)});
    client.execute(lcBench(), "ANALYZE");

    // Declared before the environment, so it outlives everything that sends requests to it.
    qm::test::FakeHttpServer web;
    std::string collection = R"({"object":"list","not_found":[],"data":[)";
    // Each card gets its own id but is otherwise the same. The comma goes before every card but
    // the first, which keeps the array valid JSON.
    for (int i = 0; i < 75; ++i)
      collection +=
          (i ? "," : "") + std::string(R"({"object":"card","id":")") +
          QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
          R"(","name":"X","set":"s1","collector_number":"1","rarity":"common","cmc":2.0,"type_line":"Creature","oracle_text":"Draw a card."})";
    collection += "]}";
    web.on("POST", "/cards/collection", slow(collection, kScryfallMs));
    // The path has to match the decks' commander, "Card 0". This reply and the next hold empty
    // lists, so they add waiting time but hardly any parsing.
    web.on("GET", "/pages/commanders/card-0.json",
           slow(R"({"container":{"json_dict":{"cardlists":[]}}})", kEdhrecMs));
    web.on("POST", "/find-my-combos/",
           slow(R"({"results":{"included":[],"almostIncluded":[],"includedByChangingCommanders":[],)"
                R"("almostIncludedByAddingColors":[],"almostIncludedByChangingCommanders":[],)"
                R"("almostIncludedByAddingColorsAndChangingCommanders":[]}})",
                kSpellbookMs));

    qm::app::AppEnvironment::Options o;
    const qm::DatabaseConfig config = bench.config();
    // The lambda holds its own copy of the configuration, so it does not depend on a local
    // variable staying alive.
    o.loadConfig = [config] { return config; };
    o.endpoints = qm::http::Endpoints::allAt(web.baseUrl());
    // Both backfills are replaced by empty functions, so they cannot add queries or requests to
    // the measured loads.
    o.backfillSetNames = [](qm::app::AppEnvironment&) {};
    o.backfillColorsAndTypes = [](qm::app::AppEnvironment&) {};
    qm::app::AppEnvironment env(o);
    auto boot = env.bootstrap();
    // qWaitFor keeps the event loop running while it waits, so work queued to this thread can
    // finish. Blocking on the future would stop that.
    if (!QTest::qWaitFor([&] { return boot.isFinished(); }, 60000)) throw std::runtime_error("no bootstrap");

    std::vector<double> rows, bars;
    qm::decks::DecksView view(env);
    view.resize(1400, 900);
    view.show();
    // One round more than kRounds, because round 0 is run but not recorded.
    for (int round = 0; round < kRounds + 1; ++round) {
      // Both spies are made before reload(), so no signal is missed, and made anew each round, so
      // their counts start at zero.
      QSignalSpy listed(&view, &qm::decks::DecksView::listed);
      QSignalSpy reloaded(&view, &qm::decks::DecksView::reloaded);
      QElapsedTimer t;
      t.start();
      view.reload();
      if (!listed.wait(60000)) throw std::runtime_error("no listing");
      const double toRows = double(t.nsecsElapsed()) / 1e6;
      // The coverage may already have arrived while the code waited for the listing. wait() only
      // reacts to a new signal, so without the count check it would sit until the timeout.
      if (!reloaded.count() && !reloaded.wait(120000)) throw std::runtime_error("no coverage");
      const double toBars = double(t.nsecsElapsed()) / 1e6;
      if (round == 0) continue;  // warm-up
      rows.push_back(toRows);
      bars.push_back(toBars);
    }
    std::printf("list decks=%d lines=%d library_rows=%d rows_ms=%.1f bars_ms=%.1f\n", kDecks, kDeckLines,
                kLibraryRows, median(rows), median(bars));

    const qm::Deck deck = env.deckStore()->listDecks().front();
    std::vector<double> firsts, alls;
    for (int round = 0; round < kRounds; ++round) {
      QElapsedTimer t;
      // Started before the sheet is built, so construction and showing count towards both figures.
      t.start();
      qm::decks::DeckDetailSheet sheet(deck, env, {}, nullptr);
      sheet.resize(620, 900);
      sheet.show();
      double first = -1;
      // The state can change many times during a load. Only the first state with coverage lines is
      // timed, and -1 marks that it has not come yet. repaint() paints at once, where update()
      // would only queue it, so the time includes the painting.
      QObject::connect(&sheet, &qm::decks::DeckDetailSheet::stateChanged, [&] {
        if (first < 0 && !sheet.state().coverage.lines.empty()) {
          sheet.repaint();
          first = double(t.nsecsElapsed()) / 1e6;
        }
      });
      QSignalSpy loaded(&sheet, &qm::decks::DeckDetailSheet::loaded);
      // Called after the connection and the spy are in place, so the first state changes are seen
      // too.
      sheet.start();
      if (!loaded.wait(60000)) throw std::runtime_error("no inspector load");
      sheet.repaint();
      firsts.push_back(first);
      alls.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double first = median(firsts), all = median(alls);
    // The yardstick for all_panels_ms: a figure below these 800 ms shows that the loads
    // overlapped.
    const int sum = kScryfallMs + kEdhrecMs + kSpellbookMs;
    std::printf("inspector lines=%d first_paint_ms=%.1f all_panels_ms=%.1f latency_sum_ms=%d\n", kDeckLines,
                first, all, sum);
    std::printf(
        "deckscreens decks=%d list_rows_ms=%.1f list_bars_ms=%.1f inspector_first_ms=%.1f "
        "inspector_all_ms=%.1f latency_sum_ms=%d\n",
        kDecks, median(rows), median(bars), first, all, sum);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_deck_screens: %s\n", e.what());
    status = 1;
  }
  return status;
}
