#pragma once

#include "recognition/CardDetector.h"

#include <QImage>
#include <opencv2/core.hpp>

#include <cmath>

namespace qm {

// An image in the middle of a 1280 × 720 camera frame whose rest continues the image's edges,
// as a photographed card is shown to the detector.
inline cv::Mat inCameraFrame(const cv::Mat& image) {
  const int left = (1280 - image.cols) / 2;
  const int top = (720 - image.rows) / 2;
  cv::Mat frame;
  cv::copyMakeBorder(image, frame, top, 720 - image.rows - top, left, 1280 - image.cols - left,
                     cv::BORDER_REPLICATE);
  return frame;
}

// A photo smoothly scaled by `scale`, then put in a camera frame.
inline cv::Mat inCameraFrame(const QImage& photo, double scale) {
  const QImage scaled = photo.convertToFormat(QImage::Format_RGB888)
                            .scaled(int(std::lround(photo.width() * scale)), int(std::lround(photo.height() * scale)),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return inCameraFrame(matFromImage(scaled));
}

}  // namespace qm
