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
constexpr double kEngineCapHeight = 40;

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

// Which rows lie on dark ground: each row's median, smoothed over about a line's height.
std::vector<bool> darkRows(const cv::Mat& gray, double cap) {
  std::vector<int> medians(static_cast<std::size_t>(gray.rows));
  std::vector<uchar> row(static_cast<std::size_t>(gray.cols));
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* g = gray.ptr<uchar>(y);
    row.assign(g, g + gray.cols);
    auto mid = row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2);
    std::nth_element(row.begin(), mid, row.end());
    medians[static_cast<std::size_t>(y)] = *mid;
  }
  const int reach = std::max(1, static_cast<int>(cap * 0.6));
  std::vector<bool> dark(static_cast<std::size_t>(gray.rows));
  std::vector<int> window;
  for (int y = 0; y < gray.rows; ++y) {
    window.assign(medians.begin() + std::max(0, y - reach),
                  medians.begin() + std::min(gray.rows, y + reach + 1));
    auto mid = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    std::nth_element(window.begin(), mid, window.end());
    dark[static_cast<std::size_t>(y)] = *mid < 110;
  }
  return dark;
}

// One line of type as laid out for the engine, with the bullets taken out of it.
struct Strip {
  int top = 0;
  int bottom = 0;
  std::vector<int> bullets;  // centres (x) where a bullet was printed
};

struct Prepared {
  cv::Mat image;   // 8-bit gray, dark type on white, one strip per line
  double cap = 0;  // expected cap height in `image`
  std::vector<Strip> strips;
};

// Lays the lines out afresh for the engine, each on its own strip: gaps between words are
// widened to a full type height so no space is lost, and (in the bottom-left corner) the round
// bullet between set code and language, which the engine has no glyph for, is taken out and
// remembered by position.
Prepared layOut(const cv::Mat& image, const cv::Mat& ink, const std::vector<cv::Rect>& dots, double cap) {
  Prepared out;
  out.cap = cap;
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < ink.rows; ++y) {
    if (cv::countNonZero(ink.row(y)) == 0) continue;
    if (!bands.empty() && y - bands.back().second <= std::max(1, static_cast<int>(0.2 * cap))) {
      bands.back().second = y + 1;
    } else {
      bands.emplace_back(y, y + 1);
    }
  }
  const int margin = static_cast<int>(cap);
  const int wordGap = std::max(2, static_cast<int>(cap / 3));
  std::vector<cv::Mat> pieces;
  for (const auto& [top, bottom] : bands) {
    if (bottom - top < 0.25 * cap) continue;
    const int y0 = std::max(0, top - static_cast<int>(0.25 * cap));
    const int y1 = std::min(image.rows, bottom + static_cast<int>(0.25 * cap));
    cv::Mat strip = image.rowRange(y0, y1).clone();
    cv::Mat stripInk = ink.rowRange(y0, y1).clone();
    std::vector<int> bulletCentres;
    for (const cv::Rect& d : dots) {
      const double centre = d.y + d.height / 2.0;
      if (centre < top + 0.25 * (bottom - top) || centre > top + 0.75 * (bottom - top)) continue;
      const cv::Rect local(d.x, d.y - y0, d.width, d.height);
      cv::Mat column = stripInk.colRange(d.x, d.x + d.width).clone();
      column(cv::Rect(0, local.y, d.width, d.height)).setTo(0);
      if (cv::countNonZero(column) > 0) continue;  // something above or below: an i's dot
      const cv::Rect wipe =
          (local + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, strip.cols, strip.rows);
      strip(wipe).setTo(255);
      stripInk(wipe).setTo(0);
      bulletCentres.push_back(d.x + d.width / 2);
    }

    std::vector<uchar> used(static_cast<std::size_t>(strip.cols));
    for (int x = 0; x < strip.cols; ++x)
      used[static_cast<std::size_t>(x)] = cv::countNonZero(stripInk.col(x)) > 0;
    const auto first = std::find(used.begin(), used.end(), 1);
    if (first == used.end()) continue;
    const int start = static_cast<int>(first - used.begin());
    const int end = static_cast<int>(used.rend() - std::find(used.rbegin(), used.rend(), 1));
    std::vector<cv::Mat> columns{cv::Mat(strip.rows, margin, CV_8U, cv::Scalar(255))};
    int shift = margin - start;  // where old column x lands: x + shift
    std::vector<std::pair<int, int>> shifts{{start, shift}};
    int x = start;
    while (x < end) {
      int run = x;
      while (run < end && used[static_cast<std::size_t>(run)] == used[static_cast<std::size_t>(x)]) ++run;
      columns.push_back(strip.colRange(x, run));
      if (!used[static_cast<std::size_t>(x)] && run - x >= wordGap && run - x < static_cast<int>(cap)) {
        const int extra = static_cast<int>(cap) - (run - x);
        columns.emplace_back(strip.rows, extra, CV_8U, cv::Scalar(255));
        shift += extra;
        shifts.emplace_back(run, shift);
      }
      x = run;
    }
    columns.emplace_back(strip.rows, margin, CV_8U, cv::Scalar(255));
    cv::Mat laid;
    cv::hconcat(columns, laid);

    Strip info;
    for (int c : bulletCentres) {
      int s = shifts.front().second;
      for (const auto& [from, by] : shifts) {
        if (c >= from) s = by;
      }
      info.bullets.push_back(c + s);
    }
    pieces.push_back(laid);
    out.strips.push_back(info);
  }
  if (pieces.empty()) return out;

  int width = 0;
  for (const cv::Mat& p : pieces) width = std::max(width, p.cols);
  const int spacing = std::max(2, static_cast<int>(0.6 * cap));
  std::vector<cv::Mat> rows{cv::Mat(spacing, width, CV_8U, cv::Scalar(255))};
  int y = spacing;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    cv::Mat row(pieces[i].rows, width, CV_8U, cv::Scalar(255));
    pieces[i].copyTo(row.colRange(0, pieces[i].cols));
    rows.push_back(row);
    out.strips[i].top = y;
    out.strips[i].bottom = y + row.rows;
    y += row.rows;
    rows.emplace_back(spacing, width, CV_8U, cv::Scalar(255));
    y += spacing;
  }
  cv::vconcat(rows, out.image);
  return out;
}

Prepared prepare(const cv::Mat& image, Crop crop) {
  const cv::Mat gray = toGray(image);
  if (gray.empty() || gray.rows < 2 || gray.cols < 2) return {};
  const double cap = std::max(2.0, capShare(crop) * gray.rows);

  // Light type on dark ground (the card's border) and dark type on light ground (title bar,
  // text box) sit in one crop, in horizontal bands. A black-hat keeps dark marks thinner than
  // the type, a top-hat light ones; the band's ground decides which one counts. Larger things
  // (the border, bars, art, shading) and the steps between bands give neither.
  const std::vector<bool> darkGround = darkRows(gray, cap);
  const int k = std::max(3, static_cast<int>(cap * 1.2) | 1);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
  cv::Mat darkMarks, lightMarks;
  cv::morphologyEx(gray, darkMarks, cv::MORPH_BLACKHAT, kernel);
  cv::morphologyEx(gray, lightMarks, cv::MORPH_TOPHAT, kernel);
  cv::Mat ink(gray.size(), CV_8U);
  for (int y = 0; y < gray.rows; ++y) {
    (darkGround[static_cast<std::size_t>(y)] ? lightMarks : darkMarks).row(y).copyTo(ink.row(y));
  }

  const double scale = std::clamp(kEngineCapHeight / cap, 1.0, 5.0);
  if (scale > 1.0) cv::resize(ink, ink, cv::Size(), scale, scale, cv::INTER_CUBIC);
  const double capScaled = cap * scale;

  cv::Mat binary;
  const double otsu = cv::threshold(ink, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (otsu < 12) cv::threshold(ink, binary, 12, 255, cv::THRESH_BINARY);

  // Rules of bars and boxes: runs far longer than any letter's stroke.
  cv::Mat horizontal, vertical;
  cv::morphologyEx(binary, horizontal, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(static_cast<int>(5 * capScaled), 1)));
  cv::morphologyEx(binary, vertical, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, static_cast<int>(1.6 * capScaled))));
  cv::Mat rules = horizontal | vertical;
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  binary.setTo(0, rules);

  // Keep only marks shaped like letters; blots and specks go. Round dots may be bullets.
  const double tallest = (crop == Crop::Title ? 1.45 : 2.0) * capScaled;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  std::vector<uchar> keep(static_cast<std::size_t>(count), 0);
  std::vector<cv::Rect> dots;
  for (int i = 1; i < count; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
    const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const bool tooTall = h > tallest;
    const bool rule = h < 0.35 * capScaled && w > 1.6 * capScaled;
    const bool speck = area < 0.02 * capScaled * capScaled;
    keep[static_cast<std::size_t>(i)] = !(tooTall || rule || speck);
    const bool round = w > 0.15 * capScaled && w < 0.6 * capScaled && h > 0.15 * capScaled &&
                       h < 0.6 * capScaled && std::abs(w - h) < 0.35 * std::max(w, h) && area > 0.6 * w * h;
    if (round && crop == Crop::BottomLeft) {
      dots.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), w, h);
    }
  }
  cv::Mat kept(binary.size(), CV_8U);
  for (int y = 0; y < kept.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* m = kept.ptr<uchar>(y);
    for (int x = 0; x < kept.cols; ++x) m[x] = keep[static_cast<std::size_t>(l[x])] ? 255 : 0;
  }
  cv::Mat mask;
  cv::dilate(kept, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
  mask.setTo(0, rules);

  // The engine gets the kept marks in shades of gray: their soft edges read better than a hard
  // threshold of blurred type.
  std::vector<uchar> values(ink.begin<uchar>(), ink.end<uchar>());
  auto nth = values.begin() + static_cast<std::ptrdiff_t>(values.size() * 0.995);
  std::nth_element(values.begin(), nth, values.end());
  const double top = std::max<double>(24, *nth);
  cv::Mat gradedInk;
  ink.convertTo(gradedInk, CV_8U, -255.0 / top, 255.0);
  gradedInk.setTo(255, mask == 0);
  return layOut(gradedInk, kept, dots, capScaled);
}

bool hasLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Mana symbols right of a name and the rounded end of the title bar come back as stray marks
// ("@", "(3", "|", "a"). A name does not end in a word without letters, nor in an unsure word
// of one or two characters; an unsure word without letters does not start one.
void dropMarksAtEnds(OcrEngine::Line& line) {
  auto& words = line.words;
  auto strayEnd = [](const OcrEngine::Word& w) {
    return !hasLetter(w.text) || (w.text.size() <= 2 && w.confidence < 70);
  };
  auto strayStart = [](const OcrEngine::Word& w) { return !hasLetter(w.text) && w.confidence < 80; };
  while (!words.empty() && strayEnd(words.back())) words.pop_back();
  while (!words.empty() && strayStart(words.front())) words.erase(words.begin());
  QStringList texts;
  for (const OcrEngine::Word& w : words) texts.append(w.text);
  line.text = texts.join(QLatin1Char(' '));
}

// Words of one strip left to right, with the bullets put back where they were printed.
QString spell(const OcrEngine::Line& line, const Strip& strip) {
  std::vector<std::pair<int, QString>> words;
  for (const OcrEngine::Word& w : line.words) words.emplace_back(w.box.x + w.box.width / 2, w.text);
  for (int b : strip.bullets) words.emplace_back(b, QStringLiteral("•"));
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList texts;
  for (const auto& w : words) texts.append(w.second);
  return texts.join(QLatin1Char(' '));
}

}  // namespace

cv::Mat preprocess(const cv::Mat& image, Crop crop) { return prepare(image, crop).image; }

QStringList recognize(const cv::Mat& image, Crop crop) {
  if (image.empty()) return {};
  if (toGray(image).empty()) throw Error("text recognition cannot read this image format");
  const Prepared prepared = prepare(image, crop);
  if (prepared.image.empty()) return {};

  std::string allowed;
  if (crop == Crop::BottomLeft) {
    // What the corner's lines hold: digits, letters, the slash before the set's total and the
    // star (the engine's "*"; it has no glyph for "★"). Marks it likes to misread the small
    // type as ("-", ">", "»") are not offered.
    allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz/* ";
  }
  std::vector<OcrEngine::Line> lines =
      OcrEngine::forCurrentThread().read(prepared.image, OcrEngine::Layout::Block, allowed);

  std::stable_sort(lines.begin(), lines.end(), [](const OcrEngine::Line& a, const OcrEngine::Line& b) {
    return a.box.y + a.box.height < b.box.y + b.box.height;
  });
  QStringList out;
  for (OcrEngine::Line& line : lines) {
    if (crop == Crop::Title) dropMarksAtEnds(line);
    const int middle = line.box.y + line.box.height / 2;
    for (const Strip& strip : prepared.strips) {
      if (middle >= strip.top && middle < strip.bottom && !strip.bullets.empty())
        line.text = spell(line, strip);
    }
    if (!line.text.trimmed().isEmpty()) out.append(line.text);
  }
  return out;
}

}  // namespace qm::TextRecognizer
