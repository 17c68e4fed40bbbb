#include "catalogue/CatalogueImporter.h"

#include "database/Database.h"
#include "model/Iso8601.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace qm {

CatalogueImporter::CatalogueImporter(const BulkDataFetcher& fetcher, AppMetadataStore& metadata,
                                     QString temporaryFolder)
    : fetcher_(fetcher),
      metadata_(metadata),
      temporaryFolder_(temporaryFolder.isEmpty() ? QDir::tempPath() : std::move(temporaryFolder)) {}

void CatalogueImporter::recordImport(const BulkDataFetcher::DefaultCardsInfo& info) const {
  // The cards are in; a failed write only loses the record of when, so it is dropped and
  // start-up goes on. The second key follows only a successful first.
  using namespace std::chrono;
  try {
    metadata_.setValue(Iso8601::format(time_point_cast<microseconds>(system_clock::now())),
                       QString::fromLatin1(AppMetadataStore::kLastImportAtKey));
    metadata_.setValue(info.updatedAt, QString::fromLatin1(AppMetadataStore::kLastRemoteUpdatedAtKey));
  } catch (const std::exception&) {
  }
}

CatalogueImporter::Outcome CatalogueImporter::importCatalogue(const ProgressHandler& progress) const {
  auto report = [&](Progress::Phase phase, std::int64_t done, std::optional<std::int64_t> total) {
    if (progress) progress(Progress{phase, done, total});
  };

  const BulkDataFetcher::DefaultCardsInfo info = fetcher_.fetchDefaultCardsInfo();

  // Removed when this function ends, also on failure.
  QTemporaryFile file(QDir(temporaryFolder_).filePath(QStringLiteral("quiremark-default-cards-XXXXXX.json")));
  if (!file.open()) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
  const QString path = file.fileName();
  file.close();

  // The address may come from the mirror's reply; the client refuses anything but https (and
  // http to this machine), also after redirects.
  http::Request request = http::Request::get(info.downloadURL);
  request.onProgress = [&](const http::Progress& p) {
    report(Progress::Phase::downloading, p.bytesReceived, p.bytesExpected ? p.bytesExpected : info.sizeBytes);
  };
  fetcher_.http().download(request, path);

  report(Progress::Phase::writing, 0, std::nullopt);
  auto client = fetcher_.database().client();
  const std::int64_t total = ScryfallBulkCardWriter::importFile(
      *client, BulkDataFetcher::logger(), path,
      [&](std::int64_t written, std::optional<std::int64_t> records) {
        report(Progress::Phase::writing, written, records);
      },
      batchSize_);
  file.remove();
  report(Progress::Phase::writing, total, total);

  // A file without records imported nothing, and the drivers report it as a failure: recording
  // it would claim a catalogue that is not there.
  if (total > 0) recordImport(info);
  return Outcome{info, total};
}

}  // namespace qm
