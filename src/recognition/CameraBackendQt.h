#pragma once

#include "recognition/CameraBackend.h"

#include <QCameraDevice>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace qm {

// The cameras the platform reports through Qt Multimedia: one QCamera as the input, one
// QVideoSink as the output, joined by a QMediaCaptureSession. Its Qt objects are made on the
// thread that first configures it (the session's capture thread) and must end there.
class QtCameraBackend : public CameraBackend {
 public:
  QtCameraBackend();
  ~QtCameraBackend() override;

  static std::vector<CameraDevice> discoverDevices();
  static CameraDevice describe(const QCameraDevice& device);

  void setFrameHandler(FrameHandler handler) override;
  std::vector<CameraDevice> discover() override;
  void configure(const CameraDevice& device) override;
  void startRunning() override;
  void stopRunning() override;
  void teardown() override;

 private:
  FrameHandler handler_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QCamera> camera_;
};

}  // namespace qm
