// Cloud sync against the loopback fake server: a push of 10,000 library rows (one request
// per card), a pull of them into a second library, then the offline cache's batch upsert of
// 5,000 rows and a read of 200 queued changes. Prints cards per second, the peak memory of
// the push and pull, and the cache timings; the headline comes last.

#include "database/BoxStore.h"
#include "platform/http/HttpClient.h"
#include "support/BenchDatabase.h"
#include "sync/CloudSync.h"
#include "sync/LocalCache.h"
#include "syncfake/FakeSyncServer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 10000;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Highest resident memory of the process so far, from Linux's /proc. The value is in kB and stod
// stops at the unit, so "VmHWM: 51200 kB" gives 50. Returns -1 when the file or the line is not
// there.
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// The id also sets the collector number and the time, so rows lie one second apart: id 5 gives
// 1700000005. The card's UUID is new on each call, so two calls with the same id give different
// cards.
qm::CardRow cacheRow(std::int64_t id) {
  const auto t = qm::pg::Timestamp{std::chrono::seconds{1700000000 + id}};
  return qm::CardRow{id,
                     QUuid::createUuid(),
                     "Bench card",
                     "tst",
                     QString::number(id),
                     "rare",
                     1,
                     false,
                     std::nullopt,
                     t,
                     t,
                     0,
                     false,
                     std::nullopt,
                     0.25,
                     "Creature",
                     "G"};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  auto options = qm::bench::parseOptions(argc, argv, "bench_sync", "brenvik_bench_sync");
  if (!options) return 2;
  try {
    qm::bench::BenchDatabase source(*options);
    auto otherOptions = *options;
    // The pull needs a library without the pushed rows, hence a second database: `--database x`
    // creates x and x_pull, and neither may exist beforehand.
    otherOptions.database += QStringLiteral("_pull");
    qm::bench::BenchDatabase target(otherOptions);

    auto sourceBoxes = std::make_shared<qm::BoxStore>(source.database());
    const auto unassigned = sourceBoxes->unassignedBoxId();
    // An md5 has 32 hex digits, which PostgreSQL accepts as a uuid, so each row gets a repeatable
    // id of its own. Row 5 has quantity 3 and is foil.
    source.database()->client()->execute(
        QLoggingCategory("bench.sync"),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id)\n"
        "SELECT md5(i::text)::uuid, 'Card ' || i, 'tst', i::text, 'rare', 1 + i % 3, i % 5 = 0, $1\n"
        "FROM generate_series(1, " +
            std::to_string(kRows) + ") AS i",
        {qm::pg::bind(unassigned)});

    qm::test::FakeSyncServer fake;
    // Both CloudSync objects get this user, so the pull asks for the account the push wrote to.
    const auto user = fake.addAccount("bench@example.com", "pw", "tok");
    const qm::http::HttpClient http;
    qm::APIClient api(QUrl(fake.baseUrl()), QStringLiteral("tok"), http);
    QTemporaryDir thumbs;

    auto start = Clock::now();
    // The temporary is built and destroyed inside the timed span, so both count towards the push;
    // the pull below is timed the same way.
    qm::CloudSync(api, source.database(), sourceBoxes, user, thumbs.path()).pushAll();
    const double pushS = secondsSince(start);

    auto targetBoxes = std::make_shared<qm::BoxStore>(target.database());
    start = Clock::now();
    const auto pulled = qm::CloudSync(api, target.database(), targetBoxes, user, thumbs.path()).pull();
    const double pullS = secondsSince(start);
    // Read before the cache part, because the high-water mark never falls and would take in the
    // cache's rows too. It covers the whole process, set-up included.
    const double peakMb = peakResidentMb();
    // The rates divide by kRows and not by the count written, so a short pull would look faster
    // than it was.
    if (pulled.written != kRows) throw std::runtime_error("pull wrote " + std::to_string(pulled.written));

    QTemporaryDir dir;
    // A new directory means the cache starts without a file from an earlier run. `dir` is declared
    // first, so the cache is destroyed before its directory is removed.
    qm::LocalCache cache(dir.filePath("cache.sqlite"));
    std::vector<qm::CardRow> rows;
    // The rows are built before the clock starts, so only the upsert is timed.
    for (int i = 1; i <= 5000; ++i) rows.push_back(cacheRow(i));
    start = Clock::now();
    cache.upsert(rows, std::nullopt);
    const double upsertMs = secondsSince(start) * 1000;
    // Filling the queue is not timed either. It holds exactly as many changes as pending is asked
    // for, and the count printed below shows how many came back.
    for (int i = 1; i <= 200; ++i) cache.enqueue(qm::Mutation::upsertCard(cacheRow(i)));
    start = Clock::now();
    const auto pending = cache.pending(200);
    const double pendingMs = secondsSince(start) * 1000;

    std::printf("push of %d rows:   %8.2f s (%.0f cards/s)\n", kRows, pushS, kRows / pushS);
    std::printf("pull of %d cards:  %8.2f s (%.0f cards/s)\n", kRows, pullS, kRows / pullS);
    std::printf("cache upsert 5000: %8.2f ms\n", upsertMs);
    std::printf("pending(200):      %8.2f ms (%zu)\n", pendingMs, pending.size());
    // Rates are rows over seconds: 10,000 rows in 4 s print as 2500.
    std::printf(
        "sync push_cards_s=%.0f pull_cards_s=%.0f peak_mb=%.0f cache_upsert_5000_ms=%.1f "
        "pending_200_ms=%.2f\n",
        kRows / pushS, kRows / pullS, peakMb, upsertMs, pendingMs);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sync failed: %s\n", e.what());
    return 1;
  }
}
