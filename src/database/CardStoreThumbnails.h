#pragma once

#include <QString>

namespace qm::cardstore {

// "Brenvik/thumbs" under the generic data folder, where the scan pipeline writes the
// capture thumbnails of doubtful scans.
QString defaultThumbnailsDir();

// True when `path` is absolute and, with dot segments and symbolic links resolved, names an
// existing entry strictly inside `folder` (also resolved). Compared component by component,
// so a sibling such as "thumbs2" or a path that climbs out with ".." never passes.
bool liesInsideFolder(const QString& path, const QString& folder);

// Removes the thumbnail file at `path` when it lies inside `folder`, never following a
// symbolic link (one planted or swapped in at any point of the path leaves everything alone);
// any other path is left alone. Failures (no such file, no permission) are ignored: the row edit that asked
// for the removal has already succeeded.
void removeThumbnail(const QString& path, const QString& folder);

}  // namespace qm::cardstore
