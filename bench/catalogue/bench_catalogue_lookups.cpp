// Catalogue lookup latencies against a catalogue of 100,000 generated printings: exactName of
// names the catalogue holds, ocrTolerantName of reads that match nothing (both retries and
// the middle search run), and suggestNames for two-letter queries. Creates its own database,
// drops it when done, and prints ms per call, last as key=value.

#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "catalogue/ScryfallIndex.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace {

Q_LOGGING_CATEGORY(lcBench, "bench.catalogue")

using Clock = std::chrono::steady_clock;

// Mean milliseconds per call over `runs` calls, after a few warm-up calls.
double msPerCall(int runs, const std::function<void(int)>& call) {
  for (int i = 0; i < 3; ++i) call(i);
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) call(i);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  auto options = qm::bench::parseOptions(argc, argv, "bench_catalogue_lookups",
                                         "brenvik_bench_catalogue_lookups", {"rows"});
  if (!options) return 2;
  int status = 0;
  try {
    const auto rows = options->flag("rows", "100000").toLongLong();
    qm::bench::BenchDatabase bench(*options);
    auto client = bench.database()->client();
    std::vector<qm::ScryfallBulkCard> cards;
    cards.reserve(static_cast<std::size_t>(rows));
    qm::test::BulkFileGenerator gen;
    for (std::int64_t i = 0; i < rows; ++i) cards.push_back(gen.next().expected);
    qm::ScryfallBulkCardWriter::upsertCards(*client, lcBench(), cards);
    client->execute(lcBench(), "ANALYZE scryfall_cards");
    const auto printings =
        client->query(lcBench(), "SELECT count(*) FROM scryfall_cards").scalar<std::int64_t>();
    std::printf("catalogue printings=%lld\n", static_cast<long long>(printings.value_or(0)));

    qm::ScryfallIndex index(bench.database());
    std::mt19937 rng(3);
    std::size_t found = 0;
    const double exactMs =
        msPerCall(200, [&](int) { found += index.exactName(cards[rng() % cards.size()].name, 10).size(); });
    std::printf("exactName (hits):              %8.3f ms (%.1f printings per call)\n", exactMs,
                found / 203.0);

    // Letters no card name is made of, so every stage runs and finds nothing.
    auto miss = [&] {
      QString s;
      const int len = 12 + static_cast<int>(rng() % 9);
      for (int i = 0; i < len; ++i)
        s += i % 6 == 5 ? QChar(' ') : QChar(static_cast<char16_t>(u'q' + rng() % 2));
      return s;
    };
    std::size_t missed = 0;
    const double tolerantMs =
        msPerCall(100, [&](int) { missed += index.ocrTolerantName(miss(), 10).size(); });
    std::printf("ocrTolerantName (misses):      %8.3f ms (%zu found)\n", tolerantMs, missed);

    const char* pairs[] = {"an", "er", "li", "st", "ra", "on", "el", "ar", "th", "ro"};
    std::size_t suggested = 0;
    const double suggestMs = msPerCall(
        100, [&](int i) { suggested += index.suggestNames(pairs[i % std::size(pairs)], 25).size(); });
    std::printf("suggestNames (two letters):    %8.3f ms (%.1f names per call)\n", suggestMs,
                suggested / 103.0);

    std::printf("lookups rows=%lld exact_ms=%.3f tolerant_miss_ms=%.3f suggest2_ms=%.3f\n",
                static_cast<long long>(printings.value_or(0)), exactMs, tolerantMs, suggestMs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_catalogue_lookups failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
