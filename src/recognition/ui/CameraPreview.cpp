/*
 * Paints the newest camera frame, centred on black, and lays the last detection result over it.
 * `setFrame` and `updateOverlay` only store what they are given and schedule a repaint, so frame
 * and overlay can arrive at different rates. The overlay is kept in normalised form and converted
 * through `pictureRect` and `toView` whenever it is asked for, which keeps it on the picture after
 * a resize.
 */
#include "recognition/ui/CameraPreview.h"

#include <QPainter>
#include <QPainterPath>

namespace qm::scan {

const QColor CameraPreview::kOutlineGreen = QColor(52, 199, 89);
const QColor CameraPreview::kTitleBlue = QColor(0, 122, 255);
const QColor CameraPreview::kBandOrange = QColor(255, 149, 0);

QColor CameraPreview::zoneColor(bool inZone) {
  QColor c = inZone ? kOutlineGreen : QColor(255, 204, 0);
  c.setAlphaF(inZone ? 0.85f : 0.7f);
  return c;
}

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cameraPreview"));
  // Qt no longer clears the background before a paint, so `paintEvent` has to cover every pixel
  // itself; its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CameraPreview::setFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void CameraPreview::updateOverlay(const std::optional<QRectF>& detectedBox, bool detectionInZone,
                                  const QRectF& recognitionZone) {
  // Never reset: until the first update the zone is only a default rectangle, and the getters use
  // this flag to return nothing instead.
  updated_ = true;
  box_ = detectedBox;
  inZone_ = detectionInZone;
  zone_ = recognitionZone;
  update();
}

QRectF CameraPreview::fitted(const QSizeF& picture, const QRectF& bounds) {
  // An empty size has no aspect ratio to keep. Otherwise the spare space is split evenly: a
  // 1920×1080 picture in 800×800 becomes 800×450 with its top at 175.
  if (picture.isEmpty() || bounds.isEmpty()) return bounds;
  const QSizeF size = picture.scaled(bounds.size(), Qt::KeepAspectRatio);
  return QRectF(bounds.x() + (bounds.width() - size.width()) / 2.0,
                bounds.y() + (bounds.height() - size.height()) / 2.0, size.width(), size.height());
}

QRectF CameraPreview::toView(const QRectF& normalised, const QRectF& picture) {
  // The top edge is one minus the upper edge measured from below: y 0.1 with height 0.3 gives 0.6.
  const QRectF flipped(normalised.x(), 1.0 - (normalised.y() + normalised.height()), normalised.width(),
                       normalised.height());
  return QRectF(picture.x() + flipped.x() * picture.width(), picture.y() + flipped.y() * picture.height(),
                flipped.width() * picture.width(), flipped.height() * picture.height());
}

QRectF CameraPreview::titleBand(const QRectF& c) {
  return QRectF(c.left(), c.top(), 0.82 * c.width(), 0.15 * c.height());
}

QRectF CameraPreview::bottomBand(const QRectF& c) {
  // Measured up from the lower edge: an outline 100×140 with its top at 0 gets a band 36 wide from
  // 117.6 to 140.
  return QRectF(c.left(), c.bottom() - 0.16 * c.height(), 0.36 * c.width(), 0.16 * c.height());
}

QRectF CameraPreview::pictureRect() const { return fitted(QSizeF(frame_.size()), QRectF(rect())); }

std::optional<QRectF> CameraPreview::zoneRect() const {
  if (!updated_) return std::nullopt;
  return toView(zone_, pictureRect());
}

std::optional<QRectF> CameraPreview::outlineRect() const {
  if (!updated_ || !box_) return std::nullopt;
  return toView(*box_, pictureRect());
}

std::optional<QRectF> CameraPreview::titleBandRect() const {
  if (auto c = outlineRect()) return titleBand(*c);
  return std::nullopt;
}

std::optional<QRectF> CameraPreview::bottomBandRect() const {
  if (auto c = outlineRect()) return bottomBand(*c);
  return std::nullopt;
}

void CameraPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QRectF picture = pictureRect();
  if (!frame_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(picture, frame_);
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);

  if (auto c = outlineRect()) {
    p.setPen(QPen(kOutlineGreen, 3));
    p.drawRect(*c);
    // The fill is a faint copy of the stroke colour, painted first so that the border stays crisp
    // on top.
    auto band = [&](const QRectF& r, QColor stroke) {
      QColor fill = stroke;
      fill.setAlphaF(0.18f);
      p.fillRect(r, fill);
      p.setPen(QPen(stroke, 1));
      p.drawRect(r);
    };
    band(titleBand(*c), kTitleBlue);
    band(bottomBand(*c), kBandOrange);
  }
  if (auto z = zoneRect()) {
    QPen pen(zoneColor(inZone_), 2);
    // With the pen 2 wide, 4 and 3 units give dashes of 8 and gaps of 6; a new pen width needs new
    // divisors.
    pen.setDashPattern({8.0 / 2, 6.0 / 2});  // dash lengths are in units of the pen width
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(*z, 8, 8);
  }
}

}  // namespace qm::scan
