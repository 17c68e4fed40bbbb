/*
 * Runs a camera on a capture thread and hands its frames on as images, keeping only the newest at
 * each stage. Control goes through onCapture, which queues work for the capture thread; results
 * come back through onMain, which changes the published state on the session's own thread, so that
 * state has no lock. A frame enters at frameArrived, waits in a one-place slot, is rendered by
 * convertWaitingFrame and then goes to the attached stream and, when enabled, the preview slot.
 * frameMutex_ guards what these steps share, while a stream guards its slot with its own mutex.
 */
#include "recognition/CameraSession.h"

#include "platform/preferences/Preferences.h"
#include "recognition/CameraBackendQt.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

Q_LOGGING_CATEGORY(lcCamera, "brenvik.camera")

namespace qm {

// ---- CameraFrameStream ----

CameraFrameStream::CameraFrameStream(QObject* parent) : QObject(parent) {}

CameraFrameStream::~CameraFrameStream() { finish(); }

void CameraFrameStream::yield(QImage image) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    // Read before the slot is overwritten: of two images offered before a take, the first gives
    // the notice and the second replaces it silently.
    wasEmpty = !waiting_.has_value();
    waiting_ = std::move(image);
  }
  // One notice per filled slot: a consumer that takes the image hears of the next one.
  if (wasEmpty) QMetaObject::invokeMethod(this, &CameraFrameStream::frameAvailable, Qt::QueuedConnection);
}

std::optional<QImage> CameraFrameStream::take() {
  std::lock_guard lock(mutex_);
  std::optional<QImage> out;
  out.swap(waiting_);
  return out;
}

void CameraFrameStream::finish() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    waiting_.reset();
    // Moved out to run after the lock is released, since the mutex is not recursive and a handler
    // may call back into this stream.
    handler = std::move(onTermination_);
  }
  if (handler) handler();
}

bool CameraFrameStream::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void CameraFrameStream::setTerminationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  onTermination_ = std::move(handler);
}

// ---- CameraSession ----

CameraSession::CameraSession(std::unique_ptr<CameraBackend> backend, const Preferences* preferences,
                             QObject* parent)
    : QObject(parent),
      backend_(backend ? std::move(backend) : std::make_unique<QtCameraBackend>()),
      preferences_(preferences) {
  thread_ = new QThread(this);
  thread_->setObjectName(QString::fromLatin1(kQueueName));
  // Made without a parent, because Qt refuses to move an object that has one to another thread.
  captureContext_ = new QObject;
  captureContext_->moveToThread(thread_);
  backend_->setFrameHandler([this](CameraFrame frame) { frameArrived(std::move(frame)); });
  thread_->start();
}

CameraSession::~CameraSession() {
  {
    // No more frames reach a stream once the session is going.
    std::lock_guard lock(frameMutex_);
    continuation_.reset();
    previewEnabled_ = false;
  }
  // The backend's platform objects belong to the capture thread: end them there, after
  // whatever work is still queued.
  QMetaObject::invokeMethod(
      captureContext_,
      [this] {
        // Both steps run on the capture thread while the destructor waits, so the session must not
        // be destroyed on that thread: it would wait for itself.
        backend_->teardown();
        backend_.reset();
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  // Deleted only after the thread has ended, when no queued call can still be running on it.
  delete captureContext_;
}

void CameraSession::onCapture(std::function<void()> work) {
  QMetaObject::invokeMethod(captureContext_, std::move(work), Qt::QueuedConnection);
}

void CameraSession::onMain(std::function<void()> work) {
  // Qt discards calls still queued for an object when it is destroyed, so this work does not run
  // on a dead session.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Deadlocks if called on the capture thread. State changes posted through onMain may still be
// pending when it returns.
void CameraSession::waitForCaptureQueue() {
  QMetaObject::invokeMethod(
      captureContext_, [] {}, Qt::BlockingQueuedConnection);
}

void CameraSession::start() {
  onCapture([this] { configureAndStart(); });
}

void CameraSession::stop() {
  onCapture([this] {
    backend_->stopRunning();
    onMain([this] {
      if (!isRunning_) return;
      isRunning_ = false;
      emit isRunningChanged(false);
    });
  });
}

void CameraSession::restart() {
  onCapture([this] { teardown(); });
  start();
}

void CameraSession::teardown() {
  backend_->teardown();
  onMain([this] {
    if (!isRunning_) return;
    isRunning_ = false;
    emit isRunningChanged(false);
  });
}

void CameraSession::configureAndStart() {
  // Discovery runs afresh on each start, so a camera plugged in since the last one can be picked.
  const std::optional<CameraDevice> device =
      pickDevice(backend_->discover(), preferences_ ? preferences_->preferredCameraID() : std::nullopt);
  auto fail = [this](QString text) {
    qCWarning(lcCamera) << "camera not started:" << text;
    onMain([this, text] {
      lastError_ = text;
      emit lastErrorChanged(text);
    });
  };
  if (!device) {
    fail(QString::fromLatin1(kNoCameraText));
    return;
  }
  try {
    backend_->configure(*device);
    backend_->startRunning();
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  qCInfo(lcCamera) << "camera running:" << device->name;
  // The name is captured by value, as `device` is gone by the time this runs.
  onMain([this, name = device->name] {
    if (deviceName_ != name) {
      deviceName_ = name;
      emit deviceNameChanged(name);
    }
    if (!isRunning_) {
      isRunning_ = true;
      emit isRunningChanged(true);
    }
  });
}

void CameraSession::attachContinuation(const std::shared_ptr<CameraFrameStream>& stream) {
  {
    std::lock_guard lock(frameMutex_);
    continuation_ = stream;
  }
  QPointer<CameraSession> self(this);
  // A raw pointer, used only for comparison: a shared one inside the stream's own handler would
  // keep the stream alive until it finished.
  const CameraFrameStream* raw = stream.get();
  stream->setTerminationHandler([self, raw] {
    if (self) self->detach(raw);
  });
}

void CameraSession::detach(const CameraFrameStream* stream) {
  std::lock_guard lock(frameMutex_);
  // A stream that ends after a newer one was attached must not take the newer one with it.
  if (continuation_.get() == stream) continuation_.reset();
}

bool CameraSession::hasContinuation() const {
  std::lock_guard lock(frameMutex_);
  return continuation_ != nullptr;
}

void CameraSession::setPreviewEnabled(bool enabled) {
  std::lock_guard lock(frameMutex_);
  previewEnabled_ = enabled;
  // Emptying the slot keeps an old image from showing when the preview returns, and lets the next
  // frame give a notice again.
  if (!enabled) previewFrame_.reset();
}

std::optional<QImage> CameraSession::takePreviewFrame() {
  std::lock_guard lock(frameMutex_);
  std::optional<QImage> out;
  out.swap(previewFrame_);
  return out;
}

void CameraSession::frameArrived(CameraFrame frame) {
  std::lock_guard lock(frameMutex_);
  if (!continuation_ && !previewEnabled_) return;  // nobody wants it: not converted
  // Only the newest raw frame waits for conversion; older ones are dropped unconverted.
  waitingFrame_ = std::move(frame);
  // If frames A, B and C arrive before the conversion runs, A schedules it, B and C only replace
  // the waiting frame, and one pass converts C.
  if (conversionScheduled_) return;
  conversionScheduled_ = true;
  onCapture([this] { convertWaitingFrame(); });
}

void CameraSession::convertWaitingFrame() {
  std::optional<CameraFrame> frame;
  {
    std::lock_guard lock(frameMutex_);
    // Cleared together with taking the frame, before rendering: a frame that arrives during the
    // render then schedules its own pass instead of being stranded.
    conversionScheduled_ = false;
    frame.swap(waitingFrame_);
  }
  if (!frame || !frame->render) return;
  // Rendered without the lock, so new frames can be stored meanwhile.
  QImage image = frame->render();
  if (image.isNull()) return;  // a frame that cannot be rendered is dropped
  std::shared_ptr<CameraFrameStream> stream;
  bool notifyPreview = false;
  {
    std::lock_guard lock(frameMutex_);
    // Read after rendering, so the image goes to the stream attached now. The shared copy keeps
    // that stream alive through yield.
    stream = continuation_;
    if (previewEnabled_) {
      notifyPreview = !previewFrame_.has_value();
      previewFrame_ = image;
    }
  }
  if (stream) stream->yield(std::move(image));
  // The preview may be switched off before this signal is delivered, so a receiver can find the
  // slot empty.
  if (notifyPreview) onMain([this] { emit previewFrameAvailable(); });
}

// Asks Qt Multimedia even when a session was given another backend.
std::vector<CameraDevice> CameraSession::availableDevices() { return QtCameraBackend::discoverDevices(); }

void CameraSession::setPreferredCamera(Preferences& preferences, const std::optional<QString>& id,
                                       const std::function<void()>& announce) {
  // Stored before the announcement, so a listener that restarts the session reads the new choice.
  preferences.setPreferredCameraID(id);
  if (announce) announce();
}

// For a built-in, an external and a Continuity camera, in that order, an absent preferred id gives
// the Continuity camera. An empty list gives nothing, which configureAndStart reports as
// kNoCameraText.
std::optional<CameraDevice> CameraSession::pickDevice(const std::vector<CameraDevice>& discovered,
                                                      const std::optional<QString>& preferredId) {
  auto first = [&](auto pred) -> std::optional<CameraDevice> {
    for (const auto& d : discovered)
      if (pred(d)) return d;
    return std::nullopt;
  };
  // A preference that names an absent camera is neither reported nor removed.
  if (preferredId)
    if (auto d = first([&](const CameraDevice& c) { return c.id == *preferredId; })) return d;
  if (auto d = first([](const CameraDevice& c) { return c.kind == CameraDevice::Kind::continuityCamera; }))
    return d;
  if (auto d = first([](const CameraDevice& c) { return c.kind == CameraDevice::Kind::external; })) return d;
  return first([](const CameraDevice&) { return true; });
}

}  // namespace qm
