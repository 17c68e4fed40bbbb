#include "sheets/CaptureLoader.h"

#include "database/CardStoreThumbnails.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace qm::sheets {

Capture readCapture(const std::optional<QString>& path, const QString& thumbnailsDir) {
  if (!path || !QDir::isAbsolutePath(*path)) return {};
  // Resolve once and check and open that same path, so a link re-pointed in between
  // cannot lead the read elsewhere.
  const QString file = QFileInfo(*path).canonicalFilePath();
  if (file.isEmpty() || !cardstore::liesInsideFolder(file, thumbnailsDir) || !QFileInfo(file).isFile())
    return {};
  QImageReader reader(file);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return {Capture::Kind::unreadable, {}};
  return {Capture::Kind::image, std::move(image)};
}

QFuture<Capture> loadCapture(const std::optional<QString>& path, const QString& thumbnailsDir) {
  return QtConcurrent::run([path, thumbnailsDir] { return readCapture(path, thumbnailsDir); });
}

}  // namespace qm::sheets
