/*
 * Drives a Qt capture session with one camera and one video sink. configure() opens the device and
 * attaches both, startRunning() and stopRunning() switch the camera, and frames go from the sink
 * straight to the handler as a CameraFrame that converts only when rendered. teardown() undoes
 * configure() but keeps the session object for the next one.
 */
#include "recognition/CameraBackendQt.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdlib>
#include <limits>

namespace qm {

namespace {

// The capture size scanning is tuned for; the nearest format the camera offers is used.
constexpr QSize kPreferredSize(1280, 720);

// Distance is the width difference plus the height difference: 640x480 scores 640 + 240 = 880 and
// beats 1920x1080 at 640 + 360 = 1000. Equal distances go to the higher frame rate. A device that
// lists no formats gives a null format, and configure() then leaves the camera's own choice.
QCameraFormat nearestFormat(const QCameraDevice& device) {
  QCameraFormat best;
  long bestDistance = std::numeric_limits<long>::max();
  for (const QCameraFormat& f : device.videoFormats()) {
    const long distance = std::labs(long(f.resolution().width()) - kPreferredSize.width()) +
                          std::labs(long(f.resolution().height()) - kPreferredSize.height());
    if (distance < bestDistance || (distance == bestDistance && f.maxFrameRate() > best.maxFrameRate())) {
      best = f;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

QtCameraBackend::QtCameraBackend() = default;

QtCameraBackend::~QtCameraBackend() { teardown(); }

CameraDevice QtCameraBackend::describe(const QCameraDevice& device) {
  const bool mounted = device.position() != QCameraDevice::UnspecifiedPosition;
  return CameraDevice{QString::fromUtf8(device.id()), device.description(),
                      CameraDevice::kindFor(device.description(), mounted)};
}

std::vector<CameraDevice> QtCameraBackend::discoverDevices() {
  std::vector<CameraDevice> out;
  for (const QCameraDevice& d : QMediaDevices::videoInputs()) out.push_back(describe(d));
  return out;
}

void QtCameraBackend::setFrameHandler(FrameHandler handler) { handler_ = std::move(handler); }

std::vector<CameraDevice> QtCameraBackend::discover() { return discoverDevices(); }

void QtCameraBackend::configure(const CameraDevice& device) {
  if (!session_) session_ = std::make_unique<QMediaCaptureSession>();
  // A camera already open on this id is kept. Otherwise the new one is built in a local first, so
  // a throw leaves the previous camera attached.
  if (!camera_ || QString::fromUtf8(camera_->cameraDevice().id()) != device.id) {
    QCameraDevice match;
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
      if (QString::fromUtf8(d.id()) == device.id) match = d;
    if (match.isNull()) throw Error("The camera \"" + device.name.toStdString() + "\" is not available.");
    auto camera = std::make_unique<QCamera>(match);
    if (camera->error() != QCamera::NoError) throw Error(camera->errorString().toStdString());
    const QCameraFormat format = nearestFormat(match);
    if (!format.isNull()) camera->setCameraFormat(format);
    // The session gets the new camera before the assignment destroys the old one, so it never
    // points at a deleted object.
    session_->setCamera(camera.get());
    camera_ = std::move(camera);
  }
  if (!sink_) {
    // The one output, kept across stops; frames are handed on unconverted.
    sink_ = std::make_unique<QVideoSink>();
    QObject::connect(
        sink_.get(), &QVideoSink::videoFrameChanged, sink_.get(),
        [this](const QVideoFrame& frame) {
          // The lambda copies the QVideoFrame, a shared handle, so render() still works after the
          // sink has moved on. The direct connection runs this on the emitting thread, and
          // handler_ is read without a lock, so it must be set before frames flow.
          if (handler_ && frame.isValid()) handler_(CameraFrame{[frame] { return frame.toImage(); }});
        },
        Qt::DirectConnection);
    session_->setVideoSink(sink_.get());
  }
}

void QtCameraBackend::startRunning() {
  if (!camera_) return;
  camera_->start();
  if (camera_->error() != QCamera::NoError) throw Error(camera_->errorString().toStdString());
}

void QtCameraBackend::stopRunning() {
  if (camera_) camera_->stop();
}

// The session holds plain pointers, so both are detached before their objects are destroyed. Also
// works when nothing was configured, which the destructor relies on.
void QtCameraBackend::teardown() {
  stopRunning();
  if (session_) {
    session_->setCamera(nullptr);
    session_->setVideoSink(nullptr);
  }
  camera_.reset();
  sink_.reset();
}

}  // namespace qm
