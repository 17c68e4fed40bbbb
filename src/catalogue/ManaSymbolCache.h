#pragma once

#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

class ScryfallAPI;
namespace http {
class HttpClient;
}

// One symbol's picture: the SVG data as downloaded, known to be an SVG document.
struct ManaSymbolImage {
  QByteArray svg;
  bool operator==(const ManaSymbolImage&) const = default;
};

// The pictures of Scryfall's mana symbols, in memory by symbol key and on disk as SVG files in
// the "ManaSymbols" folder of the user's caches folder. It fills itself once per process
// (hydration): first from the files, then from Scryfall's symbol table, reading each
// symbol's file when it is there and downloading it otherwise. Views redraw when `version`
// changes, which happens at most twice per process.
//
// Lives on the GUI thread; every member is used there. Downloads run on a pool of its own
// and hand their results back to that thread. Failures are silent: a symbol without a
// picture is drawn as a coloured disc by the views.
class ManaSymbolCache : public QObject {
  Q_OBJECT
 public:
  struct SymbolEntry {
    QString symbol;  // as Scryfall writes it, e.g. "{W}"
    QUrl svgURL;
  };
  // Scryfall's symbol table; throws on any failure.
  using SymbolTable = std::function<std::vector<SymbolEntry>()>;
  // The reply to a GET, whatever its status; throws when no reply arrives.
  using Download = std::function<http::Response(const QUrl&)>;

  ManaSymbolCache(SymbolTable table, Download download, QString cacheDir, QObject* parent = nullptr);
  // Over the Scryfall client and the HTTP client, which must outlive the cache.
  ManaSymbolCache(const ScryfallAPI& scryfall, const http::HttpClient& http, QObject* parent = nullptr);
  // Cancels downloads still running and waits for the workers.
  ~ManaSymbolCache() override;

  // GenericCacheLocation + "/ManaSymbols"; empty when the system names no caches folder.
  static QString defaultCacheDir();

  // Upper-cases the symbol and removes at most one "{" at the start and one "}" at the end:
  // "{w}" and "W" give "W", "{2/W}" gives "2/W", "{{W}}" gives "{W}".
  static QString manaSymbolKey(const QString& symbol);

  // The file a key is kept in. "/" (hybrid symbols) and "%" are percent-encoded so every key
  // names a file directly in the folder; decoding a file name gives the key back.
  static QString fileNameForKey(const QString& key);
  static QString keyForFileName(const QString& fileName);

  // The work of one download child, off the GUI thread: the picture from the key's file, else
  // downloaded when the reply is a success and an SVG document; only such a body is written
  // to the file (failures ignored), so an error page is never kept as the picture.
  static std::pair<QString, std::optional<ManaSymbolImage>> fetchSymbolImage(const QString& cacheDir,
                                                                             const QString& key,
                                                                             const QUrl& svgURL,
                                                                             const Download& download);
  // Whether data can be shown as a symbol: a well-formed XML document whose root is <svg>.
  static std::optional<ManaSymbolImage> imageFromData(const QByteArray& data);

  qint64 version() const { return version_; }
  bool hydrating() const { return hydrating_; }
  const QString& cacheDir() const { return cacheDir_; }
  const QHash<QString, ManaSymbolImage>& images() const { return images_; }
  const ManaSymbolImage* image(const QString& key) const;

  // The start rule symbol views apply when they appear: the first call while nothing is
  // cached marks hydration as started and runs it from the event loop; later calls do
  // nothing. Hydration runs at most once per process.
  void startHydrationIfNeeded();

  // Runs hydration: the disk step now, the network step in the background; ends with
  // hydrationFinished (also when the symbol table could not be fetched).
  void hydrate();

 signals:
  void versionChanged(qint64 version);
  void hydrationFinished();

 private:
  ManaSymbolCache(const ScryfallAPI& scryfall, const http::HttpClient& http,
                  std::shared_ptr<std::atomic<bool>> stop, QObject* parent);

  void bumpVersion();
  void loadFromDisk();
  void fetchAll(const std::vector<SymbolEntry>& entries);

  SymbolTable table_;
  Download download_;
  QString cacheDir_;
  // Set when the cache goes away; the production downloads poll it.
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  QThreadPool pool_;

  qint64 version_ = 0;
  QHash<QString, ManaSymbolImage> images_;
  bool hydrating_ = false;
  int pending_ = 0;
};

}  // namespace qm
