// Statements per second through the connection pool: one indexed catalogue lookup by
// printing (set code and collector number) from 1 thread and from 8 threads at once.
// Creates its own database, drops it when done, and prints its figures last as key=value.

#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/Migrator.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Q_LOGGING_CATEGORY(lcBench, "bench.database")

constexpr int kPrintings = 50000;
constexpr int kSets = 250;  // 200 collector numbers per set
constexpr auto kRunFor = std::chrono::seconds(3);

// Sends lookups from `threads` threads for a fixed time; returns statements per second.
double lookupsPerSecond(qm::pg::Client& client, int threads) {
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      long n = 0;
      for (int i = t; !stop.load(std::memory_order_relaxed); i += threads) {
        const int g = (i * 7919) % kPrintings;
        const auto rows = client
                              .query(lcBench(),
                                     "SELECT scryfall_id, name, rarity FROM scryfall_cards "
                                     "WHERE set_code = $1 AND collector_number = $2",
                                     {qm::pg::bind(QStringLiteral("s%1").arg(g % kSets)),
                                      qm::pg::bind(QString::number(g / kSets))})
                              .decode<QUuid, QString, QString>();
        if (rows.size() != 1) std::fprintf(stderr, "lookup %d found %zu rows\n", g, rows.size());
        ++n;
      }
      done += n;
    });
  }
  std::this_thread::sleep_for(kRunFor);
  stop = true;
  for (auto& w : workers) w.join();
  return done / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qm::bench::quietLogs();
  auto options = qm::bench::parseOptions(argc, argv, "bench_database", "brenvik_bench_database");
  if (!options) return 2;
  try {
    qm::bench::BenchDatabase bench(*options);
    auto client = bench.database()->client();
    client->execute(lcBench(),
                    "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) "
                    "SELECT gen_random_uuid(), 's' || (g % $1), (g / $1)::text, 'Card ' || g, 'common' "
                    "FROM generate_series(0, $2 - 1) AS g",
                    {qm::pg::bind(std::int64_t{kSets}), qm::pg::bind(std::int64_t{kPrintings})});
    client->execute(lcBench(), "ANALYZE scryfall_cards");

    lookupsPerSecond(*client, 8);  // warm up: opens the connections the runs below reuse
    const double one = lookupsPerSecond(*client, 1);
    const double eight = lookupsPerSecond(*client, 8);
    std::printf("1 thread:  %.0f statements/s\n8 threads: %.0f statements/s\n", one, eight);
    std::printf("pool_lookup printings=%d threads1_per_s=%.0f threads8_per_s=%.0f ratio=%.2f\n", kPrintings,
                one, eight, eight / one);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_database failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
