/*
 * Serves card images from a memory cache or fetches them on a worker. load answers a cached
 * address at once; otherwise fetch runs on the pool and its result comes back to be cached and
 * handed to the receiver.
 */
#include "library/preview/CardImageLoader.h"

#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "platform/WhenFinished.h"
#include "platform/http/HttpClient.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qm::library {

namespace {
// A preview that waits longer than this for its image shows "No preview" instead.
constexpr std::chrono::seconds kImageTimeout{20};
}  // namespace

CardImageLoader::CardImageLoader(std::shared_ptr<const http::HttpClient> http, QObject* parent)
    : QObject(parent), http_(http ? std::move(http) : std::make_shared<http::HttpClient>()) {}

CardImageLoader::~CardImageLoader() = default;

CardImageLoader& CardImageLoader::of(app::AppEnvironment& env) {
  if (auto* existing = env.findChild<CardImageLoader*>(QString(), Qt::FindDirectChildrenOnly))
    return *existing;
  return *new CardImageLoader({}, &env);
}

std::optional<QImage> CardImageLoader::cached(const QUrl& url) const {
  if (const QImage* image = cache_.object(url)) return *image;
  return std::nullopt;
}

// Exceptions end here as an empty result, so none travels through the future into takeResult.
std::optional<QImage> CardImageLoader::fetch(const http::HttpClient& http, const QUrl& url) {
  try {
    http::Request request = http::Request::get(url);
    request.totalTimeout = kImageTimeout;
    const http::Response reply = http.send(request);
    if (reply.status < 200 || reply.status > 299) return std::nullopt;
    QImage image = QImage::fromData(reply.body);
    if (image.isNull()) return std::nullopt;
    return image;
  } catch (...) {
    return std::nullopt;
  }
}

void CardImageLoader::load(const QUrl& url, QObject* receiver, Done done) {
  if (auto image = cached(url)) {
    done(std::move(image));
    return;
  }
  QPointer<QObject> target(receiver);
  // The worker holds its own share of the client, so the client outlives the loader if need be.
  whenFinished(
      this, QtConcurrent::run(app::ioThreadPool(), [http = http_, url] { return fetch(*http, url); }),
      [this, url, target, done = std::move(done)](QFuture<std::optional<QImage>> future) {
        std::optional<QImage> image = future.takeResult();
        // Cached even when the receiver is gone. An image of 1,327,104 bytes costs 1296, so 25 fit
        // into 32768; the minimum of 1 keeps a tiny image from counting as free.
        if (image)
          cache_.insert(url, new QImage(*image), int(std::max<qint64>(1, image->sizeInBytes() / 1024)));
        if (target) done(std::move(image));
      });
}

}  // namespace qm::library
