#include "recognition/RecognitionDebug.h"

#include "database/CardStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QUuid>

#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <vector>

namespace qm {

namespace {

// Opens a file in the shared temporary folder for writing without ever following a symbolic
// link, creating it readable by us alone, and refuses a file that is not a regular file of
// ours (another user may have planted it there). The open itself never blocks: a FIFO planted
// under the name would otherwise hold the debug queue until someone reads it. -1 when refused
// or not openable.
int openPrivate(const QString& path, int extraFlags) {
  const QByteArray native = QFile::encodeName(path);
  const int fd =
      ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    return -1;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::vector<uchar>> encodePNG(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return std::nullopt;
  std::vector<uchar> bytes;
  try {
    if (!cv::imencode(".png", image, bytes)) return std::nullopt;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

RecognitionDebug::RecognitionDebug()
    : debugFolder_(QStringLiteral("/tmp")), thumbsFolder_([] { return CardStore::defaultThumbnailsDir(); }) {}

RecognitionDebug::RecognitionDebug(QString debugFolder, QString thumbsFolder)
    : debugFolder_(std::move(debugFolder)),
      thumbsFolder_([folder = std::move(thumbsFolder)] { return folder; }) {}

RecognitionDebug::~RecognitionDebug() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueWake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void RecognitionDebug::queueLoop() {
#ifdef __linux__
  pthread_setname_np(pthread_self(), "brenvik.debug");
#endif
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queueMutex_);
      queueWake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued is done
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void RecognitionDebug::run(std::function<void()> task) {
  {
    std::lock_guard lock(queueMutex_);
    if (!worker_.joinable()) worker_ = std::thread([this] { queueLoop(); });
    queue_.push_back(std::move(task));
  }
  queueWake_.notify_one();
}

void RecognitionDebug::runAndWait(std::function<void()> task) {
  std::promise<void> done;
  run([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

bool RecognitionDebug::markDebugFrame() {
  // Counted off the log queue: a slow or stuck log write never holds up a frame.
  return (frameCounter_.fetch_add(1) + 1) % debugFrameInterval == 0;
}

void RecognitionDebug::debugLog(const QString& message) {
  run([this, message] { appendDebugLine(message); });
}

void RecognitionDebug::flush() {
  runAndWait([] {});
}

void RecognitionDebug::appendDebugLine(const QString& message) {
  const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  const QString line = QLatin1Char('[') + time + QStringLiteral("] ") + message + QLatin1Char('\n');
  // Unpaired surrogates cannot be encoded; such a line is dropped rather than mangled.
  QStringEncoder encoder(QStringEncoder::Utf8);
  const QByteArray bytes = encoder.encode(line);
  if (encoder.hasError()) return;
  const int fd = openPrivate(debugLogPath(), O_APPEND);
  if (fd < 0) return;
  writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  ::close(fd);
}

void RecognitionDebug::writeDebugPNG(const cv::Mat& image, const QString& stage) {
  if (image.empty() || image.depth() != CV_8U) return;
  // Encoded on the queue, off the frame's path: the image may be a view of a frame the caller
  // lets go of, so the queue gets a copy.
  run([copy = image.clone(), path = debugImagePath(stage)] {
    const auto bytes = encodePNG(copy);
    if (!bytes) return;
    const int fd = openPrivate(path, 0);
    if (fd < 0) return;
    // Truncated only after the ownership check, so a file of someone else's is never emptied.
    if (::ftruncate(fd, 0) == 0) writeAll(fd, reinterpret_cast<const char*>(bytes->data()), bytes->size());
    ::close(fd);
  });
}

QString RecognitionDebug::debugLogPath() const {
  return QDir(debugFolder_).filePath(QStringLiteral("brenvik_debug.log"));
}

QString RecognitionDebug::debugImagePath(const QString& stage) const {
  return QDir(debugFolder_).filePath(QStringLiteral("brenvik_") + stage + QStringLiteral(".png"));
}

QString RecognitionDebug::thumbnailFileName(const QString& prefix,
                                            const std::optional<BottomLeftParser::Parsed>& pair) {
  // Every capture gets a file of its own: rows of the same printing each keep their picture,
  // and removing one row's never takes another's.
  const QString random = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
  QString name = pair ? prefix + pair->setCode.toLower() + QLatin1Char('_') + pair->collectorNumber
                      : prefix + QStringLiteral("x");
  name += QLatin1Char('_') + random;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return name + QStringLiteral(".png");
}

std::optional<QString> RecognitionDebug::thumbsDirectory() {
  std::call_once(thumbsOnce_, [this] {
    const QString folder = thumbsFolder_();
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    if (info.isDir()) thumbsDirectory_ = info.absoluteFilePath();
  });
  return thumbsDirectory_;
}

std::optional<QString> RecognitionDebug::writeThumbnail(const cv::Mat& image, const QString& prefix,
                                                        const std::optional<BottomLeftParser::Parsed>& pair) {
  const auto folder = thumbsDirectory();
  if (!folder) return std::nullopt;
  const auto bytes = encodePNG(image);
  if (!bytes) return std::nullopt;
  // A name already taken (a link included) is drawn again.
  QString path;
  for (int attempt = 0; attempt < 8 && path.isEmpty(); ++attempt) {
    const QString fileName = thumbnailFileName(prefix, pair);
    // The name holds text read off the card; it must stay one plain name inside the folder.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0)) ||
        fileName.startsWith(QLatin1Char('.')))
      return std::nullopt;
    const QString candidate = QDir(*folder).filePath(fileName);
    const QFileInfo taken(candidate);
    if (!taken.exists() && !taken.isSymLink()) path = candidate;
  }
  if (path.isEmpty()) return std::nullopt;
  // Replaced by renaming a finished file over it: a reader never sees half a PNG, and a link
  // planted under the name is replaced rather than followed.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
  file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size()));
  if (!file.commit()) return std::nullopt;
  return path;
}

}  // namespace qm
