#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace qm {

// A card-like quadrilateral found in a frame. Points and the box are normalised to 0…1 on
// both axes with the origin at the frame's lower-left corner, the coordinates the rest of
// the pipeline and the preview overlay use.
struct CardOutline {
  QRectF boundingBox;
  float confidence = 0.0f;  // how well the four sides sit on image edges, 0…1
  QPointF topLeft;
  QPointF topRight;
  QPointF bottomLeft;
  QPointF bottomRight;
};

// Limits a quadrilateral must meet to count as a card.
struct CardDetectorSettings {
  float minimumAspectRatio = 0.55f;  // short side over long side
  float maximumAspectRatio = 0.92f;
  float minimumConfidence = 0.45f;
  // Shortest side as a share of the frame's shorter dimension.
  float minimumSize = 0.1f;
  int maximumObservations = 6;
};

// Finds card outlines with contours and polygon fitting and straightens them. Stateless
// apart from its settings; safe to call from several threads.
class CardDetector {
 public:
  explicit CardDetector(CardDetectorSettings settings = {});

  // Every outline that meets the settings, best confidence first, at most
  // `maximumObservations`. The frame is 8-bit gray, BGR or BGRA.
  std::vector<CardOutline> detectRectangles(const cv::Mat& frame) const;

  // The outline with the largest bounding-box area, the first one on equal areas; nothing
  // when no outline meets the settings. Never throws for a bad frame: gives nothing.
  std::optional<CardOutline> detectCard(const cv::Mat& frame) const;

  // Maps the outline's four corners onto an upright card image whose size comes from the
  // corner distances; a card under 400 pixels on its long side is straightened at 800 (at most
  // four times its size), so its small type is not read from a few pixels. Nothing when the
  // outline is degenerate or the frame is empty. `enlargeSmall` false keeps every card at its
  // own size.
  static std::optional<cv::Mat> perspectiveCorrect(const cv::Mat& frame, const CardOutline& outline,
                                                   bool enlargeSmall = true);

  // A straightened card wider than tall (lying on its side) turned a quarter to stand, the way
  // that puts its lighter half below: the text box is the largest light area of nearly every
  // frame, the art above it darker. Anything else is given back as it is.
  static cv::Mat standUp(const cv::Mat& card);

  const CardDetectorSettings& settings() const { return settings_; }

 private:
  CardDetectorSettings settings_;
};

// A card straightened from a frame as `CardDetector::perspectiveCorrect` straightens it, but
// only where asked: a part of it, turned a number of quarters clockwise, is straightened from
// the frame on its own, with the pixels it has in the whole card. Keeps a view of the frame,
// which must stay unchanged.
class StraightenedCard {
 public:
  // Nothing when `perspectiveCorrect` would give nothing.
  static std::optional<StraightenedCard> of(const cv::Mat& frame, const CardOutline& outline,
                                            bool enlargeSmall = true);

  // The card's size, turned `quarterTurns` quarters clockwise (0 to 3).
  cv::Size size(int quarterTurns = 0) const;
  // The part `area` of the card turned `quarterTurns` quarters clockwise; `area` lies in it.
  cv::Mat part(const cv::Rect& area, int quarterTurns = 0) const;
  // The whole card, as `perspectiveCorrect` gives it.
  cv::Mat whole() const { return part(cv::Rect(cv::Point(), size_)); }
  // The whole card in 8-bit gray at `size`, each pixel the mean over its share of the card (as
  // good as shrinking the whole card by area), for telling one card from another.
  cv::Mat overview(cv::Size size) const;

 private:
  cv::Mat frame_;
  cv::Matx33d toCard_;  // frame pixels to card pixels
  cv::Size size_;
  int interpolation_ = 0;
};

// Frame conversions between Qt images and OpenCV matrices (BGR, 8 bits per channel). Both
// copy the pixels, so the result owns its data.
cv::Mat matFromImage(const QImage& image);
QImage imageFromMat(const cv::Mat& mat);

}  // namespace qm
