// The library screen on generated libraries of 50,000 and 100,000 rows, offscreen: a reload
// with a colour filter (every row fetched, filtered and shown), a search for a substring
// every name holds, re-sorts by Name and by Value, and the JSON backup and detailed CSV
// exports. For each: milliseconds, peak resident MB during it, and the longest the GUI
// thread went without turning its event loop (a 5 ms heartbeat). Usage:
//   bench_library [--host H --port P --user U --database D] [--sizes 50000,100000]

#include "env/AppEnvironment.h"
#include "library/LibraryTableModel.h"
#include "library/LibraryView.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

using namespace qm;

namespace {

// Resets the kernel's peak resident size of this process, so each step has its own.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The kernel gives VmHWM in kB after a six-character label, and stod skips the blanks and stops at
// the unit, so a line with 204800 kB comes back as 200. The figure is 0 when the file or the line
// is not there.
double peakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Stands in for the save dialog and answers within the call itself, so an export goes straight on
// without a user. The file goes to whatever `path` holds at that moment, which is why it is set
// before each export starts.
class SaveTo : public design::SaveDialog {
 public:
  QString path;
  void choosePath(QWidget*, const design::SaveRequest&,
                  std::function<void(std::optional<QString>)> done) override {
    done(path);
  }
};

struct Step {
  double ms = 0;
  double mb = 0;
  double stallMs = 0;
};

// Runs `start`, then turns the event loop until `done` holds, timing it all and the longest
// gap between two heartbeats.
Step measure(const std::function<void()>& start, const std::function<bool()>& done) {
  QElapsedTimer beat;
  double stall = 0;
  QTimer heartbeat;
  heartbeat.setInterval(5);
  // A timer can only fire when the event loop turns, so work that blocks the GUI thread for 300 ms
  // shows up here as a gap of about 300, while an idle loop gives gaps of about 5.
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    stall = std::max(stall, double(beat.nsecsElapsed()) / 1e6);
    beat.restart();
  });
  // The peak restarts from what is resident now, not from zero, so `mb` includes memory the
  // process already held before the step.
  resetPeak();
  QElapsedTimer clock;
  clock.start();
  // The beat must run before `start` is called: the part of the work done inside that call blocks
  // the loop too and belongs in the stall.
  beat.start();
  heartbeat.start();
  start();
  // Waiting turns the event loop, which lets both the work and the heartbeat go on. After ten
  // minutes the step is given up with a message, and the figures so far are still returned.
  if (!QTest::qWaitFor(done, 600000)) std::fprintf(stderr, "bench_library: a step did not finish\n");
  // The last gap is still open when `done` first holds, as no heartbeat has closed it yet. Without
  // this line a block at the very end of a step would go uncounted.
  stall = std::max(stall, double(beat.nsecsElapsed()) / 1e6);
  return {double(clock.nsecsElapsed()) / 1e6, peakMb(), stall};
}

// Both inserts build the id from md5('p' || g), so library row g is a copy of catalogue printing
// g. The other columns cycle with g: row 1234 is priced 12.34 and is the third of the four
// rarities.
void seed(bench::BenchDatabase& db, int rows) {
  auto client = db.database()->client();
  static const QLoggingCategory log("bench.library");
  const std::string n = std::to_string(rows);
  client->query(
      log,
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd, "
      "color_identity, type_line) SELECT md5('p' || g)::uuid, 'bch', g::text, 'Bench Card ' || g, "
      "(ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], (g % 5000) / 100.0 || '', "
      "(ARRAY['W','U','B','R','G','U,R','W,B','','G,W'])[1 + g % 9], "
      "(ARRAY['Instant','Creature — Elf','Land','Artifact','Sorcery'])[1 + g % 5] "
      "FROM generate_series(1, " +
          n + ") g");
  // Each row goes into the unassigned box, which the re-sort step in main relies on. Scan times
  // step back one second per row, so row 1 is the newest.
  client->query(
      log,
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, last_scanned_at, first_scanned_at) SELECT md5('p' || g)::uuid, 'Bench Card ' || g, 'bch', "
      "g::text, (ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], 1 + g % 4, false, "
      "(SELECT id FROM boxes WHERE is_unassigned), now() - g * interval '1 second', "
      "now() - g * interval '1 second' FROM generate_series(1, " +
          n + ") g");
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is built, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bench::quietLogs();
  const auto options = bench::parseOptions(argc, argv, "bench_library", "quiremark_bench_library", {"sizes"});
  if (!options) return 2;
  QStringList headline{QStringLiteral("library")};
  for (const QString& sizeText : options->flag("sizes", "50000,100000").split(',')) {
    const int size = sizeText.toInt();
    // Each size gets its own database object and environment. They are declared in the order
    // database, environment, view, and so torn down in reverse: the view goes before the
    // environment it uses, and the database last.
    bench::BenchDatabase db(*options);
    seed(db, size);
    app::AppEnvironment::Options envOptions;
    const DatabaseConfig config = db.config();
    envOptions.loadConfig = [config] { return config; };
    envOptions.endpoints = http::Endpoints::allAt(QStringLiteral("http://127.0.0.1:1"));
    app::AppEnvironment env(envOptions);
    auto saves = std::make_shared<SaveTo>();
    QTemporaryDir dir;
    library::LibraryView view(env, {.saveDialog = saves, .detailSheet = {}, .symbols = nullptr});
    view.resize(1280, 800);

    // Counters rather than flags: a step notes the count before it starts and waits for it to
    // rise, which works whether the signal comes inside the call or later from the event loop.
    int reloads = 0, sorts = 0, exports = 0;
    QObject::connect(&view, &library::LibraryView::reloadFinished, [&] { ++reloads; });
    QObject::connect(&view, &library::LibraryView::resorted, [&] { ++sorts; });
    QObject::connect(&view, &library::LibraryView::exportFinished, [&](bool) { ++exports; });
    view.show();
    // The first load that follows show() has to end before any step begins, or its signal would be
    // taken for the end of the colour reload.
    if (!QTest::qWaitFor([&] { return reloads == 1; }, 600000)) return 1;

    auto reloadWith = [&](library::LibraryFilters f) {
      const int before = reloads;
      return measure(
          [&] {
            view.setFilters(f);
            view.reloadRows();
          },
          [&] { return reloads > before; });
    };
    library::LibraryFilters red;
    red.colorSelection = {"R"};
    const Step colour = reloadWith(red);
    // Read at once, because the next reload fills the same model with other rows.
    const int shownRed = view.model()->rowCount();
    library::LibraryFilters search;
    search.searchText = "card 1";
    const Step find = reloadWith(search);
    // Re-sorts over every fetched row: a filter that keeps them all (a location filter).
    library::LibraryFilters all;
    for (const Box& box : view.boxes())
      if (box.isUnassigned) all.locationFilter = box.id;
    // This reload only sets the stage for the two sorts, so its figures are dropped.
    reloadWith(all);
    const int sorted = view.model()->rowCount();
    auto resort = [&](int column) {
      const int before = sorts;
      return measure([&] { view.headerClicked(column); }, [&] { return sorts > before; });
    };
    const Step byName = resort(library::LibraryTableModel::Name);
    const Step byValue = resort(library::LibraryTableModel::Value);
    auto exportAs = [&](CardExport::Format format, const char* file) {
      // SaveTo hands this path over as soon as the export asks, so it must be in place before the
      // measured call.
      saves->path = dir.filePath(QString::fromLatin1(file));
      const int before = exports;
      return measure([&] { view.exportLibrary(format); }, [&] { return exports > before; });
    };
    const Step json = exportAs(CardExport::Format::json, "library.json");
    const Step csv = exportAs(CardExport::Format::detailedCSV, "library.csv");

    std::printf("rows=%d colour_rows=%d sorted_rows=%d\n", size, shownRed, sorted);
    const std::pair<const char*, Step> steps[] = {{"colour", colour},    {"search", find},
                                                  {"sort_name", byName}, {"sort_value", byValue},
                                                  {"export_json", json}, {"export_csv", csv}};
    // Whole thousands, so 50000 becomes 50k in the figure names and keeps the sizes apart in the
    // shared headline.
    const QString k = QString::number(size / 1000) + QStringLiteral("k");
    double worstStall = 0;
    for (const auto& [name, step] : steps) {
      std::printf("%s %s ms=%.0f peak_mb=%.0f stall_ms=%.1f\n", qPrintable(k), name, step.ms, step.mb,
                  step.stallMs);
      headline << QStringLiteral("%1_%2_ms=%3").arg(name, k).arg(step.ms, 0, 'f', 0)
               << QStringLiteral("%1_%2_mb=%3").arg(name, k).arg(step.mb, 0, 'f', 0);
      worstStall = std::max(worstStall, step.stallMs);
    }
    // The headline keeps one stall per size, the worst of the six steps; the lines printed above
    // give it step by step.
    headline << QStringLiteral("stall_%1_ms=%2").arg(k).arg(worstStall, 0, 'f', 1);
  }
  std::printf("%s\n", qPrintable(headline.join(' ')));
  return 0;
}
