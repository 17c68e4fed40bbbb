#pragma once

#include "catalogue/BulkDataFetcher.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "database/AppMetadataStore.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qm {

// The catalogue import that first-run onboarding and the settings screen both run: find the
// bulk file, download it to a temporary file, decode every record, write them all into
// scryfall_cards and record when and what was imported, all in one transaction: any failure
// (a bad record, a refused write, a lost server, a failed metadata write) leaves the catalogue
// and its metadata exactly as they were. A file without records writes no metadata. The
// temporary file is removed whatever happens, and the next import removes one a killed run
// left behind.
class CatalogueImporter {
 public:
  struct Progress {
    enum class Phase { downloading, writing };
    Phase phase = Phase::downloading;
    // Bytes received, or records written.
    std::int64_t done = 0;
    // The file's size when known; for records, known once the file has been split (soon
    // after writing starts).
    std::optional<std::int64_t> total;
    bool operator==(const Progress&) const = default;
  };
  using ProgressHandler = std::function<void(const Progress&)>;

  // What the screens show when a downloaded file held no records (nothing is recorded then).
  static constexpr const char* kEmptyCatalogueText =
      "The downloaded catalogue file holds no cards. Nothing was imported; try again later.";

  // The bulk file's server answered with something other than success.
  class DownloadError : public std::runtime_error {
   public:
    DownloadError(int status, const QString& host);
    int status() const { return status_; }
    const QString& host() const { return host_; }

   private:
    int status_;
    QString host_;
  };

  struct Outcome {
    BulkDataFetcher::DefaultCardsInfo source;
    std::int64_t records = 0;
  };

  // `temporaryFolder` defaults to the system's temporary folder.
  CatalogueImporter(const BulkDataFetcher& fetcher, AppMetadataStore& metadata, QString temporaryFolder = {});

  // Runs the whole import on the calling thread. Throws the first failure unchanged:
  // discovery's, the download's (http::HttpError, or DownloadError for a reply that is not a
  // success), decoding's (DecodingError) or the database's (pg::Error).
  Outcome importCatalogue(const ProgressHandler& progress = {}) const;

  // The same import from a bulk file already on this machine (plain JSON or gzip), recorded
  // with `source`'s update time; reports the writing phase only. The file is left in place.
  Outcome importFile(const QString& path, const BulkDataFetcher::DefaultCardsInfo& source,
                     const ProgressHandler& progress = {}) const;

  void setBatchSize(std::size_t records) { batchSize_ = records; }

 private:
  void recordImport(pg::Session& session, const BulkDataFetcher::DefaultCardsInfo& info) const;

  const BulkDataFetcher& fetcher_;
  AppMetadataStore& metadata_;
  QString temporaryFolder_;
  std::size_t batchSize_ = ScryfallBulkCardWriter::kDefaultBatchSize;
};

}  // namespace qm
