#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace qm::http {
class HttpClient;
}
namespace qm::app {
class AppEnvironment;
}

namespace qm::library {

// Fetches card images by address for the hover preview and the card detail sheet: the
// request runs on the I/O pool, the bytes are decoded there too, and the GUI thread only
// receives the finished image. A few recent images stay in memory, so hovering the same
// rows again shows them at once.
//
// Lives on the GUI thread. A failed fetch (no reply, a status other than 2xx, bytes that
// are no image) gives nothing and is not remembered: the next request tries again.
class CardImageLoader : public QObject {
  Q_OBJECT
 public:
  // Without a client it makes its own; one client serves any number of threads.
  explicit CardImageLoader(std::shared_ptr<const http::HttpClient> http = {}, QObject* parent = nullptr);
  ~CardImageLoader() override;

  // The one loader of an environment, made on first use and owned by it.
  static CardImageLoader& of(app::AppEnvironment& env);

  using Done = std::function<void(std::optional<QImage>)>;
  // Calls `done` once with the image or nothing, on the GUI thread: at once for a cached
  // image, else through the event loop, and never once `receiver` is gone.
  void load(const QUrl& url, QObject* receiver, Done done);

  std::optional<QImage> cached(const QUrl& url) const;

  // Fetches and decodes one image; runs on a worker. Nothing on any failure.
  static std::optional<QImage> fetch(const http::HttpClient& http, const QUrl& url);

 private:
  std::shared_ptr<const http::HttpClient> http_;
  // Cost in kilobytes of pixel data: a normal-size card image is about 1.3 MB.
  QCache<QUrl, QImage> cache_{32 * 1024};
};

}  // namespace qm::library
