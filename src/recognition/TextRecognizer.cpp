#include "recognition/TextRecognizer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::TextRecognizer {

namespace {

// Height the crop is scaled to before reading: the engine reads best at a text height of
// roughly 30 px, and the bottom-left type is far smaller than the title.
int targetHeight(Crop crop) {
  switch (crop) {
    case Crop::Title:
      return 150;
    case Crop::BottomLeft:
      return 420;
    case Crop::Any:
      break;
  }
  return 0;
}

cv::Mat toGray(const cv::Mat& image) {
  cv::Mat gray;
  switch (image.channels()) {
    case 1:
      gray = image;
      break;
    case 3:
      cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
      break;
    case 4:
      cv::cvtColor(image, gray, cv::COLOR_BGRA2GRAY);
      break;
    default:
      return {};
  }
  if (gray.depth() != CV_8U) gray.convertTo(gray, CV_8U);
  return gray;
}

}  // namespace

cv::Mat preprocess(const cv::Mat& image, Crop crop) {
  cv::Mat gray = toGray(image);
  if (gray.empty()) return gray;

  // Light type on dark ground (the card's border) and dark type on light ground (title bar,
  // text box) sit side by side in one crop. The local background decides, pixel by pixel,
  // whether to invert, so every region ends up dark on light.
  const int k = std::max(3, (std::min(gray.rows, gray.cols) / 3) | 1);
  cv::Mat background;
  cv::medianBlur(gray, background, std::min(k, 255));
  cv::Mat out(gray.size(), CV_8U);
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* g = gray.ptr<uchar>(y);
    const uchar* b = background.ptr<uchar>(y);
    uchar* o = out.ptr<uchar>(y);
    for (int x = 0; x < gray.cols; ++x) o[x] = b[x] < 100 ? 255 - g[x] : g[x];
  }

  const int target = targetHeight(crop);
  if (target > 0 && out.rows < target) {
    const double scale = std::min(5.0, static_cast<double>(target) / out.rows);
    cv::resize(out, out, cv::Size(), scale, scale, cv::INTER_CUBIC);
  }
  cv::normalize(out, out, 0, 255, cv::NORM_MINMAX);
  return out;
}

QStringList recognize(const cv::Mat& image, Crop crop) {
  if (image.empty()) return {};
  const cv::Mat prepared = preprocess(image, crop);
  if (prepared.empty()) throw Error("text recognition cannot read this image format");

  std::string allowed;
  OcrEngine::Layout layout = OcrEngine::Layout::Block;
  if (crop == Crop::BottomLeft) {
    // Everything the corner's lines can hold; separators the engine likes to misread the
    // bullet as are not offered.
    allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz/•·★* ";
  }
  std::vector<OcrEngine::Line> lines = OcrEngine::forCurrentThread().read(prepared, layout, allowed);

  std::stable_sort(lines.begin(), lines.end(), [](const OcrEngine::Line& a, const OcrEngine::Line& b) {
    return a.box.y + a.box.height < b.box.y + b.box.height;
  });
  QStringList out;
  for (const OcrEngine::Line& line : lines) {
    if (!line.text.trimmed().isEmpty()) out.append(line.text);
  }
  return out;
}

}  // namespace qm::TextRecognizer
