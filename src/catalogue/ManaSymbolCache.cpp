/*
 * Fills an in-memory map of symbol pictures, first from the SVG files on disk and then over the
 * network. startHydrationIfNeeded queues hydrate, which loads the folder, has a pool thread fetch
 * the symbol table and passes that to fetchAll, which starts one fetchSymbolImage task per entry.
 * The tasks work on copies of their arguments and return a value; images_, pending_ and version_
 * are changed outside them, in the completion callbacks and the disk step, so they need no lock.
 */
#include "catalogue/ManaSymbolCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include "catalogue/ScryfallAPI.h"
#include "platform/WhenFinished.h"
#include "platform/http/HttpClient.h"

namespace qm {

namespace {

// Downloads at once; the symbol table has about a hundred entries, all on one CDN.
constexpr int kParallelDownloads = 16;

// A path inside the folder, symbolic links resolved; a path that does not exist yet is judged
// by its folder. Keeps reads and writes from following a link out of the cache.
bool staysInside(const QString& path, const QString& folder) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  // canonicalFilePath is empty for a folder that does not exist. Going on would leave "/" as the
  // prefix, which every absolute Unix path matches.
  if (root.isEmpty()) return false;
  const QFileInfo info(path);
  // Links are tested before existence because exists() is false for a dangling link. Judged by its
  // folder, such a link would pass, and a later write would create its target outside the cache.
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    return !target.isEmpty() && target.startsWith(root + QLatin1Char('/'));
  }
  if (!info.exists()) return QFileInfo(info.absolutePath()).canonicalFilePath() == root;
  // The added slash keeps sibling folders out: with the root /c/ManaSymbols, the path
  // /c/ManaSymbolsOld/W.svg is refused.
  return info.canonicalFilePath().startsWith(root + QLatin1Char('/'));
}

// File content passes the same check as a download, so a damaged file counts as absent and
// fetchSymbolImage fetches it again.
std::optional<ManaSymbolImage> readImageFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ManaSymbolCache::imageFromData(file.readAll());
}

}  // namespace

ManaSymbolCache::ManaSymbolCache(SymbolTable table, Download download, QString cacheDir, QObject* parent)
    : QObject(parent),
      table_(std::move(table)),
      download_(std::move(download)),
      cacheDir_(std::move(cacheDir)) {
  pool_.setMaxThreadCount(kParallelDownloads);
  // A folder that cannot be made only means no files: every run then downloads.
  if (!cacheDir_.isEmpty()) QDir().mkpath(cacheDir_);
}

// Creates the stop flag before delegating, so that the download lambda and stop_ can share one
// object.
ManaSymbolCache::ManaSymbolCache(const ScryfallAPI& scryfall, const http::HttpClient& http, QObject* parent)
    : ManaSymbolCache(scryfall, http, std::make_shared<std::atomic<bool>>(false), parent) {}

ManaSymbolCache::ManaSymbolCache(const ScryfallAPI& scryfall, const http::HttpClient& http,
                                 std::shared_ptr<std::atomic<bool>> stop, QObject* parent)
    : ManaSymbolCache(
          [&scryfall] {
            std::vector<SymbolEntry> entries;
            for (const auto& symbol : scryfall.symbology()) entries.push_back({symbol.symbol, symbol.svgURL});
            return entries;
          },
          [&http, stop](const QUrl& url) {
            auto request = http::Request::get(url);
            request.isCancelled = [stop] { return stop->load(); };
            return http.send(request);
          },
          defaultCacheDir(), parent) {
  // Swaps the default flag for the one the lambda captured; otherwise the destructor would set a
  // flag that no download reads.
  stop_ = std::move(stop);
}

ManaSymbolCache::~ManaSymbolCache() {
  // Children still running use the download function and the clients behind it: stop them
  // and let them end before those go away.
  stop_->store(true);
  pool_.waitForDone();
}

QString ManaSymbolCache::defaultCacheDir() {
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (caches.isEmpty()) return {};
  return QDir(caches).filePath(QStringLiteral("ManaSymbols"));
}

QString ManaSymbolCache::manaSymbolKey(const QString& symbol) {
  QString key = symbol.toUpper();
  if (key.startsWith(QLatin1Char('{'))) key.remove(0, 1);
  if (key.endsWith(QLatin1Char('}'))) key.chop(1);
  return key;
}

QString ManaSymbolCache::fileNameForKey(const QString& key) {
  QString name = key;
  // "%" has to be escaped before "/", or the "%" of a fresh "%2F" would be escaped again. "2/W"
  // becomes "2%2FW.svg".
  name.replace(QLatin1Char('%'), QLatin1String("%25"));
  name.replace(QLatin1Char('/'), QLatin1String("%2F"));
  return name + QLatin1String(".svg");
}

QString ManaSymbolCache::keyForFileName(const QString& fileName) {
  // Drops the four characters of ".svg" unchecked, so the caller must have tested the extension.
  QString key = fileName.chopped(4);
  // Undoes the escapes in reverse order. "%252F" holds no "%2F", so it correctly ends as "%2F";
  // decoding "%25" first would turn it into "/".
  key.replace(QLatin1String("%2F"), QLatin1String("/"));
  key.replace(QLatin1String("%25"), QLatin1String("%"));
  return key;
}

std::optional<ManaSymbolImage> ManaSymbolCache::imageFromData(const QByteArray& data) {
  QXmlStreamReader xml(data);
  bool sawRoot = false;
  // Reads on after the root is accepted, since an error further in, such as a document cut short,
  // only shows up at the end. Empty data also ends in an error.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && !sawRoot) {
      if (xml.name() != QLatin1String("svg")) return std::nullopt;
      sawRoot = true;
    }
  }
  if (xml.hasError() || !sawRoot) return std::nullopt;
  return ManaSymbolImage{data};
}

std::pair<QString, std::optional<ManaSymbolImage>> ManaSymbolCache::fetchSymbolImage(
    const QString& cacheDir, const QString& key, const QUrl& svgURL, const Download& download) {
  const QString path = cacheDir.isEmpty() ? QString() : QDir(cacheDir).filePath(fileNameForKey(key));
  // When this is false the file is neither read nor written, but the picture is still downloaded.
  const bool usable = !path.isEmpty() && staysInside(path, cacheDir);
  if (usable) {
    if (auto image = readImageFile(path)) return {key, image};
  }
  http::Response reply;
  try {
    reply = download(svgURL);
  } catch (...) {
    // An exception let out here would be rethrown by result() in fetchAll's callback before
    // pending_ is lowered, and hydrationFinished would never be emitted.
    return {key, std::nullopt};
  }
  if (reply.status < 200 || reply.status > 299) return {key, std::nullopt};
  auto image = imageFromData(reply.body);
  if (image && usable) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(reply.body);
  }
  return {key, image};
}

// The pointer aims into images_, so it is good only until the map next changes; null means there
// is no picture for the key.
const ManaSymbolImage* ManaSymbolCache::image(const QString& key) const {
  const auto found = images_.constFind(key);
  return found == images_.constEnd() ? nullptr : &*found;
}

void ManaSymbolCache::startHydrationIfNeeded() {
  // hydrating_ stays true once set, so later calls do nothing even if no picture ever arrived.
  if (hydrating_ || !images_.isEmpty()) return;
  hydrating_ = true;
  QMetaObject::invokeMethod(this, &ManaSymbolCache::hydrate, Qt::QueuedConnection);
}

void ManaSymbolCache::bumpVersion() {
  ++version_;
  emit versionChanged(version_);
}

void ManaSymbolCache::loadFromDisk() {
  if (cacheDir_.isEmpty()) return;
  const QDir dir(cacheDir_);
  if (!dir.exists()) return;
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names) {
    // Only the extension "svg" exactly; the rest of the name is the key as it stands.
    if (!name.endsWith(QLatin1String(".svg"), Qt::CaseSensitive)) continue;
    const QString path = dir.filePath(name);
    if (!staysInside(path, cacheDir_)) continue;
    if (auto image = readImageFile(path)) images_.insert(keyForFileName(name), *image);
  }
}

void ManaSymbolCache::hydrate() {
  loadFromDisk();
  // Lets views draw the disk pictures without waiting for the network. The other bump comes at the
  // end of fetchAll.
  if (!images_.isEmpty()) bumpVersion();

  whenFinished(this, QtConcurrent::run(&pool_, table_), [this](QFuture<std::vector<SymbolEntry>> table) {
    std::vector<SymbolEntry> entries;
    try {
      // result() rethrows whatever the table function threw on the worker.
      entries = table.result();
    } catch (...) {
      // No symbol table: the pictures from disk are all this run gets.
      emit hydrationFinished();
      return;
    }
    fetchAll(entries);
  });
}

void ManaSymbolCache::fetchAll(const std::vector<SymbolEntry>& entries) {
  if (entries.empty()) {
    bumpVersion();
    emit hydrationFinished();
    return;
  }
  // Holds the full count before any task starts. With three entries the callbacks take it to 2, 1
  // and 0, and just the last one announces the end, in whatever order they finish.
  pending_ = static_cast<int>(entries.size());
  using Fetched = std::pair<QString, std::optional<ManaSymbolImage>>;
  for (const SymbolEntry& entry : entries) {
    whenFinished(this,
                 QtConcurrent::run(&pool_, &ManaSymbolCache::fetchSymbolImage, cacheDir_,
                                   manaSymbolKey(entry.symbol), entry.svgURL, download_),
                 [this](QFuture<Fetched> fetched) {
                   const Fetched result = fetched.result();
                   // A failed fetch inserts nothing, so a picture already loaded from disk stays.
                   if (result.second) images_.insert(result.first, *result.second);
                   if (--pending_ == 0) {
                     bumpVersion();
                     emit hydrationFinished();
                   }
                 });
  }
}

}  // namespace qm
