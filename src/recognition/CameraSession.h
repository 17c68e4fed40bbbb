#pragma once

#include "recognition/CameraBackend.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace qm {

class Preferences;

// A stream of camera images that holds only the newest one: an image that arrives while the
// consumer is busy replaces the one waiting. Offered and taken from any thread; the thread the
// stream lives on hears of a waiting image through frameAvailable (queued, so never
// re-entrantly).
class CameraFrameStream : public QObject {
  Q_OBJECT
 public:
  explicit CameraFrameStream(QObject* parent = nullptr);
  ~CameraFrameStream() override;

  // Thread-safe. Ignored once the stream has finished.
  void yield(QImage image);
  // Thread-safe. The waiting image, if any; the slot is empty afterwards.
  std::optional<QImage> take();
  // Ends the stream and runs the termination handler once. Further images are ignored.
  void finish();
  bool isFinished() const;
  // Runs (on the finishing thread) when the stream ends, also when it is destroyed unfinished.
  void setTerminationHandler(std::function<void()> handler);

 signals:
  void frameAvailable();

 private:
  mutable std::mutex mutex_;
  std::optional<QImage> waiting_;
  bool finished_ = false;
  std::function<void()> onTermination_;
};

// The camera side of scanning: discovers the cameras, picks one, runs a capture pipeline on
// its own capture thread ("brenvik.camera.queue") and converts each frame into an image for
// the one attached frame stream. Configuration, start, stop, teardown and conversion all run
// on that thread in the order they were asked for; the published state (isRunning,
// deviceName, lastError) changes on the GUI thread only. Nothing here throws to a caller.
class CameraSession : public QObject {
  Q_OBJECT
 public:
  using CameraDevice = qm::CameraDevice;

  static constexpr const char* kQueueName = "brenvik.camera.queue";
  static constexpr const char* kNoCameraText = "No camera found.";

  // Without a backend the platform's cameras are used (Qt Multimedia). Each start reads the
  // preferred camera from `preferences` (which outlives the session); without them the
  // camera is always chosen automatically.
  explicit CameraSession(std::unique_ptr<CameraBackend> backend = nullptr,
                         const Preferences* preferences = nullptr, QObject* parent = nullptr);
  ~CameraSession() override;

  bool isRunning() const { return isRunning_; }
  const QString& deviceName() const { return deviceName_; }
  // The last configuration failure; never cleared.
  const std::optional<QString>& lastError() const { return lastError_; }

  // Each schedules its work on the capture thread and returns at once.
  void start();
  void stop();
  // Tears the pipeline down, then starts again with a fresh pick, so a new preferred camera
  // takes effect.
  void restart();

  // Makes `stream` the one consumer of converted frames, replacing any earlier one. When the
  // stream finishes it is detached again, unless a newer stream has replaced it by then.
  void attachContinuation(const std::shared_ptr<CameraFrameStream>& stream);
  bool hasContinuation() const;

  // The preview wants every converted frame too; without a stream or the preview, frames are
  // dropped unconverted.
  void setPreviewEnabled(bool enabled);
  // The newest converted frame for the preview, once per frame; empty when none is new.
  std::optional<QImage> takePreviewFrame();

  // Blocks until everything scheduled on the capture thread so far has run.
  void waitForCaptureQueue();

  // The cameras present now, in discovery order (for the settings screen).
  static std::vector<CameraDevice> availableDevices();
  // Stores a non-empty id as the preferred camera, removes the preference for none or an
  // empty id, then calls `announce`, which posts "Seerglass.preferredCameraChanged".
  static void setPreferredCamera(Preferences& preferences, const std::optional<QString>& id,
                                 const std::function<void()>& announce);
  // The preferred camera when present, else the first Continuity Camera, else the first
  // external camera, else the first camera of all.
  static std::optional<CameraDevice> pickDevice(const std::vector<CameraDevice>& discovered,
                                                const std::optional<QString>& preferredId);

 signals:
  void isRunningChanged(bool running);
  void deviceNameChanged(const QString& name);
  void lastErrorChanged(const QString& text);
  void previewFrameAvailable();

 private:
  void onCapture(std::function<void()> work);
  void onMain(std::function<void()> work);
  void configureAndStart();
  void teardown();
  void frameArrived(CameraFrame frame);
  void convertWaitingFrame();
  void detach(const CameraFrameStream* stream);

  QThread* thread_ = nullptr;
  QObject* captureContext_ = nullptr;  // lives on thread_
  std::unique_ptr<CameraBackend> backend_;
  const Preferences* preferences_ = nullptr;

  bool isRunning_ = false;
  QString deviceName_;
  std::optional<QString> lastError_;

  mutable std::mutex frameMutex_;
  std::shared_ptr<CameraFrameStream> continuation_;
  bool previewEnabled_ = false;
  std::optional<CameraFrame> waitingFrame_;
  bool conversionScheduled_ = false;
  std::optional<QImage> previewFrame_;
};

}  // namespace qm
