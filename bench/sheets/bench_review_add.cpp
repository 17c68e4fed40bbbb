// The review queue and manual add sheets over a generated catalogue of 100,000 printings and
// 600 flagged rows: the review sheet from showing until its first row is prepared, once for a
// first row found by set and number and once for one where every lookup runs (the best of the
// runs); the manual sheet from the end of its pause until the suggestions are shown, for
// queries of 2 to 5 letters (median and 95th percentile). Creates its own database and drops it.
//   bench_review_add [--host H --port P --user U --database D] [--runs N]
// Last line: sheets printings=… review_rows=… review_ready_hit_ms=… review_ready_miss_ms=…
//            suggest_median_ms=… suggest_p95_ms=…
#include "env/AppEnvironment.h"
#include "sheets/ManualAddCardSheet.h"
#include "sheets/ReviewQueueSheet.h"
#include "sheets/SheetServices.h"
#include "support/BenchDatabase.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

using namespace qm;

namespace {

constexpr int kPrintings = 100000;
constexpr int kFlagged = 600;

void exec(app::AppEnvironment& env, const std::string& sql) {
  static const QLoggingCategory log("bench.sheets", QtWarningMsg);
  env.database()->client()->execute(log, sql, {});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  bench::quietLogs();
  QLoggingCategory::setFilterRules("brenvik.*=false\nping=false\nboot=false\nqt.*=false");
  const auto options =
      bench::parseOptions(argc, argv, "bench_review_add", "quiremark_bench_review_add", {"runs"});
  if (!options) return 2;
  const int runs = options->flag("runs", "5").toInt();
  if (runs <= 0) return 2;

  double hitMs = 1e9, missMs = 1e9, medianMs = 0, p95Ms = 0;
  std::size_t reviewRows = 0;
  try {
    bench::BenchDatabase db(*options);
    app::AppEnvironment::Options envOptions;
    envOptions.loadConfig = [config = db.config()] { return config; };
    envOptions.backfillSetNames = [](app::AppEnvironment&) {};
    envOptions.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    app::AppEnvironment env(envOptions);
    auto boot = env.bootstrap();
    bench::waitUntil([&] { return boot.isFinished(); });

    // Names of two hex words, about 5 printings each.
    exec(env,
         "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) SELECT "
         "gen_random_uuid(), 's' || (g % 500), g::text, initcap(substr(md5((g / 5)::text), 1, 6) || ' ' || "
         "substr(md5((g / 5)::text), 7, 5)), 'common' FROM generate_series(1, " +
             std::to_string(kPrintings) + ") g");
    exec(env, "ANALYZE scryfall_cards");
    exec(env,
         "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
         "box_id, needs_review, first_scanned_at, last_scanned_at) SELECT gen_random_uuid(), 'Row ' || g, "
         "'s' || (g % 500), g::text, 'common', 1, false, " +
             std::to_string(env.unassignedBoxId()) +
             ", true, now() - g * interval '1 second', "
             "now() - g * interval '1 second' FROM generate_series(1, " +
             std::to_string(kFlagged) + ") g");

    auto services = std::make_shared<sheets::EnvSheetServices>(env);
    auto openReview = [&] {
      QElapsedTimer clock;
      sheets::ReviewQueueSheet sheet(services, {});
      clock.start();
      sheet.show();
      bench::waitUntil([&] { return !sheet.state().loading; });
      const double ms = clock.nsecsElapsed() / 1e6;
      reviewRows = sheet.state().queue.size();
      return ms;
    };
    // Newest row: found by its set code and number.
    for (int run = 0; run < runs; ++run) hitMs = std::min(hitMs, openReview());
    // Newest row: no such number, and a name nothing matches, so every lookup runs.
    exec(env, "UPDATE cards SET collector_number = 'x', name = 'Qqqqqq Zzzzzz' WHERE name = 'Row 1'");
    for (int run = 0; run < runs; ++run) missMs = std::min(missMs, openReview());

    std::vector<double> times;
    const QStringList queries = {"ab",   "c4",    "7f",    "abc",  "e0d", "91b", "ab12", "f00d",
                                 "c0ff", "ab123", "a1 b2", "dead", "be",  "ef0", "3a5c"};
    sheets::ManualAddCardSheet sheet(services, {}, {}, nullptr,
                                     {std::chrono::milliseconds(0), std::chrono::hours(1)});
    sheet.show();
    auto* field = sheet.findChild<QLineEdit*>(QStringLiteral("nameField"));
    for (int run = 0; run < runs; ++run)
      for (const QString& q : queries) {
        bool done = false;
        auto c = QObject::connect(&sheet, &sheets::ManualAddCardSheet::searchFinished, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        field->setText(q);
        bench::waitUntil([&] { return done; });
        QCoreApplication::processEvents();  // the list laid out and drawn
        times.push_back(clock.nsecsElapsed() / 1e6);
        QObject::disconnect(c);
      }
    std::sort(times.begin(), times.end());
    medianMs = times[times.size() / 2];
    p95Ms = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    std::printf("review opened (best of %d): hit %.1f ms, miss %.1f ms; %zu suggestion queries\n", runs,
                hitMs, missMs, times.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_review_add: %s\n", e.what());
    return 1;
  }
  std::printf(
      "sheets printings=%d review_rows=%zu review_ready_hit_ms=%.1f review_ready_miss_ms=%.1f "
      "suggest_median_ms=%.1f suggest_p95_ms=%.1f\n",
      kPrintings, reviewRows, hitMs, missMs, medianMs, p95Ms);
  return 0;
}
