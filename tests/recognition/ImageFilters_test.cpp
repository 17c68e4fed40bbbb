#include "recognition/ImageFilters.h"
#include "cardgen/SceneRenderer.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

struct TestImage {
  std::string what;
  cv::Mat image;  // CV_8UC3
};

// Noise, hard steps and ramps at sizes that are and are not multiples of the pixels the loops take
// at once, down to a single pixel: a step in any direction, a border pixel, all as OpenCV has them.
std::vector<TestImage> testImages() {
  std::mt19937 rng(3);
  std::vector<TestImage> images;
  const std::vector<cv::Size> sizes{{1, 1}, {2, 3}, {1, 6}, {7, 1}, {7, 5}, {8, 8}, {9, 4}, {17, 13}, {64, 33}, {101, 57}};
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
      images.push_back({std::to_string(size.width) + "x" + std::to_string(size.height) + " kind " +
                            std::to_string(kind),
                        image});
    }
  }
  return images;
}

std::vector<std::pair<cv::Mat, cv::Mat>> opencvGradients(const cv::Mat& image) {
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  std::vector<std::pair<cv::Mat, cv::Mat>> gradients(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    cv::Sobel(channels[i], gradients[i].first, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(channels[i], gradients[i].second, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  }
  return gradients;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(ImageFilters, BlurLightlyGivesOpenCVsThreeByThreeGaussianBlur) {
  for (const TestImage& t : testImages()) {
    cv::Mat expected;
    cv::GaussianBlur(t.image, expected, cv::Size(3, 3), 0);
    EXPECT_TRUE(same(blurLightly(t.image), expected)) << t.what;
  }
}

TEST(ImageFilters, SobelGradientsAreOpenCVsWithTheBorderReplicated) {
  for (const TestImage& t : testImages()) {
    const auto expected = opencvGradients(t.image);
    std::vector<cv::Mat> channels;
    cv::split(t.image, channels);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const auto [dx, dy] = sobelGradients(channels[c]);
      EXPECT_TRUE(same(dx, expected[c].first)) << t.what << " dx, channel " << c;
      EXPECT_TRUE(same(dy, expected[c].second)) << t.what << " dy, channel " << c;
    }
  }
}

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
  const auto gradients = opencvGradients(image);
  const auto maps = cannyEdgeMaps(gradients, pairs);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const cv::Mat expected = cannyJoined(gradients, pairs[k]);
    EXPECT_TRUE(same(maps[k], expected))
        << what << " thresholds " << pairs[k].low << "/" << pairs[k].high << ", Canny finds "
        << cv::countNonZero(expected) << " edge pixels";
  }
}

// Under the detector's thresholds and random ones: a magnitude at a threshold, a maximum along
// the row, the column or a diagonal, an edge joined to a strong one through weak ones.
TEST(ImageFilters, CannyEdgeMapsFindCannysEdgesOnEveryChannelJoined) {
  std::mt19937 rng(4);
  for (const TestImage& t : testImages()) {
    expectCannysEdges(t.image, {CannyThresholds{40, 110}, CannyThresholds{15, 45}}, t.what);
    const int low = static_cast<int>(rng() % 200);
    expectCannysEdges(t.image, {CannyThresholds{low, low + static_cast<int>(rng() % 600)}, CannyThresholds{0, 1}},
                      t.what + " random thresholds");
  }
}

TEST(ImageFilters, FiltersGiveOpenCVsValuesOnACameraScene) {
  cardgen::SceneSpec setting;
  setting.card = cardgen::sampleFaces()[2];
  setting.rotationDeg = 17;
  setting.tiltXDeg = 8;
  setting.finger = true;
  setting.background = cardgen::Background::Wood;
  std::mt19937 rng(5);
  const cv::Mat scene = cardgen::renderScene(setting, rng).image;
  cv::Mat expected;
  cv::GaussianBlur(scene, expected, cv::Size(3, 3), 0);
  EXPECT_TRUE(same(blurLightly(scene), expected));
  cv::Mat small;
  cv::resize(scene, small, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::GaussianBlur(small, small, cv::Size(5, 5), 0);
  expectCannysEdges(small, {CannyThresholds{40, 110}, CannyThresholds{15, 45}}, "scene");
}

}  // namespace
}  // namespace qm
