#include "recognition/TextRecognizer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::TextRecognizer {

namespace {

// Expected cap height of the type as a share of the crop's height (the crops are fixed shares
// of the card), and the cap height the engine reads best at.
double capShare(Crop crop) {
  switch (crop) {
    case Crop::Title:
      return 0.2;
    case Crop::BottomLeft:
      return 0.08;
    case Crop::Any:
      break;
  }
  return 0.1;
}
constexpr double kEngineCapHeight = 30;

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

bool hasLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Mana symbols right of a name and the rounded end of the title bar come back as stray marks
// ("@", "(3", "|"); an uncertain word without a letter at either end of a title line is one.
void dropMarksAtEnds(OcrEngine::Line& line) {
  constexpr float kSure = 80;
  auto stray = [](const OcrEngine::Word& w) { return !hasLetter(w.text) && w.confidence < kSure; };
  auto& words = line.words;
  while (!words.empty() && stray(words.back())) words.pop_back();
  while (!words.empty() && stray(words.front())) words.erase(words.begin());
  QStringList texts;
  for (const OcrEngine::Word& w : words) texts.append(w.text);
  line.text = texts.join(QLatin1Char(' '));
}

}  // namespace

cv::Mat preprocess(const cv::Mat& image, Crop crop) {
  cv::Mat gray = toGray(image);
  if (gray.empty() || gray.rows < 2 || gray.cols < 2) return {};
  const double cap = std::max(2.0, capShare(crop) * gray.rows);

  // Light type on dark ground (the card's border) and dark type on light ground (title bar,
  // text box) sit side by side in one crop. A black-hat keeps dark marks thinner than the type,
  // a top-hat light ones; the local background picks which one counts at each pixel. Larger
  // things (the border, bars, art, shading) and the steps between regions give neither.
  const int medianSize = std::min(255, std::max(3, static_cast<int>(cap * 2.5) | 1));
  cv::Mat background;
  cv::medianBlur(gray, background, medianSize);
  const int k = std::max(3, static_cast<int>(cap * 1.2) | 1);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
  cv::Mat darkMarks, lightMarks;
  cv::morphologyEx(gray, darkMarks, cv::MORPH_BLACKHAT, kernel);
  cv::morphologyEx(gray, lightMarks, cv::MORPH_TOPHAT, kernel);
  cv::Mat ink(gray.size(), CV_8U);
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* b = background.ptr<uchar>(y);
    const uchar* d = darkMarks.ptr<uchar>(y);
    const uchar* l = lightMarks.ptr<uchar>(y);
    uchar* o = ink.ptr<uchar>(y);
    for (int x = 0; x < gray.cols; ++x) o[x] = b[x] < 100 ? l[x] : d[x];
  }

  const double scale = std::clamp(kEngineCapHeight / cap, 1.0, 5.0);
  if (scale > 1.0) cv::resize(ink, ink, cv::Size(), scale, scale, cv::INTER_CUBIC);

  // Binarise, then keep only marks shaped like letters: the outlines of bars and boxes (long
  // and thin) and large blots go, so the engine sees the type alone.
  cv::Mat binary;
  const double otsu = cv::threshold(ink, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (otsu < 12) cv::threshold(ink, binary, 12, 255, cv::THRESH_BINARY);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  const double capScaled = cap * scale;
  std::vector<uchar> keep(static_cast<std::size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const bool tooTall = h > 2.0 * capScaled;
    const bool rule = h < 0.35 * capScaled && w > 1.6 * capScaled;
    const bool post = w < 0.35 * capScaled && h > 1.4 * capScaled;
    const bool speck = area < 0.02 * capScaled * capScaled;
    keep[static_cast<std::size_t>(i)] = !(tooTall || rule || post || speck);
  }
  cv::Mat mask(binary.size(), CV_8U);
  for (int y = 0; y < mask.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* m = mask.ptr<uchar>(y);
    for (int x = 0; x < mask.cols; ++x) m[x] = keep[static_cast<std::size_t>(l[x])] ? 255 : 0;
  }
  cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));

  // The engine gets the kept marks in shades of gray (dark on white): their soft edges read
  // better than a hard threshold of blurred type.
  std::vector<uchar> values(ink.begin<uchar>(), ink.end<uchar>());
  auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 0.995);
  std::nth_element(values.begin(), nth, values.end());
  const double top = std::max<double>(24, *nth);
  cv::Mat out;
  ink.convertTo(out, CV_8U, -255.0 / top, 255.0);
  out.setTo(255, mask == 0);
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
  for (OcrEngine::Line& line : lines) {
    if (crop == Crop::Title) dropMarksAtEnds(line);
    if (!line.text.trimmed().isEmpty()) out.append(line.text);
  }
  return out;
}

}  // namespace qm::TextRecognizer
