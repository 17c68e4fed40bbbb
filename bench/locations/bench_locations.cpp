// The location inspector on a generated catalogue of 100,000 printings and a location of
// 50,000 rows, offscreen: the inspector opened until its first rows are painted (its fade not
// counted), and each of the four exports built and written. Milliseconds each, and the peak
// resident MB of the whole run. Usage:
//   bench_locations [--host H --port P --user U --database D]

#include "env/AppEnvironment.h"
#include "locations/BoxesView.h"
#include "locations/LocationDetailSheet.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

using namespace qm;

namespace {

constexpr int kPrintings = 100000;
// Seeding takes every second printing, so this may be at most half of kPrintings: row 50000 refers
// to printing 100000, the last one there is.
constexpr int kRows = 50000;

// Converts the kernel's kB to MB. The mark is not reset in this program, so the result covers
// everything since the process began, seeding included.
double peakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Answers the request for a path inside the call, with no dialog shown, so the timed export does
// not wait for a user.
class SaveTo : public design::SaveDialog {
 public:
  QString path;
  void choosePath(QWidget*, const design::SaveRequest&,
                  std::function<void(std::optional<QString>)> done) override {
    done(path);
  }
};

// The order matters: the card rows look their box up by name, so the binder has to be inserted
// before them.
void seed(bench::BenchDatabase& db) {
  auto client = db.database()->client();
  static const QLoggingCategory log("bench.locations");
  client->query(
      log,
      "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd) "
      "SELECT md5('p' || g)::uuid, 'bch', g::text, 'Bench Card ' || g, "
      "(ARRAY['common','uncommon','rare','mythic'])[1 + g % 4], (g % 5000) / 100.0 || '' "
      "FROM generate_series(1, " +
          std::to_string(kPrintings) + ") g");
  client->query(log, "INSERT INTO boxes (name) VALUES ('Bench binder')");
  // Row g hashes 'p' || 2g, the same text the catalogue used for printing 2g, so the ids match:
  // row 3 is printing 6. Every seventh row is foil and quantities run from 1 to 4.
  client->query(
      log,
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id) SELECT md5('p' || (g * 2))::uuid, 'Bench Card ' || (g * 2), 'bch', (g * 2)::text, "
      "'rare', 1 + g % 4, g % 7 = 0, (SELECT id FROM boxes WHERE name = 'Bench binder') "
      "FROM generate_series(1, " +
          std::to_string(kRows) + ") g");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bench::quietLogs();
  const auto options = bench::parseOptions(argc, argv, "bench_locations", "quiremark_bench_locations", {});
  if (!options) return 2;
  bench::BenchDatabase db(*options);
  seed(db);
  app::AppEnvironment::Options envOptions;
  const DatabaseConfig config = db.config();
  envOptions.loadConfig = [config] { return config; };
  envOptions.endpoints = http::Endpoints::allAt(QStringLiteral("http://127.0.0.1:1"));
  app::AppEnvironment env(envOptions);
  auto saves = std::make_shared<SaveTo>();
  QTemporaryDir dir;

  locations::BoxesView view(env, saves);
  view.resize(1400, 900);
  // The spy is connected before show(), so the signal of the first load cannot come before anyone
  // listens.
  QSignalSpy reloaded(&view, &locations::BoxesView::reloadFinished);
  view.show();
  if (!reloaded.wait(600000)) return 1;
  Box binder;
  for (const Box& b : view.boxes())
    if (b.name == QLatin1String("Bench binder")) binder = b;

  // Opened until the first rows are painted.
  QElapsedTimer clock;
  clock.start();
  view.openDetail(binder);
  locations::LocationDetailSheet* sheet = view.inspector();
  if (!QTest::qWaitFor([&] { return !sheet->isLoading(); }, 600000)) return 1;
  // Pending events, such as layout work, run first; repaint() then paints within the call, where
  // update() would only queue it. The clock read next therefore includes the painting.
  QCoreApplication::processEvents();
  sheet->cardList()->viewport()->repaint();
  const double openMs = double(clock.nsecsElapsed()) / 1e6;
  const auto rows = sheet->rows().size();

  // Filled in the order of allCases(), while the printf below names the slots simple, detailed,
  // decklist and JSON. A format added or moved there needs a change in both places here.
  double exportMs[4] = {};
  int i = 0;
  for (CardExport::Format format : CardExport::Format::allCases()) {
    saves->path = dir.filePath(QStringLiteral("out.") + format.rawValue());
    // A new spy for each format, so that front() is the signal of this export and not of an
    // earlier one.
    QSignalSpy finished(sheet, &locations::LocationDetailSheet::exportFinished);
    clock.restart();
    sheet->chooseExportFormat(format);
    // The signal must also carry true. A failed export ends the run with status 1, so no time is
    // printed for a file that was not written.
    if (!finished.wait(600000) || !finished.front().front().toBool()) {
      std::fprintf(stderr, "bench_locations: export %s failed\n", qPrintable(format.rawValue()));
      return 1;
    }
    exportMs[i++] = double(clock.nsecsElapsed()) / 1e6;
  }
  std::printf(
      "locations rows=%zu open_ms=%.0f export_simple_ms=%.0f export_detailed_ms=%.0f "
      "export_decklist_ms=%.0f export_json_ms=%.0f peak_mb=%.0f\n",
      rows, openMs, exportMs[0], exportMs[1], exportMs[2], exportMs[3], peakMb());
  return 0;
}
