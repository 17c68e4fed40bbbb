#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace qm::scan {

// The live camera picture, fitted by aspect on black, with what the last processed frame
// found drawn over it: the card outline, its title band and its set-and-number band, and the
// dashed recognition zone, green while the card lies inside it and yellow otherwise.
// Rectangles come normalised (0…1) with the origin at the picture's lower-left corner.
class CameraPreview : public QWidget {
  Q_OBJECT
 public:
  // The colours the overlays use (the platform's system colours).
  static const QColor kOutlineGreen;
  static const QColor kTitleBlue;
  static const QColor kBandOrange;
  static QColor zoneColor(bool inZone);

  explicit CameraPreview(QWidget* parent = nullptr);

  // The newest camera picture.
  void setFrame(const QImage& frame);
  const QImage& frame() const { return frame_; }
  // Replaces every overlay; without an outline the outline and both bands go away.
  void updateOverlay(const std::optional<QRectF>& detectedBox, bool detectionInZone,
                     const QRectF& recognitionZone);

  // Where the picture lies in the widget: aspect-fitted and centred; the whole widget while
  // no picture has arrived.
  QRectF pictureRect() const;
  // Drawn geometry in widget coordinates; nothing before the first update or without an
  // outline.
  std::optional<QRectF> zoneRect() const;
  std::optional<QRectF> outlineRect() const;
  std::optional<QRectF> titleBandRect() const;
  std::optional<QRectF> bottomBandRect() const;
  QColor currentZoneColor() const { return zoneColor(inZone_); }

  // The picture's rectangle inside `bounds` when fitted by aspect.
  static QRectF fitted(const QSizeF& picture, const QRectF& bounds);
  // A normalised rectangle (origin lower-left) in the coordinates of `picture` (origin
  // top-left): the vertical axis is flipped, then scaled.
  static QRectF toView(const QRectF& normalised, const QRectF& picture);
  // The guide bands drawn from the outline's rectangle (fixed drawing proportions).
  static QRectF titleBand(const QRectF& outline);
  static QRectF bottomBand(const QRectF& outline);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
  bool updated_ = false;
  std::optional<QRectF> box_;
  bool inZone_ = false;
  QRectF zone_;
};

}  // namespace qm::scan
