#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <utility>
#include <vector>

namespace qm {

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
