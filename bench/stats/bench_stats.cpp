// The statistics screen on a generated library over a catalogue of 100,000 printings, at
// 10,000 and at 100,000 library rows: from `load` to the painted page (the screen grabbed
// once the last result is in), and the same nine reads run one after another for comparison.
// Runs offscreen; creates its own database, drops it when done; headline last as key=value.

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "stats/StatsView.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Q_LOGGING_CATEGORY(lcBench, "bench.stats")

constexpr std::int64_t kPrintings = 100000;
constexpr std::int64_t kBoxes = 20;
// Odd, so medianMs has a true middle sample: index 5 / 2 = 2 of the five sorted times.
constexpr int kRuns = 5;

// Median milliseconds of `runs` calls, after one warm-up call.
double medianMs(int runs, const std::function<void()>& work) {
  // Left out of the samples, so that one-off costs such as filling the server's page cache do not
  // count. `runs` must be at least 1, since the median is read from the vector without an empty
  // check.
  work();
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Each value follows from g, so apart from the random ids the catalogue is the same on every run.
// Set g % 400 with number g / 400 makes each pair unique: g = 801 becomes number 2 of set s1,
// uncommon, white, a Goblin creature, at 8.01 and 16.02 in foil. Every tenth card has no plain
// price and two in three have no foil price, so the reads also meet NULLs.
void generateCatalogue(qm::pg::Client& client) {
  client.execute(
      lcBench(),
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, "
      "price_usd, price_usd_foil, set_name, color_identity, type_line) "
      "SELECT gen_random_uuid(), 's' || (g % 400), (g / 400)::text, 'Card ' || g, "
      "(ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], 'https://img.example/' || g || '.jpg', "
      "CASE WHEN g % 10 = 0 THEN NULL ELSE ((g % 5000) / 100.0)::text END, "
      "CASE WHEN g % 3 = 0 THEN ((g % 9000) / 50.0)::text END, 'Set ' || (g % 400), "
      "(ARRAY['', 'W', 'U', 'B', 'R', 'G', 'W,U', 'B,R,G'])[1 + g % 8], "
      "(ARRAY['Creature — Goblin', 'Instant', 'Sorcery', 'Land', 'Artifact Creature — Golem', "
      "'Legendary Enchantment', 'Planeswalker — Jace', 'Battle — Siege', 'Kindred Instant'])[1 + g % 9] "
      "FROM generate_series(0, $1 - 1) AS g",
      {qm::pg::bind(kPrintings)});
  // Adds 19 boxes, one fewer than kBoxes. fillLibrary deals rows to slots 0 to 19, so it counts on
  // one box being there already; its inner join drops the rows of a slot that has no box.
  client.execute(lcBench(),
                 "INSERT INTO boxes (name) SELECT 'Box ' || g FROM generate_series(1, $1 - 1) AS g",
                 {qm::pg::bind(kBoxes)});
}

// Fills the library to `rows` rows: one per printing, spread over the locations.
void fillLibrary(qm::pg::Client& client, std::int64_t rows) {
  // Without this the second fill would add to the first instead of replacing it.
  client.execute(lcBench(), "DELETE FROM cards");
  // Numbering the printings by their random id makes the first `rows` of them a mix of all sets
  // and prices. Row n = 21 gets quantity 2, is foil and goes to slot 1, the box with the second
  // lowest id. `rows` above kPrintings would silently give only kPrintings rows.
  client.execute(
      lcBench(),
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, needs_review, first_scanned_at, last_scanned_at) "
      "SELECT sc.scryfall_id, sc.name, sc.set_code, sc.collector_number, sc.rarity, 1 + (n % 4), n % 7 = 0, "
      "b.id, false, NOW(), NOW() "
      "FROM (SELECT scryfall_id, name, set_code, collector_number, rarity, "
      "             row_number() OVER (ORDER BY scryfall_id) AS n FROM scryfall_cards) sc "
      "JOIN (SELECT id, row_number() OVER (ORDER BY id) - 1 AS slot FROM boxes) b ON b.slot = sc.n % $2 "
      "WHERE sc.n <= $1",
      {qm::pg::bind(rows), qm::pg::bind(kBoxes)});
  // Refreshes the planner's statistics after the bulk change, so the reads are not planned for the
  // previous table size.
  client.execute(lcBench(), "ANALYZE");
}

// One load of the screen, from `load` to the page painted after the last result.
double screenMs(qm::stats::StatsView& view) {
  return medianMs(kRuns, [&] {
    QEventLoop loop;
    // The loop is the receiver, so the connection ends with it. Otherwise the six calls on the one
    // view would pile up connections.
    QObject::connect(&view, &qm::stats::StatsView::loadFinished, &loop, &QEventLoop::quit);
    view.load();
    // There is no time limit: it returns only once loadFinished arrives, and a quit sent before
    // exec starts has no effect.
    loop.exec();
    (void)view.grab();
  });
}

// Calls the store directly, each read starting when the one before has returned, with no widget or
// painting in the figure.
double serialMs(qm::CardStore& store) {
  return medianMs(kRuns, [&] {
    store.librarySummary();
    store.buckets(qm::CardStore::BucketKey::Rarity);
    store.bySet(12);
    store.byLocation();
    store.byColor();
    store.byType();
    store.colorsNeedReimport();
    store.typesNeedReimport();
    store.topValuable(10);
  });
}

}  // namespace

// Returns 2 for a rejected command line, 1 when the set-up or a measurement throws, and 0
// otherwise.
int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  auto options = qm::bench::parseOptions(argc, argv, "bench_stats", "brenvik_bench_stats");
  if (!options) return 2;
  int status = 0;
  try {
    // Declared first in the block so that it is destroyed last, after the view, the stores and the
    // client that use its database.
    qm::bench::BenchDatabase bench(*options);
    const auto& database = bench.database();
    auto boxes = std::make_shared<qm::BoxStore>(database);
    auto store = std::make_shared<qm::CardStore>(database, boxes);
    auto client = database->client();
    generateCatalogue(*client);

    qm::stats::StatsView view(qm::stats::cardStoreStatsSource(store), nullptr);
    // The view is never shown, so its size is set here; grab paints at this size in every run.
    view.resize(1280, 900);

    fillLibrary(*client, 10000);
    const double rows10k = screenMs(view);
    const double serial10k = serialMs(*store);
    fillLibrary(*client, 100000);
    const double rows100k = screenMs(view);
    const double serial100k = serialMs(*store);

    std::printf("10,000 rows:  screen %8.2f ms, nine reads in a row %8.2f ms\n", rows10k, serial10k);
    std::printf("100,000 rows: screen %8.2f ms, nine reads in a row %8.2f ms\n", rows100k, serial100k);
    std::printf("stats rows10k_ms=%.2f rows100k_ms=%.2f rows100k_serial_ms=%.2f\n", rows10k, rows100k,
                serial100k);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_stats failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
