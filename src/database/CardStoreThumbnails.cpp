#include "database/CardStoreThumbnails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// `path` relative to `folder` (resolved), as plain names without dot segments; empty when it
// does not lie strictly inside. Dot segments go first, as text; a path that reaches the
// folder through a link to it is taken at its resolved parent.
QStringList partsInside(const QString& path, const QString& folder) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
  const QString dir = resolved(folder);
  if (dir.isEmpty()) return {};
  const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
  const QString clean = QDir::cleanPath(path);
  if (!clean.startsWith(prefix)) {
    const QFileInfo info(clean);
    const QString parent = resolved(info.path());
    if (parent.isEmpty()) return {};
    const QString viaParent = parent + QLatin1Char('/') + info.fileName();
    if (!viaParent.startsWith(prefix)) return {};
    return viaParent.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  }
  return clean.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

void removeThumbnail(const QString& path, const QString& folder) {
  const QStringList parts = partsInside(path, folder);
  if (parts.isEmpty()) return;
  // Walked and removed relative to open descriptors of the folder and its subfolders, never
  // following a link: a link swapped in after any check can only point the walk nowhere.
  int dir = ::open(QFile::encodeName(resolved(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (qsizetype i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    const int next = ::openat(dir, QFile::encodeName(parts[i]).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return;
  const QByteArray name = QFile::encodeName(parts.last());
  struct stat st {};
  // Only a regular file: a link is never followed, nor taken for the picture it points at.
  if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    ::unlinkat(dir, name.constData(), 0);
  ::close(dir);
}

}  // namespace qm::cardstore
