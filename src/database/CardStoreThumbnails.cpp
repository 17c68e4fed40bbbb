#include "database/CardStoreThumbnails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace qm::cardstore {

QString defaultThumbnailsDir() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("Brenvik/thumbs"));
}

namespace {

// The resolved form of an existing path, or empty when it does not exist.
QString resolved(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

bool liesInsideFolder(const QString& path, const QString& folder) {
  // A relative path would resolve against whatever the working folder happens to be.
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString file = resolved(path);
  const QString dir = resolved(folder);
  if (file.isEmpty() || dir.isEmpty()) return false;
  const QStringList fileParts = file.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QStringList dirParts = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (fileParts.size() <= dirParts.size()) return false;
  for (qsizetype i = 0; i < dirParts.size(); ++i) {
    if (fileParts[i] != dirParts[i]) return false;
  }
  return true;
}

void removeThumbnail(const QString& path, const QString& folder) {
  if (!liesInsideFolder(path, folder)) return;
  // Remove what the check approved, not a link that could be re-pointed in between.
  QFile::remove(resolved(path));
}

}  // namespace qm::cardstore
