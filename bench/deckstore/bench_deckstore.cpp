// Times the deck store against a generated catalogue and library:
//   replace  - replaceCards of a 100-line deck over 100,000 catalogue printings
//   coverage - coverage of 50 decks of 100 lines each over a 50,000-row library
// Creates its own database, drops it when done, and prints its figures last as key=value.

#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/DeckStore.h"
#include "database/Migrator.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Q_LOGGING_CATEGORY(lcBench, "bench.deckstore")

constexpr int kPrintings = 100000;
constexpr int kSets = 500;     // 200 collector numbers per set
constexpr int kNames = 20000;  // 5 printings per name
constexpr int kLibraryRows = 50000;
constexpr int kDeckLines = 100;
constexpr int kDecks = 50;
constexpr int kReplaceRounds = 20;
constexpr int kCoverageRounds = 5;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A deck of the import's usual mix: most lines name set and number, some carry a number the
// catalogue lacks (so the name lookup follows), some only a name, a few match nothing.
std::vector<qm::ImportedCard> deckLines(int deck) {
  std::vector<qm::ImportedCard> cards;
  for (int i = 0; i < kDeckLines; ++i) {
    const int g = 1 + (deck * 7919 + i * 104729) % kPrintings;  // a printing of the catalogue
    qm::ImportedCard c;
    c.name = QStringLiteral("Card %1").arg(g % kNames);
    c.quantity = 1 + i % 4;
    c.board = i == 0 ? QStringLiteral("commander") : i < 90 ? QStringLiteral("main") : QStringLiteral("side");
    c.foil = i % 9 == 0;
    if (i % 10 < 6) {
      c.setCode = QStringLiteral("S%1").arg(g % kSets);
      c.collectorNumber = QString::number(g / kSets);
    } else if (i % 10 < 8) {
      c.setCode = QStringLiteral("s%1").arg(g % kSets);
      c.collectorNumber = QStringLiteral("999x");
    } else if (i % 20 == 19) {
      c.name = QStringLiteral("Homebrew %1-%2").arg(deck).arg(i);
    }
    cards.push_back(c);
  }
  return cards;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the figures stay after the log lines in a shared pipe
  qm::bench::quietLogs();
  auto options = qm::bench::parseOptions(argc, argv, "bench_deckstore", "brenvik_bench_deckstore");
  if (!options) return 2;
  int status = 0;
  try {
    qm::bench::BenchDatabase bench(*options);
    const auto& database = bench.database();
    auto& client = *database->client();

    auto start = Clock::now();
    client.execute(
        lcBench(),
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd)\n"
        "SELECT md5('printing' || g)::uuid, 's' || (g % $1), (g / $1)::text, 'Card ' || (g % $2),\n"
        "       (ARRAY['common', 'uncommon', 'rare', 'mythic'])[1 + g % 4], (g % 5000) / 100.0 || ''\n"
        "FROM generate_series(1, $3) AS g",
        {qm::pg::bind(kSets), qm::pg::bind(kNames), qm::pg::bind(kPrintings)});
    client.execute(lcBench(), "INSERT INTO boxes (name) SELECT 'Box ' || b FROM generate_series(1, 20) AS b");
    // One library row per printing for the first 50,000, spread over the locations.
    client.execute(
        lcBench(),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag,\n"
        "                   box_id)\n"
        "SELECT sc.scryfall_id, sc.name, upper(sc.set_code), sc.collector_number, sc.rarity,\n"
        "       1 + g % 4, g % 7 = 0, (SELECT min(id) FROM boxes) + g % 20\n"
        "FROM generate_series(1, $1) AS g\n"
        "JOIN scryfall_cards sc ON sc.scryfall_id = md5('printing' || g)::uuid",
        {qm::pg::bind(kLibraryRows)});
    client.execute(lcBench(), "ANALYZE");
    std::printf("setup printings=%d library_rows=%d ms=%.0f\n", kPrintings, kLibraryRows, msSince(start));

    qm::DeckStore store(database);
    std::vector<std::int64_t> decks;
    for (int d = 0; d < kDecks; ++d)
      decks.push_back(store.createDeck(QStringLiteral("Deck %1").arg(d), QStringLiteral("commander"),
                                       QStringLiteral("plain"), std::nullopt));

    std::vector<double> replaceMs;
    for (int round = 0; round < kReplaceRounds; ++round) {
      const auto cards = deckLines(round);
      start = Clock::now();
      store.replaceCards(decks[0], cards);
      replaceMs.push_back(msSince(start));
    }
    for (int d = 1; d < kDecks; ++d) store.replaceCards(decks[d], deckLines(d));
    std::printf("replace lines=%d rounds=%d median_ms=%.2f min_ms=%.2f\n", kDeckLines, kReplaceRounds,
                median(replaceMs), *std::min_element(replaceMs.begin(), replaceMs.end()));

    std::vector<double> coverageMs;
    std::int64_t owned = 0;
    for (int round = 0; round < kCoverageRounds; ++round) {
      start = Clock::now();
      for (std::int64_t id : decks) owned += store.coverage(id).totalOwned();
      coverageMs.push_back(msSince(start));
    }
    std::printf("coverage decks=%d lines=%d rounds=%d median_ms=%.2f owned=%lld\n", kDecks, kDeckLines,
                kCoverageRounds, median(coverageMs), static_cast<long long>(owned / kCoverageRounds));

    std::printf(
        "deckstore catalogue=%d replace_100_ms=%.2f library=%d coverage_50x100_ms=%.2f per_deck_ms=%.2f\n",
        kPrintings, median(replaceMs), kLibraryRows, median(coverageMs), median(coverageMs) / kDecks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_deckstore: %s\n", e.what());
    status = 1;
  }
  return status;
}
