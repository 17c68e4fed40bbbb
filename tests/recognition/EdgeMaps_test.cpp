#include "recognition/EdgeMaps.h"
#include "cardgen/SceneRenderer.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// The edges of every channel by cv::Canny from the same gradients, joined: what the maps stand in for.
cv::Mat cannyJoined(const std::vector<std::pair<cv::Mat, cv::Mat>>& gradients, CannyThresholds t) {
  cv::Mat joined = cv::Mat::zeros(gradients.front().first.size(), CV_8U), edges;
  for (const auto& [dx, dy] : gradients) {
    cv::Canny(dx, dy, edges, t.low, t.high);
    joined |= edges;
  }
  return joined;
}

void expectCannysEdges(const cv::Mat& image, const std::array<CannyThresholds, 2>& pairs, const std::string& what) {
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  std::vector<std::pair<cv::Mat, cv::Mat>> gradients(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    cv::Sobel(channels[i], gradients[i].first, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(channels[i], gradients[i].second, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  }
  const auto maps = cannyEdgeMaps(gradients, pairs);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const cv::Mat expected = cannyJoined(gradients, pairs[k]);
    ASSERT_EQ(maps[k].size(), expected.size()) << what;
    EXPECT_EQ(cv::countNonZero(maps[k] != expected), 0)
        << what << " thresholds " << pairs[k].low << "/" << pairs[k].high << ", Canny finds "
        << cv::countNonZero(expected) << " edge pixels";
  }
}

// Noise, hard steps and ramps at sizes that are and are not multiples of the eight pixels the
// loops take at once, down to a single pixel, under the detector's thresholds and random ones: a
// step in any direction, a magnitude at the thresholds, a border pixel, all as Canny has them.
TEST(CannyEdgeMaps, FindCannysEdgesOnEveryChannelJoined) {
  std::mt19937 rng(3);
  const std::vector<cv::Size> sizes{{1, 1}, {2, 3}, {7, 5}, {8, 8}, {9, 4}, {17, 13}, {64, 33}, {101, 57}};
  for (const cv::Size& size : sizes) {
    for (int kind = 0; kind < 3; ++kind) {
      cv::Mat image(size, CV_8UC3);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < 3 * size.width; ++x) {
          const int noise = static_cast<int>(rng() % 256);
          image.ptr<uchar>(y)[x] = static_cast<uchar>(kind == 0   ? noise
                                                      : kind == 1 ? (noise < 64 ? 255 : 0)
                                                                  : (x / 3 * 7 + y * 3 + noise / 32) % 256);
        }
      }
      const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) + " kind " +
                               std::to_string(kind);
      expectCannysEdges(image, {CannyThresholds{40, 110}, CannyThresholds{15, 45}}, what);
      const int low = static_cast<int>(rng() % 200);
      expectCannysEdges(image, {CannyThresholds{low, low + static_cast<int>(rng() % 600)}, CannyThresholds{0, 1}},
                        what + " random thresholds");
    }
  }
}

TEST(CannyEdgeMaps, FindCannysEdgesInACameraScene) {
  cardgen::SceneSpec spec;
  spec.card = cardgen::sampleFaces()[2];
  spec.rotationDeg = 17;
  spec.tiltXDeg = 8;
  spec.finger = true;
  spec.background = cardgen::Background::Wood;
  std::mt19937 rng(5);
  cv::Mat image = cardgen::renderScene(spec, rng).image;
  cv::resize(image, image, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
  expectCannysEdges(image, {CannyThresholds{40, 110}, CannyThresholds{15, 45}}, "scene");
}

}  // namespace
}  // namespace qm
