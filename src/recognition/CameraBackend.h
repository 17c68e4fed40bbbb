#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

// One camera as the settings screen lists it and the camera session picks it.
struct CameraDevice {
  // What sort of camera it is. The platform reports no device type, so the kind comes from
  // our own rule over the name and mounting position (see kindFor).
  enum class Kind { continuityCamera, external, builtIn, other };

  QString id;    // the platform's unique id of the device
  QString name;  // its human-readable name
  Kind kind = Kind::other;

  bool operator==(const CameraDevice&) const = default;

  static QString rawValue(Kind kind);
  // The kind of a raw value; nothing for a text that names none of the four.
  static std::optional<Kind> kindFromRaw(const QString& raw);
  // Our rule: an iPhone or Continuity Camera by name; a built-in camera by name or when the
  // platform knows which face of the machine it sits on; virtual and loopback devices are
  // "other"; everything else is plugged in (on a desktop, a USB webcam).
  static Kind kindFor(const QString& name, bool mountedOnDevice);
};

// One video frame as the platform delivered it. Rendering into an image is deferred so that
// frames nobody wants are never converted.
struct CameraFrame {
  std::function<QImage()> render;
};

// The platform side of the camera session: discovery, one capture pipeline with an input and
// an output, and a stream of frames. The session calls every operation on its capture thread,
// one at a time; the frame handler may be called on any thread.
class CameraBackend {
 public:
  // A failure to open a camera; what() is the platform's description.
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  using FrameHandler = std::function<void(CameraFrame)>;

  virtual ~CameraBackend() = default;

  // Called once, before any other operation.
  virtual void setFrameHandler(FrameHandler handler) = 0;
  // The cameras present now, in the platform's order.
  virtual std::vector<CameraDevice> discover() = 0;
  // Makes `device` the pipeline's input (keeping an input already open on that device) and
  // attaches the one output if it is not attached yet. Throws Error when the device cannot be
  // opened.
  virtual void configure(const CameraDevice& device) = 0;
  // Starts delivering frames; may block until the camera runs.
  virtual void startRunning() = 0;
  // Stops delivering frames; input and output stay attached.
  virtual void stopRunning() = 0;
  // Stops and detaches input and output.
  virtual void teardown() = 0;
};

}  // namespace qm
