#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

namespace qm::sheets {

// A row's scan-time capture as a sheet shows it.
struct Capture {
  enum class Kind {
    none,        // no path, no such file, or a path outside the thumbnails folder: "No image"
    unreadable,  // the file is there but does not decode: "Capture unreadable"
    image,
  };
  Kind kind = Kind::none;
  QImage image;
};

// Reads and decodes the capture at `path`. The path comes from the database, which a sync pull
// may fill with anything, so only a file that resolves (symbolic links included) inside
// `thumbnailsDir` is ever opened. Blocking: call it on a worker.
Capture readCapture(const std::optional<QString>& path, const QString& thumbnailsDir);

// readCapture on the thread pool.
QFuture<Capture> loadCapture(const std::optional<QString>& path, const QString& thumbnailsDir);

}  // namespace qm::sheets
