// The catalogue import on one bulk file (100,000 generated printings of about 4 KB, or the
// file given with --file) against one server, each from an empty table: first the records
// decoded as ScryfallBulkCard values and written one statement per record, each committed on
// its own; then our import, decoding straight into batches that are written while the rest
// is decoded. Prints seconds, rows per second, their ratio and the peak memory of our import;
// the last line is key=value.

#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/ScryfallBulkCard.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

Q_LOGGING_CATEGORY(lcBench, "bench.catalogue")

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The kernel's record of this process's peak resident memory (VmHWM), in MB.
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// Starts the peak over from the current size, so the figure covers one phase only.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string tableDigest(qm::pg::Client& client) {
  return client
      .query(
          lcBench(),
          "SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t.scryfall_id), '')) FROM scryfall_cards t")
      .scalar<std::string>()
      .value_or("");
}

struct Run {
  double seconds = 0;
  std::int64_t rows = 0;
};

// Decodes the file with `decode`, then writes what it gave with `write`, from an empty table.
template <typename Decode, typename Write>
Run importOnce(qm::pg::Client& client, Decode decode, Write write) {
  client.execute(lcBench(), "TRUNCATE scryfall_cards");
  const auto start = Clock::now();
  const auto decoded = decode();
  const double decodeSeconds = secondsSince(start);
  const std::int64_t rows = write(decoded);
  const double total = secondsSince(start);
  std::printf("  decode %.2f s, write %.2f s\n", decodeSeconds, total - decodeSeconds);
  return Run{total, rows};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  auto options = qm::bench::parseOptions(argc, argv, "bench_catalogue_import",
                                         "brenvik_bench_catalogue_import", {"file", "rows", "batch"});
  if (!options) return 2;
  int status = 0;
  try {
    QTemporaryDir temp;
    QString path = options->flag("file");
    if (path.isEmpty()) {
      const auto rows = options->flag("rows", "100000").toULongLong();
      path = temp.filePath("default-cards.json");
      const auto start = Clock::now();
      qm::test::BulkFileGenerator(qm::test::BulkFileOptions{}).writeFile(path.toStdString(), rows);
      std::printf("generated %llu records in %.1f s\n", static_cast<unsigned long long>(rows),
                  secondsSince(start));
    }
    const double fileMb = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("bulk file %s: %.0f MB\n", qPrintable(path), fileMb);

    qm::bench::BenchDatabase bench(*options);
    auto client = bench.database()->client();

    std::printf("one statement per record:\n");
    const Run perRow = importOnce(
        *client, [&] { return qm::ScryfallBulkCard::decodeFile(path); },
        [&](const auto& cards) {
          qm::ScryfallBulkCardWriter::upsertCardsOneByOne(*client, lcBench(), cards);
          return static_cast<std::int64_t>(cards.size());
        });
    const std::string perRowDigest = tableDigest(*client);

    std::printf("batched:\n");
    resetPeakResident();
    client->execute(lcBench(), "TRUNCATE scryfall_cards");
    const auto start = Clock::now();
    const auto batchSize =
        options->flag("batch", QString::number(qm::ScryfallBulkCardWriter::kDefaultBatchSize)).toULongLong();
    const std::int64_t rows = qm::ScryfallBulkCardWriter::importFile(*client, lcBench(), path, {}, batchSize);
    const Run batched{secondsSince(start), rows};
    const double peakMb = peakResidentMb();
    const bool same = tableDigest(*client) == perRowDigest;

    const double ratio = perRow.seconds / batched.seconds;
    std::printf("one statement per record: %8.2f s %10.0f rows/s\n", perRow.seconds,
                perRow.rows / perRow.seconds);
    std::printf("batched:                  %8.2f s %10.0f rows/s\n", batched.seconds,
                batched.rows / batched.seconds);
    std::printf("ratio %.1f, peak memory of the batched import %.0f MB (%.2f x the file), tables %s\n", ratio,
                peakMb, peakMb / fileMb, same ? "identical" : "DIFFER");
    if (!same) status = 1;
    std::printf(
        "import rows=%lld per_row_s=%.1f batched_s=%.2f ratio=%.1f peak_mb=%.0f file_mb=%.0f fsync=%s\n",
        static_cast<long long>(batched.rows), perRow.seconds, batched.seconds, ratio, peakMb, fileMb,
        bench.fsync().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_catalogue_import failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
