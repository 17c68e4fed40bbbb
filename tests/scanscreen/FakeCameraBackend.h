#pragma once

#include "recognition/CameraBackend.h"

#include <QImage>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace qm::test {

// What the fake camera did, shared with the test after the session has taken the backend.
struct FakeCameraLog {
  std::mutex mutex;
  QStringList calls;        // "configure:<id>", "start", "stop", "teardown"
  QStringList threadNames;  // the thread each call ran on
  int inputs = 0;           // inputs attached now
  int outputs = 0;          // outputs attached now
  std::atomic<int> conversions{0};
  CameraBackend::FrameHandler handler;

  QStringList callsSoFar() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Delivers a frame as the platform would, from the calling thread.
  void deliver(const QImage& image) {
    CameraBackend::FrameHandler h;
    {
      std::lock_guard lock(mutex);
      h = handler;
    }
    if (h)
      h(CameraFrame{[this, image] {
        ++conversions;
        return image;
      }});
  }
};

// A camera backend that cameras and frames come from the test: it keeps the pipeline's input
// and output counts the way the platform would and logs every call.
class FakeCameraBackend : public CameraBackend {
 public:
  FakeCameraBackend(std::vector<CameraDevice> devices, std::shared_ptr<FakeCameraLog> log,
                    std::set<QString> failing = {})
      : devices_(std::move(devices)), log_(std::move(log)), failing_(std::move(failing)) {}

  void setFrameHandler(FrameHandler handler) override {
    std::lock_guard lock(log_->mutex);
    log_->handler = std::move(handler);
  }
  std::vector<CameraDevice> discover() override { return devices_; }
  void configure(const CameraDevice& device) override {
    record("configure:" + device.id);
    if (failing_.count(device.id)) throw Error("The device is in use by another application.");
    std::lock_guard lock(log_->mutex);
    if (log_->inputs == 0) log_->inputs = 1;
    if (log_->outputs == 0) log_->outputs = 1;
  }
  void startRunning() override { record("start"); }
  void stopRunning() override { record("stop"); }
  void teardown() override {
    record("teardown");
    std::lock_guard lock(log_->mutex);
    log_->inputs = 0;
    log_->outputs = 0;
  }

 private:
  void record(const QString& call) {
    std::lock_guard lock(log_->mutex);
    log_->calls << call;
    log_->threadNames << QThread::currentThread()->objectName();
  }

  std::vector<CameraDevice> devices_;
  std::shared_ptr<FakeCameraLog> log_;
  std::set<QString> failing_;
};

inline CameraDevice webcam(const QString& id = "usb-1") {
  return {id, "HD Pro Webcam C920", CameraDevice::Kind::external};
}

}  // namespace qm::test
