#pragma once

#include <QImage>
#include <QUrl>

#include <functional>

namespace qm::app {
class AppEnvironment;
}

namespace qm::sheets {

// Fetches and decodes a card picture; blocking, for a worker. Throws when the picture
// cannot be had (transfer failure, an error status, undecodable bytes).
using ImageFetch = std::function<QImage(const QUrl&)>;
ImageFetch imageLoader(app::AppEnvironment& env);

}  // namespace qm::sheets
