#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <utility>
#include <vector>

// Filters card detection runs on every frame, giving the very values OpenCV's general ones give
// for the same settings, in plain integer loops the compiler runs several pixels at a time.
namespace qm {

// `bgr` (CV_8UC3) blurred as cv::GaussianBlur(bgr, out, {3, 3}, 0) blurs it: [1 2 1] down and
// across, the edges mirrored without repeating the edge pixel, the sum of 16 rounded.
cv::Mat blurLightly(const cv::Mat& bgr);

// A channel's 3×3 Sobel gradients (dx, dy) as cv::Sobel gives them into CV_16S with the border
// replicated: the same values, in one pass for both, several pixels at a time.
std::pair<cv::Mat, cv::Mat> sobelGradients(const cv::Mat& channel);

struct CannyThresholds {
  int low;
  int high;
};

// The edges cv::Canny finds from each channel's 3×3 Sobel gradients (dx, dy as CV_16S, L1
// magnitude), joined over the channels, for two pairs of thresholds (low <= high) at once: the
// same pixels, but the magnitudes and the suppression of non-maxima, which do not depend on the
// thresholds, are taken once per channel instead of once per channel and pair. An edge pixel is
// a local maximum along its gradient's direction above `low`, joined to one above `high` through
// such pixels, eight ways. Both maps are CV_8U, 255 on edges.
std::array<cv::Mat, 2> cannyEdgeMaps(const std::vector<std::pair<cv::Mat, cv::Mat>>& gradients,
                                     const std::array<CannyThresholds, 2>& pairs);

}  // namespace qm
