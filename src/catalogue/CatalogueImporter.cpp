#include "catalogue/CatalogueImporter.h"

#include "catalogue/GzipFile.h"
#include "database/Database.h"
#include "model/Iso8601.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace qm {

CatalogueImporter::CatalogueImporter(const BulkDataFetcher& fetcher, AppMetadataStore& metadata,
                                     QString temporaryFolder)
    : fetcher_(fetcher),
      metadata_(metadata),
      temporaryFolder_(temporaryFolder.isEmpty() ? QDir::tempPath() : std::move(temporaryFolder)) {}

namespace {

constexpr const char* kTemporaryPrefix = "quiremark-default-cards-";

QString temporaryTemplate(const QString& folder) {
  return QDir(folder).filePath(QString::fromLatin1(kTemporaryPrefix) + QStringLiteral("XXXXXX.json"));
}

QString lockPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("quiremark-catalogue-import.lock"));
}

bool sameFile(int fd, const QByteArray& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Every import holds a shared claim on the folder's lock file while its temporary files exist,
// so the downloads of killed runs (a download is about 200 MB) are removed only under an
// exclusive claim: when no other import, in this process or another, is using the folder. The
// kernel drops a killed run's claim with its process. The last import out removes the lock
// file; one that opened a file since unlinked tries again.
class FolderClaim {
 public:
  explicit FolderClaim(const QString& folder) : path_(QFile::encodeName(lockPath(folder))) {
    for (;;) {
      fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path_.toStdString());
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && sameFile(fd_, path_)) removeLeftovers(folder);
      // From exclusive (or nothing) to shared: waits only while another import clears leftovers.
      int taken;
      while ((taken = ::flock(fd_, LOCK_SH)) != 0 && errno == EINTR) {
      }
      if (taken != 0) {
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "cannot lock " + path_.toStdString());
      }
      if (sameFile(fd_, path_)) return;
      ::close(fd_);
    }
  }
  ~FolderClaim() {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && sameFile(fd_, path_)) ::unlink(path_.constData());
    ::close(fd_);
  }
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;

 private:
  static void removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({QString::fromLatin1(kTemporaryPrefix) + QStringLiteral("*.json")},
                                            QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) QFile::remove(dir.filePath(name));
  }

  QByteArray path_;
  int fd_ = -1;
};

}  // namespace

CatalogueImporter::DownloadError::DownloadError(int status, const QString& host)
    : std::runtime_error(QStringLiteral("The catalogue download from %1 failed with HTTP status %2.")
                             .arg(host)
                             .arg(status)
                             .toStdString()),
      status_(status),
      host_(host) {}

void CatalogueImporter::recordImport(pg::Session& session,
                                     const BulkDataFetcher::DefaultCardsInfo& info) const {
  using namespace std::chrono;
  metadata_.setValue(session, Iso8601::format(time_point_cast<microseconds>(system_clock::now())),
                     QString::fromLatin1(AppMetadataStore::kLastImportAtKey));
  metadata_.setValue(session, info.updatedAt, QString::fromLatin1(AppMetadataStore::kLastRemoteUpdatedAtKey));
}

CatalogueImporter::Outcome CatalogueImporter::importCatalogue(const ProgressHandler& progress) const {
  auto report = [&](Progress::Phase phase, std::int64_t done, std::optional<std::int64_t> total) {
    if (progress) progress(Progress{phase, done, total});
  };

  const BulkDataFetcher::DefaultCardsInfo info = fetcher_.fetchDefaultCardsInfo();

  const FolderClaim claim(temporaryFolder_);

  // Removed when this function ends, also on failure; a killed run's goes at the next import.
  QTemporaryFile file(temporaryTemplate(temporaryFolder_));
  if (!file.open()) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
  const QString path = file.fileName();
  file.close();

  // The address may come from the mirror's reply; the client refuses anything but https (and
  // http to this machine), also after redirects.
  http::Request request = http::Request::get(info.downloadURL);
  request.onProgress = [&](const http::Progress& p) {
    report(Progress::Phase::downloading, p.bytesReceived, p.bytesExpected ? p.bytesExpected : info.sizeBytes);
  };
  const http::Response reply = fetcher_.http().download(request, path);
  // An error page in place of the file would otherwise fail as a record that does not decode.
  if (reply.status < 200 || reply.status > 299) {
    const QUrl from = reply.url.isEmpty() ? info.downloadURL : reply.url;
    throw DownloadError(reply.status, from.host());
  }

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

  const FolderClaim claim(temporaryFolder_);

  // The reader maps the file, so a compressed one is inflated into a temporary file first;
  // that file goes when this function ends, also on failure.
  QTemporaryFile inflated(temporaryTemplate(temporaryFolder_));
  QString plainPath = path;
  if (isGzipFile(path)) {
    if (!inflated.open())
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
    inflated.close();
    inflateGzipFile(path, inflated.fileName());
    plainPath = inflated.fileName();
  }

  auto client = fetcher_.database().client();
  // The rows and the record of the import commit together or not at all: start-up takes a
  // catalogue with rows for a whole one, and the metadata names what the rows came from. A
  // file without records imported nothing, and the drivers report it as a failure: recording
  // it would claim a catalogue that is not there.
  const std::int64_t total = ScryfallBulkCardWriter::importFile(
      *client, BulkDataFetcher::logger(), plainPath,
      [&](std::int64_t written, std::optional<std::int64_t> records) { report(written, records); },
      batchSize_,
      [&](pg::Session& session, std::int64_t records) {
        if (records > 0) recordImport(session, source);
      });
  report(total, total);
  return Outcome{source, total};
}

}  // namespace qm
