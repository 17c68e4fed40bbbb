#pragma once

#include "recognition/BottomLeftParser.h"

#include <QString>

#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qm {

// What the frame processor leaves behind: on every 15th frame, images of the pipeline's stages
// and lines in a debug log (both in the temporary folder), and for every doubtful capture a
// thumbnail of the straightened card in the thumbnail folder. Failures are silent.
//
// Log lines and debug images are written in call order on a serial queue of its own
// ("brenvik.debug"), off the caller's path; thumbnails are written on the caller's thread, whose
// caller needs their path.
class RecognitionDebug {
 public:
  static constexpr std::int64_t debugFrameInterval = 15;

  // "/tmp" and "Brenvik/thumbs" under the generic data folder.
  RecognitionDebug();
  // Other folders (tests). The thumbnail folder is made on first use, with its parents.
  RecognitionDebug(QString debugFolder, QString thumbsFolder);
  // Writes the lines and images still queued.
  ~RecognitionDebug();
  RecognitionDebug(const RecognitionDebug&) = delete;
  RecognitionDebug& operator=(const RecognitionDebug&) = delete;

  // Counts one frame and says whether it is a debug frame (the 15th, 30th, … call).
  bool markDebugFrame();
  // Queues "[<UTC time>] <message>" for the debug log; returns at once.
  void debugLog(const QString& message);
  // Queues the image (8-bit gray, BGR or BGRA) to be written as the stage's debug PNG, replacing
  // the last one; returns at once.
  void writeDebugPNG(const cv::Mat& image, const QString& stage);
  // Writes the straightened card as a thumbnail of its own, named from the prefix and the
  // parsed pair; its absolute path, or nothing when it could not be written.
  std::optional<QString> writeThumbnail(const cv::Mat& image, const QString& prefix,
                                        const std::optional<BottomLeftParser::Parsed>& pair);
  // The thumbnail folder, created on first use; nothing when that failed (no retry).
  std::optional<QString> thumbsDirectory();

  // Returns once every line and image queued so far is written.
  void flush();

  QString debugLogPath() const;
  QString debugImagePath(const QString& stage) const;
  // "lowconf_khm_0123_3F2A9C.png", "unknown_m21_12_a_0B51E7.png", "lowconf_x_9D04AA.png" …
  // (the last six characters random)
  static QString thumbnailFileName(const QString& prefix,
                                   const std::optional<BottomLeftParser::Parsed>& pair);

 private:
  void run(std::function<void()> task);
  void runAndWait(std::function<void()> task);
  void appendDebugLine(const QString& message);
  void queueLoop();

  QString debugFolder_;
  std::function<QString()> thumbsFolder_;
  std::once_flag thumbsOnce_;
  std::optional<QString> thumbsDirectory_;

  std::atomic<std::int64_t> frameCounter_{0};

  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;  // started on first use
};

}  // namespace qm
