#pragma once

#include <QString>

namespace qm {

// Whether the file starts with gzip's magic bytes. A file that cannot be read is not one.
bool isGzipFile(const QString& path);

// Writes the inflated content of the gzip file `source` (every member, in order) to
// `destination`, replacing it. Throws std::runtime_error naming what went wrong, among it a
// file that ends before its compressed stream does.
void inflateGzipFile(const QString& source, const QString& destination);

}  // namespace qm
