#include "recognition/TextRecognizer.h"

#include "recognition/BottomLeftParser.h"

#include <QRegularExpression>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>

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
// The engine scales each line it reads down to its network's line height (36 px), smaller than
// a title's type handed to it at kEngineCapHeight. The title's first reading, which names most
// cards, gives it the type nearer that size, so its thresholding and layout, its copy of the line
// and the preparation here work on about a third of the pixels. The readings after it keep the
// larger type, at which the small light names of old frames read better; so does the corner, whose
// small type loses digits when handed over smaller.
constexpr double kFirstTitleCapHeight = 24;
// The corner's own lines, once found and measured, are cut out with this much of a cap height
// above and below, and may be scaled up further than a whole crop: their type is the smallest
// on the card.
constexpr double kBandMargin = 0.8;
constexpr double kBandScaleLimit = 8;
// The spread, in cap heights, of the blur an unsharp mask takes from the corner's own lines.
constexpr double kCornerSharpening = 0.3;
// The camera's blur, in cap heights, taken out of the corner's own lines by deconvolution, and the
// rounds it takes; a softer corner (a slower shutter, a card further off) is tried at the larger.
constexpr double kCornerBlur = 0.12;
constexpr double kSofterCornerBlur = 0.18;
// Blur spreads the marks the corner's type is measured by: deconvolved, the type is also taken
// this much larger than measured, and so enlarged less for the engine.
constexpr double kBlurredMarksSize = 1.3;
constexpr int kDeblurRounds = 20;
// The size, in cap heights, of the ground around the marks the type is told apart from.
constexpr double kMarkSize = 1.2;

// Checked before any work; `toGray` takes 1, 3 and 4 channels.
void checkFormat(const cv::Mat& image) {
  if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4)
    throw Error("text recognition cannot read this image format");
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

// Which rows lie on dark ground. Type is the minority of a row, so the row's median is its
// ground when it is clearly dark or clearly light. In the bottom corner a line of small bold
// type can cover half its rows, leaving their median in between: there such a row takes the
// ground of the nearest clear rows around it (not in a title bar, whose tinted ground may lie
// between the card's dark border and light art). Where there are none (the mid-tone coloured
// frames of old cards, whose titles are light), the row is dark when its median lies nearer its
// dark end than its light end. The crop's outer columns (border, frame) are left out, and the
// answer is smoothed over about a line's height.
std::vector<bool> darkRows(const cv::Mat& gray, double cap, bool fromNeighbours) {
  const int left = gray.cols / 12;
  const int right = gray.cols - left;
  enum Vote : signed char { Light = 0, Dark = 1, Unsure = -1 };
  std::vector<signed char> clear(static_cast<std::size_t>(gray.rows));
  std::vector<int> votes(static_cast<std::size_t>(gray.rows));
  std::vector<uchar> row;
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* g = gray.ptr<uchar>(y);
    row.assign(g + left, g + right);
    auto at = [&](double q) {
      auto it = row.begin() + static_cast<std::ptrdiff_t>(q * (row.size() - 1));
      std::nth_element(row.begin(), it, row.end());
      return static_cast<int>(*it);
    };
    const int low = at(0.05);
    const int middle = at(0.5);
    const int high = at(0.95);
    const auto Y = static_cast<std::size_t>(y);
    clear[Y] = middle < 80 ? Dark : middle > 170 ? Light : Unsure;
    votes[Y] = middle < 80 || (middle <= 150 && middle - low < high - middle) ? 1 : 0;
  }
  const int look = std::max(2, static_cast<int>(cap * 1.5));
  for (int y = 0; fromNeighbours && y < gray.rows; ++y) {
    if (clear[static_cast<std::size_t>(y)] != Unsure) {
      votes[static_cast<std::size_t>(y)] = clear[static_cast<std::size_t>(y)];
      continue;
    }
    int above = -1, below = -1;
    for (int d = 1; d <= look && (above < 0 || below < 0); ++d) {
      if (above < 0 && y - d >= 0 && clear[static_cast<std::size_t>(y - d)] != Unsure) above = y - d;
      if (below < 0 && y + d < gray.rows && clear[static_cast<std::size_t>(y + d)] != Unsure) below = y + d;
    }
    const int nearest = above < 0 ? below : below < 0 ? above : (y - above <= below - y ? above : below);
    if (nearest >= 0) votes[static_cast<std::size_t>(y)] = clear[static_cast<std::size_t>(nearest)];
  }
  const int reach = std::max(1, static_cast<int>(cap * 0.6));
  std::vector<bool> dark(static_cast<std::size_t>(gray.rows));
  for (int y = 0; y < gray.rows; ++y) {
    int sum = 0, n = 0;
    for (int k = std::max(0, y - reach); k < std::min(gray.rows, y + reach + 1); ++k, ++n) {
      sum += votes[static_cast<std::size_t>(k)];
    }
    dark[static_cast<std::size_t>(y)] = 2 * sum > n;
  }
  return dark;
}

// One line of type as laid out for the engine, with the bullets taken out of it.
struct Strip {
  int top = 0;
  int bottom = 0;
  std::vector<int> bullets;  // centres (x) where a bullet was printed
  int end = 0;               // where its last letter ends (x)
  bool runsOut = false;      // its letters run on out of the crop's right side
};

struct Prepared {
  cv::Mat image;   // 8-bit gray, dark type on white, one strip per line
  double cap = 0;  // expected cap height in `image`
  std::vector<Strip> strips;
};

// Characters of the bottom-left corner: digits, capitals, the slash before the set's total and
// the star, for which the engine, having no glyph, answers "*". Marks it likes to misread the
// small type as ("-", ">", "»") are not offered. The second reading adds the few small letters
// that end a collector number.
const std::string kCornerCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/* ";
const std::string kCornerWithSmallLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef/* ";

// The marks found in a crop: connected components of the binarised type.
struct Marks {
  cv::Mat labels;  // CV_32S, 0 for background
  cv::Mat stats;   // cv::connectedComponentsWithStats layout
  std::vector<uchar> keep;
  std::vector<uchar> dot;  // round and bullet-sized
  cv::Rect box(int i) const {
    return {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
            stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)};
  }
};

// A gap in a title line this many type heights wide parts the name from its mana cost.
constexpr double kManaGap = 2.5;

// Lays the lines out afresh for the engine, each on its own strip holding only its own marks:
// gaps between words are widened to a full type height so no space is lost, and the round
// bullet between set code and language, which the engine has no glyph for, is taken out and
// remembered by position.
Prepared layOut(const cv::Mat& graded, const Marks& marks, double cap, bool title, bool thin, bool toLanguage) {
  Prepared out;
  out.cap = cap;
  const int count = static_cast<int>(marks.keep.size());

  // Lines: the row ranges the kept marks cover, joined across small gaps.
  std::vector<std::pair<int, int>> spans;
  for (int i = 1; i < count; ++i) {
    if (!marks.keep[static_cast<std::size_t>(i)]) continue;
    const cv::Rect r = marks.box(i);
    spans.emplace_back(r.y, r.y + r.height);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<int, int>> bands;
  for (const auto& span : spans) {
    if (!bands.empty() && span.first <= bands.back().second + static_cast<int>(0.2 * cap)) {
      bands.back().second = std::max(bands.back().second, span.second);
    } else {
      bands.push_back(span);
    }
  }
  std::vector<int> bandOf(static_cast<std::size_t>(count), -1);
  for (int i = 1; i < count; ++i) {
    if (!marks.keep[static_cast<std::size_t>(i)]) continue;
    const cv::Rect r = marks.box(i);
    const int centre = r.y + r.height / 2;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      if (centre >= bands[b].first && centre < bands[b].second) bandOf[static_cast<std::size_t>(i)] = int(b);
    }
  }

  const int margin = static_cast<int>(cap);
  const cv::Mat halo = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
  std::vector<cv::Mat> pieces;
  std::vector<int> weights;  // per piece, the width of its letters
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const auto [top, bottom] = bands[b];
    if (bottom - top < 0.25 * cap) continue;
    // A line holds a few letters; a lone fleck is left of the frame or the art. Blur joins the
    // letters of tightly set bold type into one mark, as wide as a word.
    int letters = 0;
    int widest = 0;
    int letterWidth = 0;  // of the marks as tall as letters
    for (int i = 1; i < count; ++i) {
      if (bandOf[static_cast<std::size_t>(i)] != int(b)) continue;
      ++letters;
      const cv::Rect r = marks.box(i);
      widest = std::max(widest, r.width);
      if (r.height >= 0.5 * cap) letterWidth += r.width;
    }
    if (letters < 2 && widest < 2 * cap) continue;
    const int y0 = std::max(0, top - static_cast<int>(0.25 * cap));
    const int y1 = std::min(graded.rows, bottom + static_cast<int>(0.25 * cap));

    // Bullets: a dot at mid-height with nothing above or below it (an i's dot has its stem).
    std::vector<uchar> member(static_cast<std::size_t>(count), 0);
    std::vector<int> bulletCentres;
    for (int i = 1; i < count; ++i)
      member[static_cast<std::size_t>(i)] = bandOf[static_cast<std::size_t>(i)] == int(b);
    for (int i = 1; i < count; ++i) {
      if (!member[static_cast<std::size_t>(i)] || !marks.dot[static_cast<std::size_t>(i)]) continue;
      const cv::Rect d = marks.box(i);
      // Between two letters of its line, at their mid-height.
      const double centre = d.y + d.height / 2.0;
      int left = -1, right = -1;
      bool alone = true;
      for (int j = 1; j < count; ++j) {
        if (j == i || !member[static_cast<std::size_t>(j)]) continue;
        const cv::Rect o = marks.box(j);
        if (o.x < d.x + d.width && o.x + o.width > d.x) alone = false;  // an i's dot has its stem
        if (o.x + o.width <= d.x && (left < 0 || o.x > marks.box(left).x)) left = j;
        if (o.x >= d.x + d.width && (right < 0 || o.x < marks.box(right).x)) right = j;
      }
      auto level = [&](int j) {
        const cv::Rect o = marks.box(j);
        return centre > o.y + 0.2 * o.height && centre < o.y + 0.8 * o.height;
      };
      if (!alone || left < 0 || right < 0 || !level(left) || !level(right)) continue;
      member[static_cast<std::size_t>(i)] = 0;
      bulletCentres.push_back(d.x + d.width / 2);
    }

    cv::Mat own(y1 - y0, graded.cols, CV_8U);
    for (int y = y0; y < y1; ++y) {
      const int* l = marks.labels.ptr<int>(y);
      uchar* o = own.ptr<uchar>(y - y0);
      for (int x = 0; x < graded.cols; ++x) o[x] = member[static_cast<std::size_t>(l[x])] ? 255 : 0;
    }
    cv::Mat reach;
    cv::dilate(own, reach, halo);
    cv::Mat strip(own.size(), CV_8U, cv::Scalar(255));
    graded.rowRange(y0, y1).copyTo(strip, reach);
    // Columns the type's cores use: blur widens strokes in the binarised marks and closes the
    // narrow spaces of small bold type.
    const cv::Mat cores = own & (strip < 128);
    cv::Mat anyInColumn;
    cv::reduce(cores, anyInColumn, 0, cv::REDUCE_MAX);
    std::vector<uchar> used(static_cast<std::size_t>(own.cols));
    for (int x = 0; x < own.cols; ++x) used[static_cast<std::size_t>(x)] = anyInColumn.at<uchar>(0, x) > 0;
    const auto first = std::find(used.begin(), used.end(), 1);
    if (first == used.end()) continue;

    // Runs of used and empty columns.
    const int start = static_cast<int>(first - used.begin());
    int end = static_cast<int>(used.rend() - std::find(used.rbegin(), used.rend(), 1));
    std::vector<std::pair<int, int>> runs;  // [from, to)
    for (int x = start; x < end;) {
      int to = x;
      while (to < end && used[static_cast<std::size_t>(to)] == used[static_cast<std::size_t>(x)]) ++to;
      runs.emplace_back(x, to);
      x = to;
    }
    // A name is set in one run of words: what stands far to the right of a name's worth of
    // letters is the mana cost, which the engine would read as a line of its own.
    for (std::size_t r = 1; title && r < runs.size(); r += 2) {
      if (runs[r].second - runs[r].first <= kManaGap * cap) continue;
      if (runs[r].first - start >= 2 * cap) {
        end = runs[r].first;
        runs.resize(r);
      }
      break;
    }
    // A space is about 0.45 of the cap height in the small sans type of the bottom lines and
    // 0.5 in the title's bold serif; letters stand closer, except beside a narrow "1", "I" or
    // "l", whose sides are wide.
    auto isSpace = [&](std::size_t gapRun) {
      const int width = runs[gapRun].second - runs[gapRun].first;
      const auto narrow = [&](std::size_t r) { return runs[r].second - runs[r].first < 0.42 * cap; };
      const double limit = narrow(gapRun - 1) || narrow(gapRun + 1) ? 0.5 : title ? 0.44 : 0.36;
      return width >= limit * cap;
    };
    // The corner's second line goes on past the language with the artist's name, which tells
    // nothing of the printing and is about half the line: the engine's time grows with the ink it
    // reads. Where the bullet before the language was found, and one short word (the language's
    // two capitals) stands after it with more after a space, the line ends after that word.
    if (toLanguage && !title && !bulletCentres.empty()) {
      const int bullet = *std::min_element(bulletCentres.begin(), bulletCentres.end());
      std::size_t gap = 1;
      while (gap < runs.size() && !(runs[gap].first <= bullet && bullet < runs[gap].second)) gap += 2;
      if (gap < runs.size()) {
        std::size_t last = gap + 1;  // the word's last run of marks
        while (last + 2 < runs.size() && !isSpace(last + 1)) last += 2;
        const int width = runs[last].second - runs[gap + 1].first;
        if (last + 2 < runs.size() && width >= 0.6 * cap && width <= 2.2 * cap) {
          end = runs[last].second;
          runs.resize(last + 1);
          std::erase_if(bulletCentres, [&](int c) { return c >= end; });
        }
      }
    }

    std::vector<cv::Mat> columns{cv::Mat(strip.rows, margin, CV_8U, cv::Scalar(255))};
    std::vector<std::pair<int, int>> shifts{{start, margin - start}};  // old x from .first moves by .second
    int shift = margin - start;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const auto [from, to] = runs[r];
      const bool gap = r % 2 == 1;
      if (gap && isSpace(r) && to - from < static_cast<int>(cap)) {
        // Widen in the middle, where the gap holds neither letter's soft edge.
        const int middle = (from + to) / 2;
        const int extra = static_cast<int>(cap) - (to - from);
        columns.push_back(strip.colRange(from, middle));
        columns.emplace_back(strip.rows, extra, CV_8U, cv::Scalar(255));
        columns.push_back(strip.colRange(middle, to));
        shift += extra;
        shifts.emplace_back(middle, shift);
      } else {
        columns.push_back(strip.colRange(from, to));
      }
    }
    columns.emplace_back(strip.rows, margin, CV_8U, cv::Scalar(255));
    cv::Mat laid;
    cv::hconcat(columns, laid);

    Strip info;
    info.end = laid.cols - margin;
    // Letters cut by the crop's right side are left out with the frame it cuts; one that
    // follows the line's last letter as closely as letters follow each other, as tall as they
    // are, says the line runs on past the crop.
    for (int i = 1; title && i < count; ++i) {
      const cv::Rect r = marks.box(i);
      const int centre = r.y + r.height / 2;
      if (r.x + r.width == graded.cols && r.x > 0 && r.x <= end + 0.6 * cap && centre >= top &&
          centre < bottom && r.height >= 0.5 * cap && r.height <= 1.7 * cap && r.y > 0 &&
          r.y + r.height < graded.rows)
        info.runsOut = true;
    }
    for (int c : bulletCentres) {
      int by = shifts.front().second;
      for (const auto& [from, amount] : shifts) {
        if (c >= from) by = amount;
      }
      info.bullets.push_back(c + by);
    }
    pieces.push_back(laid);
    out.strips.push_back(info);
    weights.push_back(letterWidth);
  }
  // A title is one line: a piece of the frame's corner or the bar's edge left beside it holds
  // far fewer letters, and would only cost the engine a line of its own.
  if (title && pieces.size() > 1) {
    const int most = *std::max_element(weights.begin(), weights.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (weights[i] * 4 < most) continue;
      pieces[kept] = pieces[i];
      out.strips[kept] = out.strips[i];
      ++kept;
    }
    pieces.resize(kept);
    out.strips.resize(kept);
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

  // Blur fattens small type until the engine sees blots instead of letters; thin the strokes
  // back towards a normal weight. Stroke width from the dark cores: twice their area over their
  // outline's length.
  const cv::Mat cores = out.image < 128;
  cv::Mat inner;
  cv::erode(cores, inner, cv::Mat());
  const double area = cv::countNonZero(cores);
  const double outline = cv::countNonZero(cores & ~inner);
  if (thin && outline > 0) {
    const double stroke = 2 * area / outline;
    const int r = static_cast<int>(std::lround((stroke - 0.16 * cap) / 2));
    if (stroke > 0.2 * cap && r > 0) {
      cv::dilate(out.image, out.image,
                 cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1)));
    }
  }
  return out;
}

// A way of preparing a crop: the type's assumed size relative to the usual one, whether
// blurred strokes are thinned, and whether all type is taken for light (see `lightness`).
struct Reading {
  double size = 1.0;
  bool thin = true;
  bool light = false;
  bool dark = false;    // all type taken for dark on light ground
  double cap = 0;       // the type's cap height in pixels when measured, else 0 (from the crop's height)
  bool ownInk = false;  // the type's darkness scaled by the kept marks' ink alone
  bool whole = false;   // the crop only enlarged, left to the engine's own thresholding
  bool sharpen = false;  // measured type given back its edges first (see `prepare`)
  // The blur, in cap heights, deconvolved out of measured type first, its shades then left as
  // graded (see `prepare`); 0 for none.
  double deblur = 0;
  // The cap height the type is scaled up to for the engine.
  double engineCap = kEngineCapHeight;
  // The size, in cap heights, of the ground around the marks the type is told apart from.
  double markSize = kMarkSize;
  // The corner's second line ended after its language, where that is clearly found (see `layOut`).
  bool toLanguage = false;
};

constexpr Reading kFirstTitleReading{.engineCap = kFirstTitleCapHeight};
// The corner's first reading, which decides most cards: the own lines sharpened, the second line
// ended after its language. The readings after it keep the whole line: their lines, read as
// before, are weighed together with the first.
constexpr Reading kFirstCornerReading{.sharpen = true, .toLanguage = true};
// The title's second reading: the light type of an old frame, a little smaller than a modern name.
constexpr Reading kOldFrameReading{.size = 0.8, .light = true};

// Old frames print the name small in white or cream, with a dark shadow, on a red, green, blue
// or black frame whose gray can match the type's. The least of the three channels keeps the
// type light and puts every saturated frame colour down near the shadow.
cv::Mat lightness(const cv::Mat& image) {
  if (image.channels() < 3) return toGray(image);
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  cv::Mat least = cv::min(cv::min(channels[0], channels[1]), channels[2]);
  if (least.depth() != CV_8U) least.convertTo(least, CV_8U);
  return least;
}

// The first column from `x` on where `row` is marked (nextMarked) or clear (nextClear), or
// `width`. Mostly the row is clear, and the runs of marks are long: both look eight columns at
// a time.
int nextMarked(const uchar* row, int x, int width) {
  for (std::uint64_t eight = 0; x + 8 <= width; x += 8) {
    std::memcpy(&eight, row + x, 8);
    if (eight != 0) break;
  }
  while (x < width && !row[x]) ++x;
  return x;
}
int nextClear(const uchar* row, int x, int width) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  for (std::uint64_t eight = 0; x + 8 <= width; x += 8) {
    std::memcpy(&eight, row + x, 8);
    if (((eight - kOnes) & ~eight & kHighs) != 0) break;  // one of the eight is clear
  }
  while (x < width && row[x]) ++x;
  return x;
}

// What opening the 0/255 `binary` with a line of `length` pixels (across, else down) leaves, as
// cv::morphologyEx with the centred anchor and the usual border gives it, found from the runs of
// marks in one pass: a rank filter would cost a window's length per pixel, and these lines are
// many type heights long.
cv::Mat openAlong(const cv::Mat& binary, int length, bool across) {
  if (length <= 1) return binary.clone();
  const cv::Mat source = across ? binary : cv::Mat(binary.t());
  cv::Mat kept(source.size(), CV_8U, cv::Scalar(0));
  const int width = source.cols;
  const int anchor = length / 2;
  for (int y = 0; y < source.rows; ++y) {
    const uchar* in = source.ptr<uchar>(y);
    uchar* out = kept.ptr<uchar>(y);
    for (int x = nextMarked(in, 0, width); x < width; x = nextMarked(in, x, width)) {
      const int end = nextClear(in, x, width);
      // The erosion keeps the centres in [first, last]; beyond the image counts as marked.
      const int first = x == 0 ? 0 : x + anchor;
      const int last = end == width ? width - 1 : end - length + anchor;
      if (first <= last) {
        const int from = std::max(0, first + anchor - length + 1);
        const int to = std::min(width - 1, last + anchor);
        std::fill(out + from, out + to + 1, uchar(255));
      }
      x = end;
    }
  }
  return across ? kept : cv::Mat(kept.t());
}

// Long horizontal runs are rules of bars and boxes only where they stand apart: the flat tops
// and feet of a line of blurred capitals run on for many letters too, with the letters right
// below or above them. Those runs are taken out of `runs`.
void keepLoneRules(cv::Mat& runs, const cv::Mat& binary, double cap) {
  // Runs are few: only the part of the image that holds them is searched.
  const cv::Rect held = cv::boundingRect(runs);
  if (held.empty()) return;
  cv::Mat part = runs(held);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(part, labels, stats, centroids, 8, CV_32S);
  const int reach = std::max(2, static_cast<int>(0.5 * cap));
  auto inkShare = [&](int x, int y0, int y1, int width) {
    y0 = std::clamp(y0, 0, binary.rows);
    y1 = std::clamp(y1, 0, binary.rows);
    if (y1 <= y0 || width <= 0) return 0.0;
    return cv::countNonZero(binary(cv::Rect(x, y0, width, y1 - y0))) / double(width * (y1 - y0));
  };
  for (int i = 1; i < count; ++i) {
    const int x = held.x + stats.at<int>(i, cv::CC_STAT_LEFT), y = held.y + stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    // Type never reaches the crop's sides; a bar's edge under a name does.
    if (x == 0 || x + w == binary.cols) continue;
    const double above = inkShare(x, y - reach, y, w);
    const double below = inkShare(x, y + h, y + h + reach, w);
    if (std::max(above, below) >= 0.3) part.setTo(0, labels == i);
  }
}

// The type's marks, bright on black, whatever ground each row has.
cv::Mat inkOf(const cv::Mat& gray, double cap, const std::vector<bool>& darkGround, double markSize = kMarkSize) {
  const int k = std::max(3, static_cast<int>(cap * markSize) | 1);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
  cv::Mat darkMarks, lightMarks;
  // A crop taken as all one ground needs only its own kind of marks.
  const bool anyDark = std::find(darkGround.begin(), darkGround.end(), true) != darkGround.end();
  const bool anyLight = std::find(darkGround.begin(), darkGround.end(), false) != darkGround.end();
  if (anyLight) cv::morphologyEx(gray, darkMarks, cv::MORPH_BLACKHAT, kernel);
  if (anyDark) cv::morphologyEx(gray, lightMarks, cv::MORPH_TOPHAT, kernel);
  if (!anyDark) return darkMarks;
  if (!anyLight) return lightMarks;
  cv::Mat ink(gray.size(), CV_8U);
  for (int y = 0; y < gray.rows; ++y) {
    (darkGround[static_cast<std::size_t>(y)] ? lightMarks : darkMarks).row(y).copyTo(ink.row(y));
  }
  return ink;
}

// `gray` with a Gaussian blur of `sigma` pixels taken out (Richardson-Lucy, `kDeblurRounds` rounds).
cv::Mat deblurred(const cv::Mat& gray, double sigma) {
  cv::Mat observed;
  gray.convertTo(observed, CV_32F, 1.0 / 255, 0.01);  // kept above zero for the ratios
  cv::Mat estimate = observed.clone();
  cv::Mat spread, ratio;
  for (int round = 0; round < kDeblurRounds; ++round) {
    cv::GaussianBlur(estimate, spread, cv::Size(), sigma);
    cv::divide(observed, spread + 1e-4f, ratio);
    cv::GaussianBlur(ratio, ratio, cv::Size(), sigma);
    estimate = estimate.mul(ratio);
  }
  cv::Mat out;
  estimate.convertTo(out, CV_8U, 255, -2.55);
  return out;
}

Prepared prepare(const cv::Mat& image, Crop crop, Reading how = {}) {
  const cv::Mat gray = how.light ? lightness(image) : toGray(image);
  if (gray.empty() || gray.rows < 2 || gray.cols < 2) return {};
  const double cap = std::max(2.0, how.size * (how.cap > 0 ? how.cap : capShare(crop) * gray.rows));
  if (how.whole) {
    Prepared out;
    out.cap = std::clamp(how.engineCap / cap, 1.0, 5.0) * cap;
    cv::resize(gray, out.image, cv::Size(), out.cap / cap, out.cap / cap, cv::INTER_CUBIC);
    return out;
  }

  // Light type on dark ground (the card's border) and dark type on light ground (title bar,
  // text box) sit in one crop, in horizontal bands. A black-hat keeps dark marks thinner than
  // the type, a top-hat light ones; the band's ground decides which one counts. Larger things
  // (the border, bars, art, shading) and the steps between bands give neither.
  const std::vector<bool> darkGround = how.light || how.dark
                                           ? std::vector<bool>(static_cast<std::size_t>(gray.rows), how.light)
                                           : darkRows(gray, cap, crop == Crop::BottomLeft);
  // Small type, measured, is what the camera's blur (and the enlargement of a small card)
  // softens most: its letters run together before they are told from the ground. An unsharp
  // mask over about a third of the type's height gives them back their edges.
  cv::Mat sharp = gray;
  if (how.sharpen && how.cap > 0) {
    cv::Mat blurred;
    cv::GaussianBlur(gray, blurred, cv::Size(), kCornerSharpening * cap);
    cv::addWeighted(gray, 3, blurred, -2, 0, sharp);
  }
  // Type blurred past what the unsharp mask gives back (a soft webcam, a small card) comes back
  // further by Richardson-Lucy deconvolution with a Gaussian of about the camera's blur.
  if (how.deblur > 0 && how.cap > 0) sharp = deblurred(gray, how.deblur * cap);
  cv::Mat ink = inkOf(sharp, cap, darkGround, how.markSize);

  const double scale = std::clamp(how.engineCap / cap, 1.0, how.cap > 0 ? kBandScaleLimit : 5.0);
  if (scale > 1.0) cv::resize(ink, ink, cv::Size(), scale, scale, cv::INTER_CUBIC);
  const double capScaled = cap * scale;

  cv::Mat binary;
  const double otsu = cv::threshold(ink, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (otsu < 12) cv::threshold(ink, binary, 12, 255, cv::THRESH_BINARY);

  // Rules of bars and boxes: runs far longer than any letter's stroke.
  cv::Mat horizontal = openAlong(binary, static_cast<int>(5 * capScaled), true);
  const cv::Mat longRuns = crop == Crop::Title ? horizontal.clone() : cv::Mat();
  keepLoneRules(horizontal, binary, capScaled);
  const cv::Mat vertical = openAlong(binary, static_cast<int>(1.6 * capScaled), false);
  cv::Mat rules = horizontal | vertical;
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  binary.setTo(0, rules);

  // Keep only marks shaped like letters; blots and specks go. Round dots may be bullets.
  const double tallest = (crop == Crop::Title ? 1.7 : 2.0) * capScaled;
  Marks marks;
  cv::Mat centroids;
  int count = cv::connectedComponentsWithStats(binary, marks.labels, marks.stats, centroids, 8, CV_32S);
  // The bar's edge under a name, close below its letters, is taken for their feet; the
  // descenders that reach it then join it and the letters they belong to into one mark too tall
  // for type, which would be dropped with them. Those runs are taken out of such marks after all.
  const cv::Mat restored = longRuns.empty() ? cv::Mat() : cv::Mat(longRuns & (horizontal == 0));
  if (!restored.empty() && cv::countNonZero(restored) > 0) {
    cv::Mat tying = cv::Mat::zeros(binary.size(), CV_8U);
    for (int i = 1; i < count; ++i) {
      const cv::Rect box = marks.box(i);
      if (box.height <= tallest) continue;
      // A rule is thin; runs filling much of the mark's height are a block of ground, not an edge.
      const cv::Mat runs = (marks.labels(box) == i) & restored(box);
      if (cv::boundingRect(runs).height > 0.4 * capScaled) continue;
      tying(box).setTo(255, runs);
    }
    if (cv::countNonZero(tying) > 0) {
      cv::dilate(tying, tying, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
      rules |= tying;
      binary.setTo(0, tying);
      count = cv::connectedComponentsWithStats(binary, marks.labels, marks.stats, centroids, 8, CV_32S);
    }
  }
  marks.keep.assign(static_cast<std::size_t>(count), 0);
  marks.dot.assign(static_cast<std::size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    const cv::Rect r = marks.box(i);
    const int area = marks.stats.at<int>(i, cv::CC_STAT_AREA);
    const bool tooTall = r.height > tallest;
    const bool rule = r.height < 0.35 * capScaled && r.width > 1.6 * capScaled;
    const bool speck = area < 0.02 * capScaled * capScaled;
    // Type never touches the crop's edge; the border, frame and art cut by the crop do.
    const bool edge = r.x == 0 || r.y == 0 || r.x + r.width == binary.cols || r.y + r.height == binary.rows;
    marks.keep[static_cast<std::size_t>(i)] = !(tooTall || rule || speck || edge);
    marks.dot[static_cast<std::size_t>(i)] =
        crop == Crop::BottomLeft && r.width > 0.15 * capScaled && r.width < 0.6 * capScaled &&
        r.height > 0.15 * capScaled && r.height < 0.6 * capScaled &&
        std::abs(r.width - r.height) < 0.35 * std::max(r.width, r.height) && area > 0.6 * r.area();
  }

  // The engine gets the marks in shades of gray: their soft edges read better than a hard
  // threshold of blurred type.
  // The 99.5th percentile of the ink, from its histogram. A faint name beside the strong edges
  // of a frame or art would come out pale and lose its letters' cores against that: with
  // `ownInk` the percentile is taken over the kept marks alone, a little lower.
  std::array<std::size_t, 256> histogram{};
  std::size_t counted = 0;
  for (int y = 0; y < ink.rows; ++y) {
    const uchar* row = ink.ptr<uchar>(y);
    const int* label = marks.labels.ptr<int>(y);
    for (int x = 0; x < ink.cols; ++x) {
      if (how.ownInk && !marks.keep[static_cast<std::size_t>(label[x])]) continue;
      ++histogram[row[x]];
      ++counted;
    }
  }
  const auto rank = static_cast<std::size_t>(static_cast<double>(counted) * (how.ownInk ? 0.97 : 0.995));
  int percentile = 0;
  for (std::size_t below = 0; percentile < 255 && below + histogram[std::size_t(percentile)] <= rank;
       ++percentile)
    below += histogram[std::size_t(percentile)];
  const double top = std::max<double>(24, percentile);
  cv::Mat graded;
  ink.convertTo(graded, CV_8U, -255.0 / top, 255.0);
  graded.setTo(255, rules);
  Prepared laid = layOut(graded, marks, capScaled, crop == Crop::Title, how.thin, how.toLanguage);
  // The corner's lines scaled up this far leave wide soft edges, which the engine's own
  // threshold takes into the strokes until the small letters run together: steeper shades put
  // its threshold near the middle of the edge, where the marks were cut.
  // Deconvolved type has its edges back, and reads best in the shades it was graded in.
  if (how.cap > 0 && how.deblur == 0 && !laid.image.empty())
    laid.image.convertTo(laid.image, CV_8U, 3, 128 - 3 * 128);
  return laid;
}

// The corner's own lines, the last one or two lines of small type at the crop's foot, below
// the text box whose larger type the crop also takes in: their rows and their cap height,
// measured. Nothing when no such line is found.
struct Band {
  int top = 0;
  int bottom = 0;
  double cap = 0;
};
std::optional<Band> cornerBand(const cv::Mat& image) {
  const cv::Mat gray = toGray(image);
  if (gray.empty() || gray.rows < 8 || gray.cols < 8) return std::nullopt;
  const double assumed = capShare(Crop::BottomLeft) * gray.rows;
  const cv::Mat ink = inkOf(gray, assumed, darkRows(gray, assumed, true));
  cv::Mat binary;
  const double otsu = cv::threshold(ink, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (otsu < 12) cv::threshold(ink, binary, 12, 255, cv::THRESH_BINARY);
  // The text box's frame runs along the first line's top: its rules are taken out, so the
  // letters touching them stand alone.
  binary.setTo(0, openAlong(binary, static_cast<int>(3 * assumed), true) |
                      openAlong(binary, static_cast<int>(1.6 * assumed), false));
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  // Marks of letter size: at most the text box's type, at least a few pixels, not cut by the crop.
  struct Mark {
    int top, bottom, left, right;
  };
  std::vector<Mark> marks;
  for (int i = 1; i < count; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (x == 0 || y == 0 || x + w == gray.cols || y + h == gray.rows) continue;
    if (h < 3 || h > 1.5 * assumed || w > 4 * assumed || stats.at<int>(i, cv::CC_STAT_AREA) < 4) continue;
    marks.push_back({y, y + h, x, x + w});
  }
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.top < b.top; });
  // Lines: marks overlapping in rows; each line's cap height is the height most of its marks reach.
  struct Line {
    int top, bottom, left, right;
    std::vector<int> heights;
  };
  std::vector<Line> lines;
  for (const Mark& m : marks) {
    if (!lines.empty() && m.top < lines.back().bottom) {
      Line& l = lines.back();
      l.bottom = std::max(l.bottom, m.bottom);
      l.left = std::min(l.left, m.left);
      l.right = std::max(l.right, m.right);
      l.heights.push_back(m.bottom - m.top);
    } else {
      lines.push_back({m.top, m.bottom, m.left, m.right, {m.bottom - m.top}});
    }
  }
  auto capOf = [](Line& l) {
    auto it = l.heights.begin() + static_cast<std::ptrdiff_t>(0.75 * (l.heights.size() - 1));
    std::nth_element(l.heights.begin(), it, l.heights.end());
    return static_cast<double>(*it);
  };
  for (auto last = lines.rbegin(); last != lines.rend(); ++last) {
    if (last->heights.size() < 3) continue;
    const double cap = capOf(*last);
    if (last->right - last->left < 3 * cap) continue;
    // The corner prints two lines: the first is taken in even where its marks were not told apart.
    Band band{std::max(0, last->top - static_cast<int>(1.5 * cap)), last->bottom, cap};
    // The line above, of the same type and close by, is the corner's first line.
    const auto above = std::next(last);
    if (above != lines.rend() && above->heights.size() >= 2) {
      const double capAbove = capOf(*above);
      if (capAbove > 0.7 * cap && capAbove < 1.4 * cap && last->top - above->bottom < 2 * cap) {
        band.top = std::min(band.top, above->top);
        band.cap = std::max(cap, capAbove);
      }
    }
    return band;
  }
  return std::nullopt;
}

// The corner prepared from its own lines (`band`, as `cornerBand` finds them), cut out and scaled
// by their measured type (`how.size` times it), where they are found; else the whole crop as
// usual, or nothing unless `orWhole`.
Prepared prepareCorner(const cv::Mat& image, const std::optional<Band>& band, Reading how = {},
                       bool orWhole = true) {
  if (!band) return orWhole ? prepare(image, Crop::BottomLeft, how) : Prepared{};
  const int margin = static_cast<int>(std::ceil(kBandMargin * band->cap));
  const int top = std::max(0, band->top - margin);
  const int bottom = std::min(image.rows, band->bottom + margin);
  how.cap = band->cap;
  return prepare(image.rowRange(top, bottom), Crop::BottomLeft, how);
}
Prepared prepareCorner(const cv::Mat& image, Reading how = {}) {
  return prepareCorner(image, cornerBand(image), how);
}

bool hasLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The hook of an "f" reaching over the "t" of "the" leaves no gap for the engine to see, and
// "of the", common in card names, comes back as "ofthe"; no name holds such a word.
QString splitJoinedArticle(const QString& text) {
  static const QRegularExpression joined(QStringLiteral("\\b(of|to|in|into|from|on)(the)\\b"));
  return QString(text).replace(joined, QStringLiteral("\\1 \\2"));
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
  QString text = texts.join(QLatin1Char(' '));
  // The bar's rounded ends also cling to the first or last letter as "‘", "-" or "|".
  auto keepFirst = [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('"');
  };
  auto keepLast = [](QChar c) { return c.isLetterOrNumber() || QStringLiteral("!?.)\"").contains(c); };
  while (!text.isEmpty() && !keepFirst(text.front())) text.remove(0, 1);
  while (!text.isEmpty() && !keepLast(text.back())) text.chop(1);
  line.text = splitJoinedArticle(text);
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

cv::Mat preprocess(const cv::Mat& image, Crop crop) {
  return (crop == Crop::BottomLeft ? prepareCorner(image, kFirstCornerReading)
          : crop == Crop::Title    ? prepare(image, crop, kFirstTitleReading)
                                   : prepare(image, crop))
      .image;
}

namespace {

// How much a title line looks like a name: the engine's mean confidence in its words, less
// for every character that is neither a letter nor a name's punctuation (nor the mark of a
// name cut short). Stray marks of a
// textured frame read as short unsure words full of symbols.
double nameLikeness(const OcrEngine::Line& line) {
  if (line.words.empty()) return 0;
  double confidence = 0;
  for (const OcrEngine::Word& w : line.words) confidence += w.confidence;
  confidence /= static_cast<double>(line.words.size());
  int letters = 0, other = 0;
  for (QChar c : line.text) {
    if (c.isLetter())
      ++letters;
    else if (!QStringLiteral(" ',-\u2026").contains(c))
      ++other;
  }
  if (letters < 3) return 0;
  return confidence * letters / (letters + 2.0 * other);
}

// `likeness`, when given, gets the best line's `nameLikeness`. A title whose ground was misjudged
// leaves its type hollow, and an unsure line of it may read better inverted: with `inverted` such
// a line is read that way too. The corner's lines gain nothing from that second reading, and its
// retries make many unsure lines.
QStringList readPrepared(const Prepared& prepared, Crop crop, const std::string* characters = nullptr,
                         double* likeness = nullptr, const std::atomic<bool>* cancelled = nullptr,
                         bool inverted = true) {
  if (likeness) *likeness = 0;
  if (prepared.image.empty()) return {};
  const bool corner = crop == Crop::BottomLeft;
  std::function<bool()> stop;
  if (cancelled) stop = [cancelled] { return cancelled->load(); };
  std::vector<OcrEngine::Line> lines = OcrEngine::forCurrentThread().read(prepared.image,
                                                                          characters ? *characters
                                                                          : corner   ? kCornerCharacters
                                                                                     : std::string(),
                                                                          inverted && !corner, stop);
  std::stable_sort(lines.begin(), lines.end(), [](const OcrEngine::Line& a, const OcrEngine::Line& b) {
    return a.box.y + a.box.height < b.box.y + b.box.height;
  });
  QStringList out;
  for (OcrEngine::Line& line : lines) {
    const int middle = line.box.y + line.box.height / 2;
    const Strip* own = nullptr;
    for (const Strip& strip : prepared.strips) {
      if (middle >= strip.top && middle < strip.bottom) own = &strip;
    }
    if (crop == Crop::Title) {
      dropMarksAtEnds(line);
      // A name that runs on past the crop is marked as cut short when its last word reached
      // the line's end.
      if (own && own->runsOut && !line.words.empty() && !line.text.isEmpty() &&
          line.words.back().box.x + line.words.back().box.width >= own->end - prepared.cap)
        line.text += QChar(0x2026);
    }
    if (own && !own->bullets.empty()) line.text = spell(line, *own);
    if (likeness) *likeness = std::max(*likeness, nameLikeness(line));
    if (!line.text.trimmed().isEmpty()) out.append(line.text);
  }
  return out;
}

// A title reading that looks this much like a name stands; the bold names of modern cards
// almost always do. Below it the title is read again as the light type of an old frame, a
// little smaller than a modern name, and the reading that looks more like a name wins.
constexpr double kNameLike = 75;

// Of readings none of which looks like a name, the first to give a line of some length that
// another reading gives too: two ways of preparing the crop seldom read the same marks alike
// unless they are the name (whose words the engine can be unsure of when the bar's end clings
// to a letter).
std::optional<QStringList> agreed(const std::vector<QStringList>& readings) {
  constexpr int kLetters = 6;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    for (const QString& line : readings[i]) {
      if (std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); }) < kLetters) continue;
      for (std::size_t j = i + 1; j < readings.size(); ++j) {
        if (readings[j].contains(line)) return readings[i];
      }
    }
  }
  return std::nullopt;
}

QStringList readTitle(const cv::Mat& image) {
  double best = 0;
  // The first reading judges each row's ground itself, and its unsure lines are seldom hollow
  // type: reading them inverted as well would cost the engine another pass over the line for
  // nothing. The readings after it, which take the ground as given, still do.
  QStringList lines = readPrepared(prepare(image, Crop::Title, kFirstTitleReading), Crop::Title, nullptr,
                                   &best, nullptr, false);
  if (best >= kNameLike) return lines;
  std::vector<QStringList> readings{lines};
  double likeness = 0;
  QStringList again =
      readPrepared(prepare(image, Crop::Title, kOldFrameReading), Crop::Title, nullptr, &likeness);
  readings.push_back(again);
  if (likeness > best) {
    lines = again;
    best = likeness;
  }
  if (best >= kNameLike) return lines;
  // Wide bold type covers so much of its rows that they can pass for dark ground: read once
  // more as dark type throughout, its darkness judged by the type itself (a small name in a
  // photo is fainter than the frame's edges around it).
  again = readPrepared(prepare(image, Crop::Title, Reading{.dark = true, .ownInk = true}), Crop::Title,
                       nullptr, &likeness);
  readings.push_back(again);
  if (likeness > best) {
    lines = again;
    best = likeness;
  }
  if (best >= kNameLike) return lines;
  // Last, the crop only enlarged: stray marks beside a name (the bar's end, a frame's edge)
  // can spoil its laid-out line where the engine's own thresholding still reads it. Left
  // without the lines' layout it also reads the frame's texture as short words, so it stands
  // only when it clearly reads a name.
  again = readPrepared(prepare(image, Crop::Title, Reading{.whole = true}), Crop::Title,
                       nullptr, &likeness);
  if (likeness >= kNameLike) return again;
  readings.push_back(again);
  return agreed(readings).value_or(lines);
}

// The rows of a title crop where a line of type lies: the upright strokes of letters make the
// change from column to column peak there, over the columns a name fills. The strongest peaks,
// at least a line apart, the strongest first.
std::vector<int> typeRows(const cv::Mat& gray, double cap, int most) {
  cv::Mat across;
  cv::Sobel(gray, across, CV_32F, 1, 0);
  across = cv::abs(across);
  const cv::Mat nameColumns = across.colRange(gray.cols / 20, gray.cols * 6 / 10);
  cv::Mat profile;
  cv::reduce(nameColumns, profile, 1, cv::REDUCE_AVG);
  const int reach = std::max(1, static_cast<int>(0.35 * cap));
  cv::blur(profile, profile, cv::Size(1, 2 * reach + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  std::vector<std::pair<float, int>> peaks;
  for (int y = 1; y + 1 < profile.rows; ++y) {
    const float v = profile.at<float>(y);
    if (v >= profile.at<float>(y - 1) && v > profile.at<float>(y + 1)) peaks.emplace_back(v, y);
  }
  std::sort(peaks.begin(), peaks.end(), std::greater<>());
  std::vector<int> rows;
  for (const auto& [strength, y] : peaks) {
    if (static_cast<int>(rows.size()) == most) break;
    if (std::none_of(rows.begin(), rows.end(), [&](int r) { return std::abs(r - y) < cap; })) rows.push_back(y);
  }
  return rows;
}

QStringList readTitleLineByLine(const cv::Mat& image) {
  const cv::Mat gray = toGray(image);
  if (gray.empty() || gray.rows < 8 || gray.cols < 8) return {};
  // An old frame sets its name smaller than a modern one.
  const double cap = 0.7 * capShare(Crop::Title) * gray.rows;
  QStringList lines;
  for (const int row : typeRows(gray, cap, 2)) {
    const int top = std::max(0, static_cast<int>(row - 1.2 * cap));
    const int bottom = std::min(gray.rows, static_cast<int>(row + 1.2 * cap));
    if (bottom - top < 4) continue;
    const cv::Mat band = image.rowRange(top, bottom);
    // The band's own type sets the thresholds; its strokes are kept as they are: the thin light
    // strokes of an old face have nothing to spare.
    const Reading light{cap / (capShare(Crop::Title) * band.rows), false, true};
    lines += readPrepared(prepare(band, Crop::Title, light), Crop::Title);
    // The band only enlarged, left to the engine's own thresholding: a name whose light type
    // stands on a frame as light as its shadow loses its letters to the band's own thresholds.
    const Reading enlarged{.size = light.size, .whole = true};
    lines += readPrepared(prepare(band, Crop::Title, enlarged), Crop::Title);
  }
  return lines;
}

QStringList readCrop(const cv::Mat& image, Crop crop, const std::string* characters) {
  if (image.empty()) return {};
  checkFormat(image);
  if (crop == Crop::Title) return readTitle(image);
  QStringList lines =
      readPrepared(crop == Crop::BottomLeft ? prepareCorner(image) : prepare(image, crop), crop, characters);
  if (crop == Crop::BottomLeft && !BottomLeftParser::parseBottomLeft(lines)) {
    // Small type that blur and compression have worn down sometimes reads only when taken
    // for a little smaller or a little larger; a reading that gives the corner's number and
    // set code wins, otherwise the first stands.
    for (const Reading how : {Reading{0.85, false}, Reading{1.15, true}}) {
      QStringList again = readPrepared(prepare(image, crop, how), crop, characters);
      if (BottomLeftParser::parseBottomLeft(again)) return again;
    }
  }
  return lines;
}

}  // namespace

QStringList recognize(const cv::Mat& image, Crop crop) { return readCrop(image, crop, nullptr); }

QStringList recognizeTitleLineByLine(const cv::Mat& image) {
  if (image.empty()) return {};
  checkFormat(image);
  return readTitleLineByLine(image);
}

std::vector<OcrEngine::Line> recognizeTitleAlternatives(const cv::Mat& image) {
  if (image.empty()) return {};
  checkFormat(image);
  // As the second title reading, but the marks are told from a ground of 0.7 of a cap height:
  // the thin strokes of an old face's faint letters then stand out of the frame's mottling
  // instead of merging with it.
  Reading finer = kOldFrameReading;
  finer.markSize = 0.7;
  std::vector<OcrEngine::Line> lines;
  if (const Prepared prepared = prepare(image, Crop::Title, finer); !prepared.image.empty())
    lines = OcrEngine::forCurrentThread().read(prepared.image, std::string(), true, {}, true);
  // Then as the first reading: a blurred modern name it misspelt ("Settz Fizyer") was mostly
  // seen right, as the runner-up at the moments it got wrong.
  if (const Prepared prepared = prepare(image, Crop::Title, kFirstTitleReading); !prepared.image.empty()) {
    std::vector<OcrEngine::Line> first =
        OcrEngine::forCurrentThread().read(prepared.image, std::string(), false, {}, true);
    std::move(first.begin(), first.end(), std::back_inserter(lines));
  }
  for (OcrEngine::Line& line : lines) dropMarksAtEnds(line);
  std::erase_if(lines, [](const OcrEngine::Line& line) { return line.text.trimmed().isEmpty(); });
  return lines;
}

QStringList recognizeCornerAgain(const cv::Mat& image) {
  return readCrop(image, Crop::BottomLeft, &kCornerWithSmallLetters);
}

QStringList readCornerOnce(const cv::Mat& image, int attempt) { return CornerReadings(image).read(attempt); }

namespace {
// The corner's own lines sharpened (the second line up to its language), then the whole crop with
// the type taken a little smaller and a little larger, then the own lines as they are and the
// whole crop's two again with the small letters that can end a number (sharpening breaks the
// small letters up), then the own lines sharpened and taken a little smaller and larger, then the
// own lines as they are, then the own lines deconvolved, deconvolved of a wider blur, and
// deconvolved and taken larger.
const Reading kCornerSizes[] = {kFirstCornerReading,
                                Reading{0.85, false},
                                Reading{1.15, true},
                                Reading{.size = 0.85, .thin = false, .sharpen = true},
                                Reading{.size = 1.15, .thin = true, .sharpen = true},
                                Reading{},
                                Reading{.thin = false, .deblur = kCornerBlur},
                                Reading{.thin = false, .deblur = kSofterCornerBlur},
                                Reading{.size = kBlurredMarksSize, .thin = false, .deblur = kCornerBlur}};
constexpr int kCornerWays = 9;
// The ways of each attempt, and which of them offer the small letters.
constexpr int kWayOf[kCornerAttempts] = {0, 1, 2, 5, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr bool kSmallLetters[kCornerAttempts] = {false, false, false, true,  true, true,
                                                 false, false, false, false, false, false};
}  // namespace

struct CornerReadings::Ways {
  // The corner's own lines, found once for all the ways that read them.
  std::once_flag measured;
  std::optional<Band> band;
  std::mutex mutex[kCornerWays];
  std::optional<TextRecognizer::Prepared> way[kCornerWays];
};

CornerReadings::CornerReadings(const cv::Mat& image) : image_(image), ways_(std::make_unique<Ways>()) {}

CornerReadings::~CornerReadings() = default;

QStringList CornerReadings::read(int attempt, const std::atomic<bool>* cancelled) {
  if (image_.empty() || attempt < 0 || attempt >= kCornerAttempts) return {};
  if (cancelled && cancelled->load()) return {};
  checkFormat(image_);
  const int way = kWayOf[attempt];
  const std::string* characters = kSmallLetters[attempt] ? &kCornerWithSmallLetters : &kCornerCharacters;
  const TextRecognizer::Prepared* prepared = nullptr;
  {
    std::lock_guard lock(ways_->mutex[way]);
    auto& slot = ways_->way[way];
    if (!slot) {
      if (way == 0 || way >= 3) std::call_once(ways_->measured, [this] { ways_->band = cornerBand(image_); });
      // The own lines at other sizes only where they are found: the whole crop was read at those.
      slot = way == 0 || way == 5 ? prepareCorner(image_, ways_->band, kCornerSizes[way])
             : way < 3            ? prepare(image_, Crop::BottomLeft, kCornerSizes[way])
                                  : prepareCorner(image_, ways_->band, kCornerSizes[way], false);
    }
    prepared = &*slot;
  }
  return readPrepared(*prepared, Crop::BottomLeft, characters, nullptr, cancelled);
}

}  // namespace qm::TextRecognizer
