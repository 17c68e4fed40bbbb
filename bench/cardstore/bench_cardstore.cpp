// The card store on a generated library of 50,000 rows over a catalogue of 100,000
// printings: a commit of 100 tiles, the browser's two recent-rows loads, a search for a
// common substring, and the statistics screen's nine loads run together through the pool.
// Creates its own database, drops it when done, and prints ms per call, last as key=value.

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/Migrator.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Passed with each SQL call in this program. The filter rules set in main switch off its debug and
// info messages, so timed calls do not pay for printing them.
Q_LOGGING_CATEGORY(lcBench, "bench.cardstore")

constexpr std::int64_t kPrintings = 100000;
// Must not exceed half of kPrintings. generate() takes the even-numbered printings up to 2 *
// kRows, here 2 to 100,000, so a larger value would give fewer rows than asked for, with no error.
constexpr std::int64_t kRows = 50000;
constexpr std::int64_t kBoxes = 20;
constexpr int kTiles = 100;

// Mean milliseconds per call of `work` over `runs` calls, after one warm-up call.
double msPerCall(int runs, const std::function<void()>& work) {
  // The warm-up means `work` runs runs + 1 times. A callable that uses up prepared input needs one
  // more item than `runs`.
  work();
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

// Fills the empty benchmark database in dependency order: the catalogue first, then the boxes,
// then the library, whose rows are selected from the first two. Each value derives from the
// running number g or n, so apart from the random ids and the timestamps every run gets the same
// data.
void generate(qm::pg::Client& client) {
  // Names from two word lists, so a word such as "dragon" is common; prices, type lines and
  // colour identities of every form, some missing.
  client.execute(
      lcBench(),
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, "
      "price_usd, price_usd_foil, set_name, color_identity, type_line) "
      "SELECT gen_random_uuid(), 's' || (g % 400), (g / 400)::text, "
      "(ARRAY['Goblin','Angel','Dragon','Elvish','Storm','Shadow','Ancient','Lightning'])[1 + g % 8] || ' ' "
      "|| (ARRAY['Bolt','Guide','Whelp','Mystic','Crow','Titan','Growth','Sage','Rider'])[1 + g % 9] "
      "|| ' ' || g, "
      "(ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], 'https://img.example/' || g || '.jpg', "
      "CASE WHEN g % 10 = 0 THEN NULL ELSE ((g % 5000) / 100.0)::text END, "
      "CASE WHEN g % 3 = 0 THEN ((g % 9000) / 50.0)::text END, "
      "'Set ' || (g % 400), "
      "(ARRAY['', 'W', 'U', 'B', 'R', 'G', 'W,U', 'B,R,G'])[1 + g % 8], "
      "(ARRAY['Creature — Goblin', 'Instant', 'Sorcery', 'Land', 'Artifact Creature — Golem', "
      "'Legendary Enchantment', 'Planeswalker — Jace', 'Battle — Siege', 'Kindred Instant'])[1 + g % 9] "
      "FROM generate_series(0, $1 - 1) AS g",
      {qm::pg::bind(kPrintings)});
  // Inserts kBoxes - 1 boxes, "Box 1" to "Box 19". The library insert below numbers the boxes from
  // 0 by id and matches them with n % kBoxes. That is an inner join, so a slot without a box would
  // drop its cards.
  client.execute(lcBench(),
                 "INSERT INTO boxes (name) SELECT 'Box ' || g FROM generate_series(1, $1 - 1) AS g",
                 {qm::pg::bind(kBoxes)});
  // Every other printing, spread over the locations, about a tenth flagged for review.
  client.execute(
      lcBench(),
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, needs_review, first_scanned_at, last_scanned_at) "
      "SELECT sc.scryfall_id, sc.name, sc.set_code, sc.collector_number, sc.rarity, 1 + (n % 4), n % 7 = 0, "
      "b.id, n % 10 = 0, NOW() - n * INTERVAL '1 minute', NOW() - n * INTERVAL '1 second' "
      "FROM (SELECT scryfall_id, name, set_code, collector_number, rarity, "
      "             row_number() OVER (ORDER BY set_code, collector_number) AS n "
      "      FROM scryfall_cards) sc "
      "JOIN (SELECT id, row_number() OVER (ORDER BY id) - 1 AS slot FROM boxes) b "
      "  ON b.slot = sc.n % $2 "
      "WHERE sc.n % 2 = 0 AND sc.n <= 2 * $1",
      {qm::pg::bind(kRows), qm::pg::bind(kBoxes)});
  // Refreshes the planner's statistics after the bulk inserts. Without it the query plans, and so
  // the timings, could depend on when autovacuum gets to the tables.
  client.execute(lcBench(), "ANALYZE");
}

// A batch as the scan screen commits it: recognised printings of the catalogue, some
// already in the library, and a few unknown cards.
std::vector<qm::PendingTile> batch(qm::pg::Client& client, int round) {
  // Sorts the catalogue as generate() did when it numbered the rows, so every second printing here
  // is one the library already holds. Each round starts 37 printings later: round 0 takes offsets
  // 0 to 99 and round 1 takes 37 to 136, so neighbouring batches share 63 positions.
  const auto printings =
      client
          .query(lcBench(),
                 "SELECT scryfall_id, name, set_code, collector_number, rarity FROM scryfall_cards "
                 "ORDER BY set_code, collector_number OFFSET $1 LIMIT $2",
                 {qm::pg::bind(std::int64_t{round} * 37), qm::pg::bind(std::int64_t{kTiles})})
          .decode<QUuid, QString, QString, QString, QString>();
  std::vector<qm::PendingTile> tiles;
  int i = 0;
  for (const auto& [id, name, set, number, rarity] : printings) {
    // Each tile gets a fresh id, and its second value cycles through 1, 2 and 3.
    qm::PendingTile tile{QUuid::createUuid(), 1 + i % 3, std::nullopt, {}, {}, {}};
    // Tiles 9, 19 and so on up to 99 become unknown cards, ten in a full batch. Their number is
    // round * 1000 + i, for example 2019 for tile 19 of round 2, and it stays distinct across
    // batches because i is below 1000.
    if (i % 10 == 9) {
      tile.kind =
          qm::PendingTile::Kind::unknown("", QStringLiteral("unk"), QString::number(round * 1000 + i), "raw");
    } else {
      // The last field is true for every fifth tile, 20 of the 100. None of those is an unknown
      // tile, since i % 10 is then 0 or 5.
      tile.kind =
          qm::PendingTile::Kind::recognized(qm::RecognizedCard{id, name, set, number, rarity, i % 5 == 0});
    }
    tiles.push_back(std::move(tile));
    ++i;
  }
  return tiles;
}

}  // namespace

// Exits with 2 when the options are not accepted, 1 when anything in the try block throws a
// standard exception, and 0 otherwise.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  auto options = qm::bench::parseOptions(argc, argv, "bench_cardstore", "brenvik_bench_cardstore");
  if (!options) return 2;
  int status = 0;
  try {
    // Declared first in the block so that it is destroyed last, after the store, the boxes and the
    // client that work on its database.
    qm::bench::BenchDatabase bench(*options);
    const auto& database = bench.database();
    auto boxes = std::make_shared<qm::BoxStore>(database);
    qm::CardStore store(database, boxes);
    auto client = database->client();
    generate(*client);
    // Counted before the commits below, so the figure is the size of the generated library and
    // leaves out what the commits add.
    const auto rows =
        client->query(lcBench(), "SELECT count(*) FROM cards").scalar<std::int64_t>().value_or(0);
    std::printf("library rows=%lld, catalogue printings=%lld\n", static_cast<long long>(rows),
                static_cast<long long>(kPrintings));

    int round = 0;
    std::vector<std::vector<qm::PendingTile>> batches;
    // Eleven batches serve the warm-up call and the ten timed ones. They are built beforehand so
    // that their catalogue queries stay out of the commit time.
    for (int i = 0; i < 11; ++i) batches.push_back(batch(*client, i));
    // round++ hands each call its own batch, so no call commits the same tiles again. Raising the
    // run count needs as many more batches, or the index runs past the end.
    const double commitMs = msPerCall(10, [&] { store.commit(batches[round++], std::nullopt); });

    std::size_t recentCount = 0, allCount = 0, searchCount = 0;
    // The counts are assigned, not added up, so each holds the result size of the last call. These
    // reads run after the commits and see the library as the commits left it.
    const double recent500Ms = msPerCall(20, [&] { recentCount = store.recentRows(500).size(); });
    const double recentAllMs = msPerCall(5, [&] { allCount = store.recentRows(100000).size(); });
    const double searchMs =
        msPerCall(10, [&] { searchCount = store.search(QStringLiteral("dragon")).size(); });

    // The statistics screen's nine loads, started together and awaited together.
    const double statsMs = msPerCall(10, [&] {
      std::vector<std::future<void>> loads;
      // std::launch::async gives each load its own thread. With the default policy the library may
      // defer a load until get(), and the nine could then run one after another.
      auto start = [&](std::function<void()> load) { loads.push_back(std::async(std::launch::async, load)); };
      start([&] { store.librarySummary(); });
      start([&] { store.buckets(qm::CardStore::BucketKey::Rarity); });
      start([&] { store.bySet(12); });
      start([&] { store.byLocation(); });
      start([&] { store.byColor(); });
      start([&] { store.byType(); });
      start([&] { store.colorsNeedReimport(); });
      start([&] { store.typesNeedReimport(); });
      start([&] { store.topValuable(10); });
      // get() waits and rethrows a load's exception. If one throws, the destructors of the
      // remaining futures still wait for their threads, so no load outlives the store it refers
      // to.
      for (auto& f : loads) f.get();
    });

    std::printf("commit of %d tiles:      %8.2f ms\n", kTiles, commitMs);
    std::printf("recentRows(500):         %8.2f ms (%zu rows)\n", recent500Ms, recentCount);
    std::printf("recentRows(100000):      %8.2f ms (%zu rows)\n", recentAllMs, allCount);
    std::printf("search \"dragon\":         %8.2f ms (%zu rows)\n", searchMs, searchCount);
    std::printf("nine statistics loads:   %8.2f ms\n", statsMs);
    std::printf(
        "cardstore rows=%lld commit100_ms=%.2f recent500_ms=%.2f recent100000_ms=%.2f search_ms=%.2f "
        "stats9_ms=%.2f\n",
        static_cast<long long>(rows), commitMs, recent500Ms, recentAllMs, searchMs, statsMs);
  } catch (const std::exception& e) {
    // The database object has already been destroyed by stack unwinding when this runs, so a
    // failed run goes through the same teardown as a good one.
    std::fprintf(stderr, "bench_cardstore failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
