/*
 * Recognises gzip files by their first two bytes and unpacks them through zlib in one
 * read-and-write loop. The two functions share no state. The destination is truncated before the
 * first read, so a failure part way leaves an incomplete file there for the caller to deal with.
 */
#include "catalogue/GzipFile.h"

#include <QFile>

#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qm {

bool isGzipFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(2);
  // Where char is signed, 0x8b would read as -117 and never match without the cast.
  return head.size() == 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
         static_cast<unsigned char>(head[1]) == 0x8b;
}

void inflateGzipFile(const QString& source, const QString& destination) {
  const QByteArray name = QFile::encodeName(source);
  // The deleter closes the handle on every way out, the throws below included.
  std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(name.constData(), "rb"), &gzclose_r);
  if (!in) throw std::runtime_error("Cannot open " + source.toStdString());
  QFile out(destination);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("Cannot write " + destination.toStdString() + ": " +
                             out.errorString().toStdString());

  auto damaged = [&](const char* reason) {
    return std::runtime_error("The compressed file " + source.toStdString() + " is damaged or incomplete (" +
                              reason + ").");
  };
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const int n = gzread(in.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
    int code = Z_OK;
    const char* message = gzerror(in.get(), &code);
    if (n < 0) throw damaged(message && *message ? message : "unreadable");
    if (n == 0) {
      // A stream cut short reads like a normal end, with only this code to tell them apart.
      if (code == Z_BUF_ERROR) throw damaged("it ends before its compressed data does");
      break;
    }
    // A short write counts as a failure too, not just -1.
    if (out.write(buffer.data(), n) != n)
      throw std::runtime_error("Cannot write " + destination.toStdString() + ": " +
                               out.errorString().toStdString());
  }
  // QFile buffers its writes, so a full disk may only show up here.
  if (!out.flush())
    throw std::runtime_error("Cannot write " + destination.toStdString() + ": " +
                             out.errorString().toStdString());
}

}  // namespace qm
