/*
 * Builds the blocking fetch-and-decode function; it keeps a pointer to the environment's HTTP
 * client, which must outlive it, and takes no status but 200 as success.
 */
#include "sheets/CardImageLoader.h"

#include "env/AppEnvironment.h"
#include "platform/http/HttpClient.h"

#include <stdexcept>

namespace qm::sheets {

ImageFetch imageLoader(app::AppEnvironment& env) {
  return [http = &env.http()](const QUrl& url) {
    const http::Response reply = http->get(url);
    if (reply.status != 200) throw std::runtime_error("The card image could not be loaded.");
    QImage image;
    if (!image.loadFromData(reply.body)) throw std::runtime_error("The card image could not be read.");
    return image;
  };
}

}  // namespace qm::sheets
