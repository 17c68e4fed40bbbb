#include "catalogue/CatalogueImporter.h"

#include "catalogue/GzipFile.h"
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

  Outcome outcome = importFile(path, info, progress);
  file.remove();
  return outcome;
}

CatalogueImporter::Outcome CatalogueImporter::importFile(const QString& path,
                                                         const BulkDataFetcher::DefaultCardsInfo& source,
                                                         const ProgressHandler& progress) const {
  auto report = [&](std::int64_t done, std::optional<std::int64_t> total) {
    if (progress) progress(Progress{Progress::Phase::writing, done, total});
  };
  report(0, std::nullopt);

  // The reader maps the file, so a compressed one is inflated into a temporary file first;
  // that file goes when this function ends, also on failure.
  QTemporaryFile inflated(
      QDir(temporaryFolder_).filePath(QStringLiteral("quiremark-default-cards-XXXXXX.json")));
  QString plainPath = path;
  if (isGzipFile(path)) {
    if (!inflated.open())
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
    inflated.close();
    inflateGzipFile(path, inflated.fileName());
    plainPath = inflated.fileName();
  }

  auto client = fetcher_.database().client();
  const std::int64_t total = ScryfallBulkCardWriter::importFile(
      *client, BulkDataFetcher::logger(), plainPath,
      [&](std::int64_t written, std::optional<std::int64_t> records) { report(written, records); },
      batchSize_);
  report(total, total);

  // A file without records imported nothing, and the drivers report it as a failure: recording
  // it would claim a catalogue that is not there.
  if (total > 0) recordImport(source);
  return Outcome{source, total};
}

}  // namespace qm
