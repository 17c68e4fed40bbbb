#include "recognition/FrameProcessor.h"

#include "catalogue/ScryfallIndex.h"
#include "recognition/CatalogueNames.h"
#include "recognition/NameMatcher.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/TextRecognizer.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace qm {

namespace {

const QString kSeparator = QStringLiteral(" | ");
const QString kExactSource = QStringLiteral("name+exact(set,num)");
const QString kSetSource = QStringLiteral("name+set");
const QString kNameOnlySource = QStringLiteral("name only");
const QString kOnlyPrintingSource = QStringLiteral("name, its only printing");
const QString kEndsSource = QStringLiteral("name+ends(set,num)");
const QString kFuzzySuffix = QStringLiteral(" (fuzzy)");
const QString kTolerantSuffix = QStringLiteral(" (tolerant)");
// Words of the corner that are no set code: the languages, and the game's and trademark's marks.
const QSet<QString> kNotCodes{"EN", "DE", "ES", "FR", "IT", "JP", "JA", "PT",
                              "RU", "KO", "ZH", "ZHS", "ZHT", "MTG", "TM"};

constexpr int kTitleLinesConsidered = 8;
constexpr int kMaxCandidates = 5;
constexpr qsizetype kMinCandidateLength = 4;
constexpr qsizetype kMaxCandidateLength = 50;
constexpr double kSmallestArea = 0.0001;
// Enough for every printing of any one name.
constexpr std::int64_t kAllPrintings = 2000;

// The straightened card's crops, as shares of its width and height, origin top-left.
constexpr double kTitleBand[4] = {0, 0, 0.82, 0.15};
constexpr double kBottomLeft[4] = {0, 0.80, 0.42, 0.20};

bool hasLetter(const QString& text) {
  const auto codePoints = text.toUcs4();
  return std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return QChar::isLetter(c); });
}

// Where a collector number's digits run: [first, end).
std::pair<qsizetype, qsizetype> digitRun(const QString& number) {
  qsizetype start = 0;
  while (start < number.size() && !number[start].isDigit()) ++start;
  qsizetype end = start;
  while (end < number.size() && number[end].isDigit()) ++end;
  return {start, end};
}

// The names of a card's faces, for a card of more than one ("A // B"); none otherwise.
QStringList faceNames(const QString& name) {
  QStringList faces = name.split(QStringLiteral("//"), Qt::SkipEmptyParts);
  if (faces.size() < 2) return {};
  for (QString& face : faces) face = face.trimmed();
  return faces;
}

// The collector number with the leading zeros of its digits dropped (one digit stays).
QString withoutLeadingZeros(const QString& number) {
  const auto [start, end] = digitRun(number);
  qsizetype firstKept = start;
  while (firstKept + 1 < end && number[firstKept] == QLatin1Char('0')) ++firstKept;
  return number.left(start) + number.mid(firstKept);
}

// A recognised line as the debug log shows it: in double quotes, with quotes, backslashes and
// control characters escaped so a line stays one line.
QString quoted(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\\n");
    } else if (c == QLatin1Char('\r')) {
      out += QStringLiteral("\\r");
    } else if (c == QLatin1Char('\t')) {
      out += QStringLiteral("\\t");
    } else if (c.category() == QChar::Other_Control) {
      out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('"');
}

QString listText(const QStringList& lines) {
  QStringList items;
  for (const QString& line : lines) items.append(quoted(line));
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A crop given as shares of an image's size, rounded outwards to whole pixels and clipped; empty
// when nothing of it lies inside the image.
cv::Rect cropArea(const cv::Size& size, const double (&share)[4]) {
  const double w = size.width;
  const double h = size.height;
  const int x0 = std::max(0, static_cast<int>(std::floor(share[0] * w)));
  const int y0 = std::max(0, static_cast<int>(std::floor(share[1] * h)));
  const int x1 = std::min(size.width, static_cast<int>(std::ceil((share[0] + share[2]) * w)));
  const int y1 = std::min(size.height, static_cast<int>(std::ceil((share[1] + share[3]) * h)));
  if (x1 <= x0 || y1 <= y0) return {};
  return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

cv::Mat crop(const cv::Mat& image, const double (&share)[4]) {
  const cv::Rect area = cropArea(image.size(), share);
  return area.empty() ? cv::Mat() : image(area);
}

QStringList readLines(const cv::Mat& image, TextRecognizer::Crop which) {
  try {
    return TextRecognizer::recognize(image, which);
  } catch (const std::exception&) {
    return {};  // a crop that cannot be read counts as one without text
  }
}

QStringList titleLineByLine(const cv::Mat& image) {
  try {
    return TextRecognizer::recognizeTitleLineByLine(image);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<OcrEngine::Line> titleAlternatives(const cv::Mat& image) {
  try {
    return TextRecognizer::recognizeTitleAlternatives(image);
  } catch (const std::exception&) {
    return {};
  }
}

// The camera's usual 32-bit frames and 24-bit ones are converted in one step (BGR ones not at
// all: the frame is used in place, and outlives the processing); anything else in two.
cv::Mat frameMat(const QImage& frame) {
  const QImage::Format f = frame.format();
  auto view = [&](int type) {
    return cv::Mat(frame.height(), frame.width(), type, const_cast<uchar*>(frame.constBits()),
                   static_cast<size_t>(frame.bytesPerLine()));
  };
  const bool bgra =
      QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
      (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied);
  cv::Mat bgr;
  if (bgra) {
    cv::cvtColor(view(CV_8UC4), bgr, cv::COLOR_BGRA2BGR);
  } else if (f == QImage::Format_RGB888) {
    cv::cvtColor(view(CV_8UC3), bgr, cv::COLOR_RGB2BGR);
  } else if (f == QImage::Format_BGR888) {
    bgr = view(CV_8UC3);
  } else {
    bgr = matFromImage(frame);
  }
  return bgr;
}

// A glyph of a set code with the glyphs small type makes it look like, uppercase, the first
// standing for the whole group.
// Glyphs the engine mistakes for one another, the first of each group standing for it.
constexpr std::array<const char16_t*, 6> kLookAlikeGroups{u"O0Q", u"I1L", u"S5", u"B8", u"Z2", u"G6"};

QString lookAlikes(QChar c) {
  const QChar upper = c.toUpper();
  for (const char16_t* group : kLookAlikeGroups) {
    const QString glyphs = QString::fromUtf16(group);
    if (glyphs.contains(upper)) return glyphs;
  }
  return QString(upper);
}

int editDistance(const QString& x, const QString& y) {
  // Codes, numbers and names are short: their two rows fit on the stack. A printing's
  // explanation measures thousands of them per reading.
  constexpr qsizetype kOnStack = 64;
  std::array<int, kOnStack + 1> rowA, rowB;
  std::vector<int> longA, longB;
  int* previous = rowA.data();
  int* current = rowB.data();
  if (y.size() > kOnStack) {
    longA.resize(static_cast<std::size_t>(y.size()) + 1);
    longB.resize(longA.size());
    previous = longA.data();
    current = longB.data();
  }
  for (qsizetype j = 0; j <= y.size(); ++j) previous[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= x.size(); ++i) {
    current[0] = static_cast<int>(i);
    const QChar xi = x[i - 1];
    for (qsizetype j = 1; j <= y.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (xi == y[j - 1] ? 0 : 1)});
    std::swap(previous, current);
  }
  return previous[y.size()];
}

// A number read as printed padded to four digits: four digits, the first a zero ("0325",
// "★0045a").
bool paddedRead(const QString& reading) {
  const auto [start, end] = digitRun(reading);
  return end - start == 4 && reading[start] == QLatin1Char('0');
}

// The number with its digits padded to four with leading zeros, as new cards print it.
QString paddedToFour(const QString& number) {
  const auto [start, end] = digitRun(number);
  if (end - start >= 4) return number;
  return number.left(start) + QString(4 - (end - start), QLatin1Char('0')) + number.mid(start);
}

// The letter a printing's rarity prints as, among those a corner reading gives; empty for
// the others.
QString rarityLetter(const QString& rarity) {
  const QString r = rarity.toLower();
  if (r == QLatin1String("common")) return QStringLiteral("C");
  if (r == QLatin1String("uncommon")) return QStringLiteral("U");
  if (r == QLatin1String("rare")) return QStringLiteral("R");
  if (r == QLatin1String("mythic")) return QStringLiteral("M");
  return {};
}

// The glyph that stands for `c`'s group in `lookAlikes`: its first, upper case. Read from a
// table, as every printing's code is shaped for each reading.
QChar lookAlikeShape(QChar c) {
  static const std::array<char16_t, 128> shapes = [] {
    std::array<char16_t, 128> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = QChar(char16_t(i)).toUpper().unicode();
    for (const char16_t* group : kLookAlikeGroups) {
      for (const char16_t* g = group; *g; ++g) {
        out[*g] = group[0];
        out[QChar(*g).toLower().unicode()] = group[0];
      }
    }
    return out;
  }();
  return c.unicode() < shapes.size() ? QChar(shapes[c.unicode()]) : c.toUpper();
}

QString shaped(const QString& code) {
  QString out(code.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < code.size(); ++i) out[i] = lookAlikeShape(code[i]);
  return out;
}

}  // namespace

QStringList lookAlikeReadings(const QString& setCode) {
  constexpr qsizetype kMostReadings = 16;
  QStringList readings{QString()};
  for (const QChar c : setCode) {
    QStringList longer;
    for (const QString& head : readings) {
      for (const QChar alt : lookAlikes(c)) longer.append(head + alt);
    }
    if (longer.size() > kMostReadings) return {};  // too many doubtful glyphs to be worth trying
    readings = longer;
  }
  readings.removeAll(setCode.toUpper());
  return readings;
}

bool sameCollectorNumber(const QString& a, const QString& b) {
  return a == b || withoutLeadingZeros(a) == withoutLeadingZeros(b);
}

CornerFragments cornerFragments(const QStringList& lines) {
  // A number as small type prints it: digits (an "O", "I", "l", "S" or "B" among them read for
  // 0, 1, 5 and 8), perhaps a star before and a letter after, perhaps the set's total after a
  // slash.
  // The total may stand apart after the slash ("144/ 271"), as a token of its own.
  static const QRegularExpression number(
      QStringLiteral("^([★*]?)([0-9OIlSB]*[0-9][0-9OIlSB]*)([A-Za-z]?)(?:/[0-9OIlSB]*)?$"));
  static const QRegularExpression code(QStringLiteral("^[A-Z0-9]{2,5}$"));
  // A star after a letter is a misread bullet ("RKI*EN"); before digits it is the number's own.
  static const QRegularExpression separators(QStringLiteral("[\\s•·:]+|(?<=[A-Za-z0-9])\\*"));
  static const QSet<QString> rarities{"C", "U", "R", "M", "S", "L"};
  // The letters that name a rarity the catalogue holds ("S" and "L" print for others).
  static const QSet<QString> catalogued{"C", "U", "R", "M"};
  CornerFragments out;
  bool rarityClear = true;
  for (const QString& line : lines) {
    const QStringList tokens = line.split(separators, Qt::SkipEmptyParts);
    bool codeOnLine = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
      const QString& token = tokens[i];
      const QString upper = token.toUpper();
      // Two capitals after the set code stand where the language is printed, even misread
      // ("YBP • EN" as "YOP WA"): what follows is the artist's name, not another code.
      if (codeOnLine && token.size() == 2 && token == upper &&
          std::all_of(token.begin(), token.end(), [](QChar c) { return c.isLetter(); }))
        break;
      // The artist's name follows the language code; digits alone just before it are what was
      // read of a set code ("32" for 32L), and a number never stands there.
      if (kNotCodes.contains(upper) && upper != QLatin1String("MTG") && upper != QLatin1String("TM")) {
        const QString before = i > 0 ? tokens[i - 1] : QString();
        const bool digitsOnly = !before.isEmpty() && std::all_of(before.begin(), before.end(),
                                                                 [](QChar c) { return c.isDigit(); });
        if (digitsOnly && before.size() >= 2 && before.size() <= 5) out.setCodes.append(before);
        break;
      }
      auto addNumber = [&](const QString& text, bool rarityNext) {
        const QRegularExpressionMatch m = number.match(text);
        if (!m.hasMatch()) return;
        QString n = m.captured(2);
        const auto digits = std::count_if(n.begin(), n.end(), [](QChar c) { return c.isDigit(); });
        n.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('I'), QLatin1Char('1'));
        n.replace(QLatin1Char('l'), QLatin1Char('1')).replace(QLatin1Char('S'), QLatin1Char('5'));
        n.replace(QLatin1Char('B'), QLatin1Char('8'));
        // A lone digit counts only before a rarity letter; elsewhere it is a worn glyph.
        if (digits >= 2 || (n.size() == 1 && rarityNext))
          out.numbers.append(m.captured(1) + n + m.captured(3).toLower());
        // A number with its slash lost runs on into the set's total ("0123/0281" as eight
        // digits, "329/336" as six); no collector number is that long, so the front part is
        // taken for it: all but the total's three. A number padded with a leading zero runs
        // four digits, whatever follows (its padded total, or its closing letter read as a
        // digit: "02480" for 0248c), so its first four are taken. A number whose padding a finger
        // hid runs on into a padded total too: what stands before the total's four digits, a
        // zero first, is also taken ("720256" of 0172/0256 is 72; "120281" may be 120/281).
        // Like any number, that part holds two glyphs read as digits: "OOS42" is a set code's
        // letters, not 0054.
        const bool allDigits = std::all_of(n.begin(), n.end(), [](QChar c) { return c.isDigit(); });
        if (allDigits && n.size() >= 5 && n.size() <= 8 && m.captured(3).isEmpty()) {
          std::vector<qsizetype> fronts{n.front() == QLatin1Char('0') ? 4 : n.size() - 3};
          if (n.front() != QLatin1Char('0') && n.size() >= 6 && n[n.size() - 4] == QLatin1Char('0'))
            fronts.push_back(n.size() - 4);
          for (const qsizetype front : fronts) {
            const QString read = m.captured(2).left(front);
            if (front <= 4 && std::count_if(read.begin(), read.end(), [](QChar c) { return c.isDigit(); }) >= 2)
              out.numbers.append(m.captured(1) + n.left(front));
          }
        }
      };
      // Digits right after a number's slash are the set's total, not a number of their own.
      const bool total = i > 0 && tokens[i - 1].endsWith(QLatin1Char('/')) &&
                         number.match(tokens[i - 1]).hasMatch() && number.match(token).hasMatch();
      if (!total) addNumber(token, i + 1 < tokens.size() && rarities.contains(tokens[i + 1]));
      if (i + 1 < tokens.size() && catalogued.contains(tokens[i + 1]) && number.match(token).hasMatch()) {
        if (!out.rarity.isEmpty() && out.rarity != tokens[i + 1]) rarityClear = false;
        out.rarity = tokens[i + 1];
      }
      // A wide "1" can split a number in two ("1 75/267"); digits apart without a 1 between them
      // are pieces of the corner's other marks ("** 4 4" named 44c).
      const bool digitsOnly = std::all_of(token.begin(), token.end(), [](QChar c) { return c.isDigit(); });
      if (!total && digitsOnly && i + 1 < tokens.size() && tokens[i + 1].front().isDigit() &&
          (token.back() == QLatin1Char('1') || tokens[i + 1].front() == QLatin1Char('1')))
        addNumber(token + tokens[i + 1], i + 2 < tokens.size() && rarities.contains(tokens[i + 2]));
      // Codes are printed in capitals; a word of small letters is the engine's reading of a smudge,
      // and so are small letters before a code's capitals ("ePN").
      qsizetype smudged = 0;
      while (smudged < token.size() && token[smudged].isLower()) ++smudged;
      const QString glyphs = smudged < token.size() ? upper.mid(smudged) : upper;
      const bool hasLetter = std::any_of(glyphs.begin(), glyphs.end(), [](QChar c) { return c.isLetter(); });
      if (code.match(glyphs).hasMatch() && hasLetter && token != token.toLower() &&
          !kNotCodes.contains(glyphs)) {
        out.setCodes.append(glyphs);
        codeOnLine = true;
      }
    }
  }
  out.numbers.removeDuplicates();
  out.setCodes.removeDuplicates();
  if (!rarityClear) out.rarity.clear();
  return out;
}

namespace {

// Every piece the corner read, the parsed pair's first.
CornerFragments cornerPieces(const QStringList& lines,
                             const std::optional<BottomLeftParser::Parsed>& parsed) {
  CornerFragments pieces = cornerFragments(lines);
  if (parsed) {
    pieces.numbers.prepend(parsed->collectorNumber);
    pieces.setCodes.prepend(parsed->setCode.toUpper());
  }
  return pieces;
}

}  // namespace

int setCodeDistance(const QString& setCode, const QString& reading) {
  // A single glyph read is no evidence of a code.
  if (reading.size() < 2) return std::numeric_limits<int>::max();
  return editDistance(shaped(setCode), shaped(reading));
}

namespace {

// Whether a set code and a number read from the corner are one token taken both ways ("O31" as
// a code and as the number 031): a token explains one part of a printing, not both.
bool oneToken(const QString& code, const QString& number) {
  QString digits = code.toUpper();
  digits.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('I'), QLatin1Char('1'));
  digits.replace(QLatin1Char('L'), QLatin1Char('1')).replace(QLatin1Char('S'), QLatin1Char('5'));
  digits.replace(QLatin1Char('B'), QLatin1Char('8'));
  return digits.startsWith(number.toUpper()) || number.toUpper().startsWith(digits);
}

}  // namespace

namespace {

// A number read from the corner in the forms a printing's number is measured against, made once
// for all the printings of a name.
struct ReadNumber {
  explicit ReadNumber(const QString& reading)
      : lowered(reading.toLower()), bare(withoutLeadingZeros(reading).toLower()), padded(paddedRead(reading)) {}
  QString lowered;  // as read
  QString bare;     // without its leading zeros
  bool padded;      // read as printed padded to four digits
};

// `collectorNumberDistance` of a printing's number given without its leading zeros, in lower case.
int numberDistance(const QString& printed, const ReadNumber& read) {
  // The small letter that ends a number ("248c") is often lost while its digits are read whole;
  // the digits then explain that number as well as they explain the bare one.
  const QString& bare = read.bare;
  if (!bare.isEmpty() && bare.back().isDigit() && printed.size() > bare.size() && printed.startsWith(bare) &&
      std::all_of(printed.begin() + bare.size(), printed.end(), [](QChar c) { return c.isLetter(); }))
    return 0;
  if (read.padded) return editDistance(paddedToFour(printed), read.lowered);
  return editDistance(printed, bare);
}

}  // namespace

int collectorNumberDistance(const QString& number, const QString& reading) {
  return numberDistance(withoutLeadingZeros(number).toLower(), ReadNumber(reading));
}

struct FrameProcessor::Answers {
  std::map<std::pair<QString, QString>, std::optional<RecognizedCard>> byPair;
  std::map<QStringList, std::vector<std::vector<RecognizedCard>>> byCandidates;
  std::map<std::pair<QString, std::int64_t>, std::vector<RecognizedCard>> byName;
  std::map<std::pair<QString, std::int64_t>, std::vector<RecognizedCard>> byTolerantName;
  std::map<QString, bool> partOfLonger;
};

// A thread that runs the jobs it is given, one at a time: reads, for which it keeps its own text
// engine (slow to start), or a card search.
class FrameProcessor::ReadingThread {
 public:
  ReadingThread() : thread_([this] { loop(); }) {}
  ~ReadingThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  ReadingThread(const ReadingThread&) = delete;
  ReadingThread& operator=(const ReadingThread&) = delete;

  template <typename Job>
  std::future<std::invoke_result_t<Job&>> run(Job job) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Job&>()>>(std::move(job));
    auto done = task->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return done;
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

FrameProcessor::FrameProcessor(std::shared_ptr<ScryfallIndex> scryfall,
                               std::shared_ptr<RecognitionDebug> debug)
    : scryfall_(std::move(scryfall)),
      debug_(debug ? std::move(debug) : std::make_shared<RecognitionDebug>()),
      names_(std::make_unique<CatalogueNames>(scryfall_->database())) {}

FrameProcessor::~FrameProcessor() = default;

std::optional<CardOutline> FrameProcessor::detectCard(const cv::Mat& frame) const {
  try {
    return detector_.detectCard(frame);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<cv::Mat> FrameProcessor::perspectiveCorrect(const cv::Mat& frame, const CardOutline& outline,
                                                          bool enlargeSmall) const {
  try {
    return CardDetector::perspectiveCorrect(frame, outline, enlargeSmall);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A crop that cannot be cut is read whole.
cv::Mat FrameProcessor::titleCrop(const cv::Mat& corrected) {
  const cv::Mat part = crop(corrected, kTitleBand);
  return part.empty() ? corrected : part;
}

cv::Mat FrameProcessor::bottomLeftCrop(const cv::Mat& corrected) {
  const cv::Mat part = crop(corrected, kBottomLeft);
  return part.empty() ? corrected : part;
}

bool FrameProcessor::isInZone(const QRectF& box) {
  // QRectF::intersected gives an empty rectangle for boxes that only touch; a box of no area
  // divides by the smallest area instead of zero.
  const QRectF overlap = box.normalized().intersected(hotZone);
  if (overlap.isEmpty() || overlap.width() <= 0 || overlap.height() <= 0) return false;
  const double boxArea = std::max(std::abs(box.width() * box.height()), kSmallestArea);
  return overlap.width() * overlap.height() / boxArea >= inZoneShare;
}

QStringList FrameProcessor::titleCandidates(const QStringList& lines) {
  QStringList candidates;
  for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), kTitleLinesConsidered); ++i) {
    const QString line = ScryfallIndex::trimmed(lines[i]);
    const qsizetype length = ScryfallIndex::characterCount(line);
    if (length < kMinCandidateLength || length > kMaxCandidateLength || !hasLetter(line)) continue;
    if (candidates.contains(line)) continue;
    candidates.append(line);
    if (candidates.size() == kMaxCandidates) break;
  }
  return candidates;
}

QStringList FrameProcessor::nameStarts(const QString& line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const auto letters = [](const QString& word) {
    return std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
  };
  qsizetype kept = 0;
  for (const QString& w : words) kept += letters(w);
  QStringList starts;
  qsizetype dropped = 0;
  for (qsizetype n = words.size(); n > 0 && dropped <= kept; --n) {
    starts.append(words.first(n).join(QLatin1Char(' ')));
    kept -= letters(words[n - 1]);
    dropped += letters(words[n - 1]);
  }
  return starts;
}

FrameProcessor::Pick FrameProcessor::choosePrinting(const std::vector<RecognizedCard>& rows,
                                                    const std::optional<BottomLeftParser::Parsed>& parsed) {
  if (!parsed) return {rows.front(), 1, kNameOnlySource};
  const QString set = parsed->setCode.toLower();
  for (const RecognizedCard& row : rows) {
    if (row.setCode.toLower() == set && sameCollectorNumber(row.collectorNumber, parsed->collectorNumber))
      return {row, 3, kExactSource};
  }
  for (const RecognizedCard& row : rows) {
    if (row.setCode.toLower() == set) return {row, 2, kSetSource};
  }
  return {rows.front(), 1, kNameOnlySource};
}

FrameProcessor::Pick FrameProcessor::bestExplained(const std::vector<RecognizedCard>& printings,
                                                   const QStringList& bottomLines,
                                                   const std::optional<BottomLeftParser::Parsed>& parsed) {
  const CornerFragments read = cornerPieces(bottomLines, parsed);
  // Glyphs of doubt in each part; a part the corner says nothing about costs the most.
  constexpr int kUnexplained = 3;
  struct Weighed {
    const RecognizedCard* card;
    int set;
    int number;
    int rival;            // the cost as a rival of the printing chosen, at most `cost()`
    bool padded = false;  // its number read whole in the four digits of a padded print
    QString shape;        // its set code, shaped
    QString lowerSet;     // its set code, lower case
    int cost() const { return set + number; }
  };
  // A name can have thousands of printings: what was read is put in the forms they are measured
  // against once. A code of one glyph is no evidence of a code (see `setCodeDistance`).
  std::vector<std::optional<QString>> readShapes;
  for (const QString& code : read.setCodes)
    readShapes.push_back(code.size() < 2 ? std::nullopt : std::optional<QString>(shaped(code)));
  auto codeDistance = [&](const QString& shape, std::size_t c) {
    return readShapes[c] ? editDistance(shape, *readShapes[c]) : std::numeric_limits<int>::max();
  };
  std::vector<ReadNumber> readNumbers;
  for (const QString& n : read.numbers) readNumbers.emplace_back(n);
  std::vector<char> sameToken;  // by code, then number: whether the two are one token (`oneToken`)
  for (const QString& code : read.setCodes) {
    for (const QString& n : read.numbers) sameToken.push_back(oneToken(code, n));
  }
  std::vector<Weighed> weighed;
  weighed.reserve(printings.size());
  QSet<QString> seen;
  std::vector<int> setCosts, numberCosts;  // of one printing, by code and by number read
  for (const RecognizedCard& row : printings) {
    // The same printing twice is one explanation.
    const QString bareNumber = withoutLeadingZeros(row.collectorNumber);
    const QString printed = bareNumber.toLower();
    QString lowerSet = row.setCode.toLower();
    const QString key = lowerSet + QLatin1Char('/') + printed;
    if (seen.contains(key)) continue;
    seen.insert(key);
    QString shape = shaped(row.setCode);
    std::vector<int>& bySet = setCosts;
    bySet.clear();
    for (std::size_t c = 0; c < readShapes.size(); ++c) bySet.push_back(std::min(kUnexplained, codeDistance(shape, c)));
    const auto digits = bareNumber.size();
    std::vector<int>& byNumber = numberCosts;
    byNumber.clear();
    int nearestNumber = kUnexplained;
    bool padded = false;
    for (const ReadNumber& n : readNumbers) {
      const int d = numberDistance(printed, n);
      // A one-glyph number misread is no evidence of it, but leaves it a rival.
      byNumber.push_back(d < digits ? d : kUnexplained);
      nearestNumber = std::min(nearestNumber, d);
      padded = padded || (d == 0 && n.padded);
    }
    // The least doubt over both parts, each explained by a token of its own.
    int set = kUnexplained, number = kUnexplained;
    for (const int d : bySet) {
      if (d + kUnexplained < set + number) set = d, number = kUnexplained;
    }
    for (const int d : byNumber) {
      if (kUnexplained + d < set + number) set = kUnexplained, number = d;
    }
    for (std::size_t c = 0; c < bySet.size(); ++c) {
      for (std::size_t n = 0; n < byNumber.size(); ++n) {
        if (bySet[c] + byNumber[n] < set + number && !sameToken[c * readNumbers.size() + n])
          set = bySet[c], number = byNumber[n];
      }
    }
    // As a rival: the same, but a short number a glyph or two off a number read is that close.
    int rival = set + number;
    if (number == kUnexplained && nearestNumber < kUnexplained) {
      for (const int d : bySet) rival = std::min(rival, d + nearestNumber);
      rival = std::min(rival, kUnexplained + nearestNumber);
    }
    weighed.push_back({&row, set, number, rival, padded && number == 0, std::move(shape), std::move(lowerSet)});
  }
  // A name printed once needs no corner, as long as the corner says nothing against it: an old
  // frame prints none.
  if (weighed.size() == 1 && read.numbers.isEmpty() && read.setCodes.isEmpty())
    return {*weighed.front().card, 2, kOnlyPrintingSource};
  std::stable_sort(weighed.begin(), weighed.end(),
                   [](const Weighed& a, const Weighed& b) { return a.cost() < b.cost(); });
  const Weighed& first = weighed.front();
  // The rarity letter read agrees with the printing chosen: a rival of another rarity, already
  // less well explained, stands a glyph further off. It widens a lead, never breaks a tie.
  const QString rarity = rarityLetter(first.card->rarity);
  const bool rarityRead = !rarity.isEmpty() && rarity == read.rarity;
  int runnerUp = 2 * kUnexplained;
  for (std::size_t i = 1; i < weighed.size(); ++i) {
    const Weighed& w = weighed[i];
    const bool unlike = rarityRead && w.rival > first.cost() && [&] {
      const QString letter = rarityLetter(w.card->rarity);
      return !letter.isEmpty() && letter != rarity;
    }();
    runnerUp = std::min(runnerUp, w.rival + (unlike ? 1 : 0));
  }
  // One glyph of doubt needs no other printing as close; two need every other two further.
  const int gap = first.cost() < 2 ? 1 : 2;
  // A number read whole also names the printing with its set code read two glyphs off, or with
  // none read when it has three digits or more, or was read in the four digits of a padded print,
  // or has two and the printing's own rarity was read after it (a finger over the set code leaves
  // "23/301 R"; a rival a glyph off, a leading digit hidden among them, still stands within the
  // gap unless of another rarity).
  const auto numberDigits = withoutLeadingZeros(first.card->collectorNumber).size();
  const bool numberWhole = first.number == 0 && (first.set <= 2 || numberDigits >= 3 || first.padded ||
                                                 (numberDigits == 2 && rarityRead));
  // Where the set code and the number are both a glyph off, a rarity read that is not the
  // printing's own says the corner was misread into it. Without its own rarity read, short
  // pieces a glyph off (two glyphs of code, two digits) are met by chance among a name's many
  // printings on a corner too soft to read: it takes a code of three glyphs or more and a number
  // of three digits or more, each a glyph or less from the printing's.
  const bool rarityAgainst = !rarity.isEmpty() && !read.rarity.isEmpty() && read.rarity != rarity;
  const auto longPieces = [&] {
    return std::any_of(read.setCodes.begin(), read.setCodes.end(),
                       [&](const QString& c) {
                         return c.size() >= 3 && setCodeDistance(first.card->setCode, c) <= 1;
                       }) &&
           std::any_of(read.numbers.begin(), read.numbers.end(), [&](const QString& n) {
             return withoutLeadingZeros(n).size() >= 3 &&
                    collectorNumberDistance(first.card->collectorNumber, n) <= 1;
           });
  };
  // Even with its own rarity or its set code read, a lone digit a glyph off is what a soft corner
  // leaves of most numbers ("1" of 51, "O3" of 113 beside EEW for eew/32): a number a glyph off
  // takes a number read of two digits or more.
  const auto numberPiece = [&] {
    return std::any_of(read.numbers.begin(), read.numbers.end(), [&](const QString& n) {
      return (withoutLeadingZeros(n).size() >= 2 || paddedRead(n)) &&
             collectorNumberDistance(first.card->collectorNumber, n) <= 1;
    });
  };
  const bool glyphOffInEach = first.set == 1 && first.number == 1;
  // The codes read where the set code is printed: before the bullet (two glyphs or more; a
  // language before a bullet is the one before the artist's name), shaped.
  QStringList codeEnds;
  static const QRegularExpression beforeBullet(QStringLiteral("(?:^|\\s)([A-Z0-9]{2,5})\\s*•"));
  for (const QString& line : bottomLines) {
    for (auto m = beforeBullet.globalMatch(line); m.hasNext();) {
      const QString end = m.next().captured(1);
      if (!kNotCodes.contains(end)) codeEnds.append(shaped(end));
    }
  }
  // Likewise a number of one or two digits read whole beside a code read off: it takes its own
  // rarity read, or a code a glyph or less from the printing's that has three glyphs or more or
  // was read where the code is printed (two glyphs elsewhere are as likely the artist's name).
  const bool shortNumberWhole = first.number == 0 && first.set > 0 && !first.padded &&
                                withoutLeadingZeros(first.card->collectorNumber).size() < 3;
  const auto codeBacks = [&] {
    const auto near = [&](const QString& c) { return setCodeDistance(first.card->setCode, c) <= 1; };
    return std::any_of(read.setCodes.begin(), read.setCodes.end(),
                       [&](const QString& c) { return c.size() >= 3 && near(c); }) ||
           std::any_of(codeEnds.begin(), codeEnds.end(), near);
  };
  const bool doubted =
      (first.number == 1 && !numberPiece()) ||
      (glyphOffInEach && (rarityAgainst || (!rarityRead && !longPieces()))) ||
      (shortNumberWhole && !rarityRead && !codeBacks());
  const bool explained = ((first.set <= 1 && first.number <= 1) || numberWhole) && !doubted;
  if (explained && runnerUp >= first.cost() + gap) return {*first.card, 3, kExactSource};
  // The set as parsed, literally, with the number unlike any: the set's only printing of the name.
  if (parsed) {
    const QString set = parsed->setCode.toLower();
    const RecognizedCard* only = nullptr;
    int inSet = 0;
    for (const Weighed& w : weighed) {
      if (w.lowerSet != set) continue;
      ++inSet;
      if (!only) only = w.card;
    }
    if (inSet == 1) return {*only, 2, kSetSource};
  }
  // A set code read whole (three glyphs or more, look-alikes aside) that only one printing of
  // the name has, with no other printing's code a glyph from any code read, no other printing's
  // number read whole and no number read that is unlike its own: that printing, by its set.
  // Blur makes round and upright marks of any small glyph: a code read as nothing else ("OO1")
  // is no set by itself.
  auto telling = [](const QString& code) {
    const QString shape = shaped(code);
    return std::any_of(shape.begin(), shape.end(), [](QChar c) { return c != QLatin1Char('O') && c != QLatin1Char('I'); });
  };
  std::vector<std::size_t> tellingCodes;
  for (std::size_t c = 0; c < readShapes.size(); ++c) {
    if (read.setCodes[qsizetype(c)].size() >= 3 && telling(read.setCodes[qsizetype(c)])) tellingCodes.push_back(c);
  }
  const Weighed* bySet = nullptr;
  bool clear = true;
  for (const Weighed& w : weighed) {
    int nearest = kUnexplained;
    for (const std::size_t c : tellingCodes) nearest = std::min(nearest, codeDistance(w.shape, c));
    if (nearest == 0 && !bySet) {
      bySet = &w;
    } else if (nearest <= 1 || w.number == 0) {
      clear = false;
    }
  }
  if (bySet && clear && (read.numbers.isEmpty() || bySet->number <= 1)) return {*bySet->card, 2, kSetSource};
  // A finger over the corner's start leaves only the ends of the number and the set code: the
  // printing whose code alone of the name's printings ends as the code read before the bullet
  // (two glyphs or more, fewer than its own; words after the bullet are the artist's name, and a
  // language before a bullet is the one before the artist's name), whose number ends as a number
  // read and whose rarity is the one read.
  // The printing alone of the name's printings whose set code ends as one of `codes` read (fewer
  // glyphs than its own), with the most glyphs of its code read; none when no printing or
  // several do.
  auto endingAlone = [&](const QStringList& codes) -> std::pair<const RecognizedCard*, qsizetype> {
    const RecognizedCard* alone = nullptr;
    qsizetype glyphs = 0;
    int alike = 0;
    for (const Weighed& w : weighed) {
      const QString& code = w.shape;
      qsizetype longest = 0;
      for (const QString& c : codes) {
        if (c.size() < code.size() && code.endsWith(c)) longest = std::max(longest, c.size());
      }
      if (longest == 0) continue;
      ++alike;
      alone = w.card;
      glyphs = longest;
    }
    if (alike != 1) return {nullptr, 0};
    return {alone, glyphs};
  };
  // The most digits of a number read that `card`'s number ends as, 0 when none; digits only, as
  // the small letter that ends a number is often lost.
  auto numberTail = [&](const RecognizedCard& card) {
    auto digitsOf = [](const QString& number) {
      QString d = withoutLeadingZeros(number).toLower();
      while (!d.isEmpty() && d.back().isLetter()) d.chop(1);
      return d;
    };
    const QString own = digitsOf(card.collectorNumber);
    qsizetype digits = 0;
    for (const QString& n : read.numbers) {
      const QString tail = digitsOf(n);
      if (!tail.isEmpty() && std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isDigit(); }) &&
          own.endsWith(tail))
        digits = std::max(digits, tail.size());
    }
    return digits;
  };
  // A lone digit beside two glyphs of a code's end is met by chance among many printings, unless
  // the language read after the bullet shows the glyphs stand where the code is printed.
  static const QRegularExpression beforeLanguage(
      QStringLiteral("(?:^|\\s)([A-Z0-9]{2,5})\\s*•\\s*[A-Z]{2}(?![A-Za-z])"));
  const auto beforeItsLanguage = [&](const RecognizedCard& card) {
    for (const QString& line : bottomLines) {
      for (auto m = beforeLanguage.globalMatch(line); m.hasNext();) {
        if (shaped(card.setCode).endsWith(shaped(m.next().captured(1)))) return true;
      }
    }
    return false;
  };
  if (const auto [ends, glyphs] = endingAlone(codeEnds);
      ends && !read.rarity.isEmpty() && rarityLetter(ends->rarity) == read.rarity && numberTail(*ends) > 0 &&
      (numberTail(*ends) >= 2 || glyphs >= 3 || beforeItsLanguage(*ends)))
    return {*ends, 3, kEndsSource};
  // Less of the code may show, where more of the rest does: the printing alone of the name's
  // printings whose code ends as any code read before the bullet and the language (one glyph or
  // more; a glyph before a bullet that the artist's name follows is what is left of the language)
  // is taken when the last two digits of its number or more were read and the rarity read is its
  // own; or when three glyphs of its code or more were read, no printing's whole code is like a
  // code read, and no rarity or number read is against it.
  static const QRegularExpression shortBeforeBullet(
      QStringLiteral("(?:^|\\s)([A-Z0-9]{1,5})\\s*•\\s*[A-Z]{2}(?![A-Za-z])"));
  QStringList shortEnds;
  for (const QString& line : bottomLines) {
    for (auto m = shortBeforeBullet.globalMatch(line); m.hasNext();)
      shortEnds.append(shaped(m.next().captured(1)));
  }
  if (const auto [only, glyphs] = endingAlone(shortEnds); only) {
    const bool wholeLike = std::any_of(weighed.begin(), weighed.end(), [&](const Weighed& w) {
      return std::any_of(shortEnds.begin(), shortEnds.end(),
                         [&](const QString& c) { return editDistance(w.shape, c) <= 1; });
    });
    const qsizetype digits = numberTail(*only);
    const bool rarityOwn = !read.rarity.isEmpty() && rarityLetter(only->rarity) == read.rarity;
    if (rarityOwn && digits >= 2) return {*only, 3, kEndsSource};
    if (glyphs >= 3 && !wholeLike && (read.rarity.isEmpty() || rarityOwn) &&
        (read.numbers.isEmpty() || digits > 0))
      return {*only, 3, kEndsSource};
  }
  // Nor does a number read against a name printed once tell against it where its own rarity was
  // read after that number and its own code, or its code's end, before the language: a finger
  // over the number's start leaves the set's total ("288 U | 3 • EN" of ii03/125).
  if (weighed.size() == 1) {
    const bool rarityOwn = !read.rarity.isEmpty() && rarityLetter(first.card->rarity) == read.rarity;
    if (rarityOwn && std::any_of(shortEnds.begin(), shortEnds.end(),
                                 [&](const QString& end) { return first.shape.endsWith(end); }))
      return {*first.card, 2, kOnlyPrintingSource};
  }
  return {*first.card, 1, kNameOnlySource};
}

QStringList FrameProcessor::pooledCornerLines(const QList<QStringList>& readings) {
  QStringList pooled;
  for (qsizetype i = 0; i < readings.size(); ++i) {
    for (const QString& line : readings[i]) {
      if (pooled.contains(line)) continue;
      for (qsizetype j = i + 1; j < readings.size(); ++j) {
        if (readings[j].contains(line)) {
          pooled.append(line);
          break;
        }
      }
    }
  }
  return pooled;
}

bool FrameProcessor::partOfLongerName(const QString& name) const {
  // Enough names to hold every longer one holding a name of one word.
  constexpr std::int64_t kMostHolding = 500;
  // Every reading of one frame's corner asks again for the same name.
  if (answers_) {
    if (const auto known = answers_->partOfLonger.find(name); known != answers_->partOfLonger.end())
      return known->second;
  }
  QStringList holding;
  try {
    holding = scryfall_->suggestNames(name, kMostHolding);
  } catch (const std::exception&) {
    return false;  // the name stands as found
  }
  const auto wordCharacter = [](const QString& text, qsizetype at) {
    return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
  };
  const bool held = std::any_of(holding.begin(), holding.end(), [&](const QString& other) {
    if (other.size() <= name.size()) return false;
    for (qsizetype at = other.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = other.indexOf(name, at + 1, Qt::CaseInsensitive)) {
      if (!wordCharacter(other, at - 1) && !wordCharacter(other, at + name.size())) return true;
    }
    return false;
  });
  if (answers_) answers_->partOfLonger.emplace(name, held);
  return held;
}

bool FrameProcessor::clearlyNames(const QString& line) const {
  // Fewer letters than this are as likely a smudge that happens to spell a short name.
  constexpr std::size_t kClearLetters = 6;
  if (NameMatcher::folded(line).size() < kClearLetters) return false;
  try {
    return names_->current()->match(line).has_value();
  } catch (const std::exception&) {
    return false;  // no tolerant match without the names
  }
}

std::optional<QString> FrameProcessor::nameOfMoments(const OcrEngine::Line& line) const {
  try {
    return names_->current()->matchMoments(line.text, line.moments);
  } catch (const std::exception&) {
    return std::nullopt;  // no tolerant match without the names
  }
}

std::optional<QString> FrameProcessor::tolerantName(const QStringList& candidates) const {
  std::shared_ptr<const NameMatcher> matcher;
  try {
    matcher = names_->current();
  } catch (const std::exception&) {
    return std::nullopt;  // no tolerant match without the names
  }
  std::optional<QString> found;
  for (const QString& candidate : candidates) {
    const auto name = matcher->match(candidate);
    if (!name) continue;
    if (found && *found != *name) return std::nullopt;
    found = name;
  }
  return found;
}

namespace {

// The size of the small, smoothed grey picture of the straightened card a held card is known by:
// enough to tell one card from another, too coarse for the camera's noise.
const cv::Size kLook(24, 33);

// Whether two looks are of one card: a card swapped in its place differs in art and text.
bool sameLook(const cv::Mat& before, const cv::Mat& now) {
  // Mean grey difference, of 255: a camera's noise averages out to well under one, another
  // card of the same frame colour gives five and more.
  constexpr double kSameLook = 3;
  if (before.empty() || before.size() != now.size()) return false;
  cv::Mat difference;
  cv::absdiff(before, now, difference);
  return cv::mean(difference)[0] < kSameLook;
}

// The card straightened from the outline, or nothing: OpenCV's errors on an outline it cannot
// map count as no card.
std::optional<StraightenedCard> straighten(const cv::Mat& frame, const CardOutline& outline) {
  try {
    return StraightenedCard::of(frame, outline);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether a card lies where the held one lay, every corner within 2% of the frame, and looks
// like it.
bool stillThere(const CardOutline& held, const cv::Mat& heldLook, const CardOutline& now,
                const cv::Mat& look) {
  constexpr double kStill = 0.02;
  const QPointF before[] = {held.topLeft, held.topRight, held.bottomLeft, held.bottomRight};
  const QPointF after[] = {now.topLeft, now.topRight, now.bottomLeft, now.bottomRight};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(before[i].x() - after[i].x()) > kStill || std::abs(before[i].y() - after[i].y()) > kStill)
      return false;
  }
  return sameLook(heldLook, look);
}

// How many processor cores this thread may run on.
int coresAvailable() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Adds the time since the last lap to a trace field; nothing without a trace.
class Stopwatch {
 public:
  explicit Stopwatch(bool on) : on_(on), last_(std::chrono::steady_clock::now()) {}
  void lap(double* field) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    *field += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::future<std::vector<FrameProcessor::Ahead>> FrameProcessor::searchAhead(const NextFrame& next,
                                                                            const CardOutline& outline,
                                                                            const cv::Mat& look) {
  std::optional<QImage> image = next();
  if (!image || image->isNull()) return {};
  const cv::Mat frame = frameMat(*image);
  if (!searcher_) searcher_ = std::make_unique<ReadingThread>();
  return searcher_->run([this, next, image = std::move(*image), frame, outline, look] {
    auto search = [&](const QImage& taken, const cv::Mat& pixels) {
      const std::optional<StraightenedCard> there = straighten(pixels, outline);
      if (there && sameLook(look, there->overview(kLook))) return Ahead{taken, pixels, Found{}};
      return Ahead{taken, pixels, Found{true, detectCard(pixels)}};
    };
    std::vector<Ahead> searched{search(image, frame)};
    // A frame without a card is done at once, and the one after it would then be searched alone.
    if (searched.back().found.searched && !searched.back().found.outline) {
      std::optional<QImage> after = next();
      if (after && !after->isNull()) searched.push_back(search(*after, frameMat(*after)));
    }
    return searched;
  });
}

FrameProcessor::Result FrameProcessor::process(const QImage& image, Trace* trace, const NextFrame& next) {
  std::lock_guard lock(mutex_);
  Answers answers;
  answers_ = &answers;
  const auto forget = qScopeGuard([this] { answers_ = nullptr; });
  Trace unused;
  Trace& t = trace ? *trace : unused;
  Stopwatch watch(trace != nullptr);
  const bool debugFrame = debug_->markDebugFrame();
  // A search made ahead serves the frame it was made for; those made for frames that were then
  // not processed are dropped.
  std::optional<Ahead> ahead;
  while (!ahead_.empty() && !ahead) {
    if (ahead_.front().image.cacheKey() == image.cacheKey()) ahead = std::move(ahead_.front());
    ahead_.pop_front();
  }
  const cv::Mat frame = ahead ? ahead->frame : frameMat(image);
  if (debugFrame) debug_->writeDebugPNG(frame, QStringLiteral("00_frame"));

  auto noCard = [&] {
    held_.reset();
    if (debugFrame) debug_->debugLog(QStringLiteral("no card detected — drop frame"));
    return Result{NoText{}, std::nullopt};
  };
  // A card that still looks the same where the held one lay has not moved: it is not searched
  // for again, and its last outcome is given with the detection it was read with. Debug frames
  // go the whole way, so that they show every stage.
  if (held_ && !debugFrame) {
    const std::optional<StraightenedCard> there = straighten(frame, held_->outline);
    if (there && sameLook(held_->look, there->overview(kLook))) {
      t.reused = true;
      t.source = held_->source;
      return held_->result;
    }
  }
  const Found found = ahead ? ahead->found : Found{};
  const std::optional<CardOutline> outline = found.searched ? found.outline : detectCard(frame);
  watch.lap(&t.detectMs);
  if (!outline) return noCard();
  const std::optional<StraightenedCard> straight = straighten(frame, *outline);
  watch.lap(&t.straightenMs);
  if (!straight) return noCard();
  // The card is straightened whole only where all of it is needed: to stand a card lying on its
  // side up by its layout, for debug images and thumbnails, and to read it in other ways. An
  // upright card is otherwise straightened only where it is read.
  std::optional<cv::Mat> whole;
  auto corrected = [&]() -> const cv::Mat& {
    if (!whole) whole = straight->whole();
    return *whole;
  };

  Detection detection{outline->boundingBox, outline->confidence, isInZone(outline->boundingBox)};
  if (debugFrame) {
    debug_->debugLog(QStringLiteral("card detected (conf %1) inZone=%2 corrected %3x%4")
                         .arg(QString::number(detection.confidence, 'f', 2),
                              detection.inZone ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(straight->size().width)
                         .arg(straight->size().height));
    debug_->writeDebugPNG(corrected(), QStringLiteral("01_corrected"));
  }
  if (!detection.inZone) {
    held_.reset();
    if (debugFrame) debug_->debugLog(QStringLiteral("card outside hot zone — frame ignored for recognition"));
    return {NoText{}, detection};
  }
  const cv::Mat look = straight->overview(kLook);
  if (held_ && stillThere(held_->outline, held_->look, *outline, look)) {
    if (debugFrame) debug_->debugLog(QStringLiteral("same card held still — last outcome given again"));
    t.reused = true;
    t.source = held_->source;
    return {held_->result.outcome, detection};
  }
  held_.reset();
  // The card is read: a spare core searches the next frame meanwhile. The frames it took are
  // known once this one is done, whichever way it ends, and `next` is no longer asked then.
  std::future<std::vector<Ahead>> searching;
  const auto keepSearched = qScopeGuard([&] {
    if (!searching.valid()) return;
    try {
      for (Ahead& a : searching.get()) ahead_.push_back(std::move(a));
    } catch (const std::exception&) {
      // a frame whose search failed is searched again when it is processed
    }
  });
  if (next && coresAvailable() > 1) searching = searchAhead(next, *outline, look);

  // How far a reading got: a printing, else a name found exactly, else anything, else nothing.
  auto rank = [](const Result& r, const Trace& trace) {
    if (std::holds_alternative<Recognized>(r.outcome)) return 3;
    if (std::holds_alternative<NoText>(r.outcome)) return 0;
    return trace.source.startsWith(QStringLiteral("name")) && !trace.source.contains(kFuzzySuffix) ? 2 : 1;
  };
  // The card is read from `card`, or when that is null from the upright card straightened only
  // where it is read.
  auto readCard = [&](const cv::Mat* card) {
    // The title is read here while the corner's first reading runs on the processor's reading
    // thread; on one core the two take turns.
    auto part = [&](const double (&share)[4]) {
      const cv::Rect area = cropArea(straight->size(), share);
      return area.empty() ? corrected() : straight->part(area);
    };
    const cv::Mat titlePart = card ? titleCrop(*card) : part(kTitleBand);
    const cv::Mat cornerPart = card ? bottomLeftCrop(*card) : part(kBottomLeft);
    if (debugFrame) {
      debug_->writeDebugPNG(titlePart, QStringLiteral("01a_title"));
      debug_->writeDebugPNG(cornerPart, QStringLiteral("01b_bottom_left"));
    }
    // Shared with readings still running on the reading thread when this card is decided.
    const auto corner = std::make_shared<TextRecognizer::CornerReadings>(cornerPart.clone());
    // Set once the card is decided: a reading started ahead that is no longer wanted stops, so the
    // next frame's first corner reading does not wait behind it.
    const auto decided = std::make_shared<std::atomic<bool>>(false);
    auto readCorner = [corner, decided](int attempt) {
      try {
        return corner->read(attempt, decided.get());
      } catch (const std::exception&) {
        return QStringList();  // a corner that cannot be read counts as one without text
      }
    };
    if (!reader_) reader_ = std::make_unique<ReadingThread>();
    double cornerMs = 0;
    std::future<QStringList> firstCorner = reader_->run([&] {
      const auto start = std::chrono::steady_clock::now();
      QStringList lines = readCorner(0);
      cornerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      return lines;
    });
    const QStringList titleLines = readLines(titlePart, TextRecognizer::Crop::Title);
    watch.lap(&t.titleTextMs);
    QStringList bottomLines = firstCorner.get();
    double waited = 0;
    watch.lap(&waited);
    if (trace) t.bottomTextMs += cornerMs;
    if (debugFrame) {
      debug_->debugLog(QStringLiteral("title OCR: ") + listText(titleLines));
      debug_->debugLog(QStringLiteral("bottom-left OCR: ") + listText(bottomLines));
    }

    // A first reading that does not identify the card gets further readings of the corner, in
    // other type sizes and with the small letters that can end a collector number, until one
    // does. A reading is kept when it ranks higher.
    // Tentative decisions write no thumbnail, and need no card.
    Result result = decideLocked(titleLines, bottomLines, cv::Mat(), detection, debugFrame, &t, true);
    watch.lap(&t.lookupMs);
    const bool anything = !titleLines.isEmpty() || !bottomLines.isEmpty();
    // With a second core the next reading is made on the reading thread alongside this one; it
    // is weighed only if this one does not decide, in the same order as without it.
    const bool spareCore = coresAvailable() > 1;
    std::future<QStringList> ahead;  // not waited for once the card is decided
    QList<QStringList> readings{bottomLines};  // every other reading, for weighing them together
    // The card decided again from other title and corner lines, kept where that ranks higher.
    const auto keepIfHigher = [&](const QStringList& title, const QStringList& corner) {
      Trace other = t;
      Result otherResult = decideLocked(title, corner, cv::Mat(), detection, debugFrame, &other, true);
      if (rank(otherResult, other) <= rank(result, t)) return false;
      result = otherResult;
      t = other;
      return true;
    };
    // Another reading of the corner, decided with the same title lines: kept where it ranks higher.
    const auto weighCorner = [&](const QStringList& lines) {
      if (keepIfHigher(titleLines, lines)) bottomLines = lines;
      watch.lap(&t.lookupMs);
    };
    for (int attempt = 1; anything && rank(result, t) < 3 && attempt < TextRecognizer::kCornerAttempts;
         ++attempt) {
      QStringList again;
      if (ahead.valid()) {
        again = ahead.get();
      } else {
        if (spareCore && attempt + 1 < TextRecognizer::kCornerAttempts)
          ahead = reader_->run([readCorner, next = attempt + 1] { return readCorner(next); });
        again = readCorner(attempt);
      }
      watch.lap(&t.bottomTextMs);
      if (debugFrame) debug_->debugLog(QStringLiteral("bottom-left OCR again: ") + listText(again));
      if (again.isEmpty() || readings.contains(again)) continue;
      readings.append(again);
      weighCorner(again);
    }
    decided->store(true);
    // A name found whose printing no one reading decides: the ways read other glyphs of the same
    // corner (the number whole in some, more of the code in others), so the lines they read alike
    // are weighed together.
    if (rank(result, t) == 2 && readings.size() > 1) weighCorner(pooledCornerLines(readings));
    // A name found only after the corner's readings were weighed without one: each of them, and
    // their lines weighed together, is weighed again with it, the corner as read furthest kept.
    const auto weighLateName = [&](const QStringList& title) {
      QList<QStringList> corners{bottomLines};
      for (const QStringList& reading : readings) {
        if (reading != bottomLines) corners.append(reading);
      }
      if (readings.size() > 1) corners.append(pooledCornerLines(readings));
      for (const QStringList& lines : corners) {
        keepIfHigher(title, lines);
        if (rank(result, t) == 3) break;
      }
      watch.lap(&t.lookupMs);
    };
    // Old frames print the name small in light type on a coloured, textured frame, which the
    // readings above can all miss: with no name found, the title is read line by line as such
    // type, and a line counts only where it clearly names a card.
    if (rank(result, t) < 2) {
      const QStringList lines = titleLineByLine(titlePart);
      watch.lap(&t.titleTextMs);
      if (debugFrame) debug_->debugLog(QStringLiteral("title OCR line by line: ") + listText(lines));
      // The frame's texture right of a name reads as stray words after it: a line names a card
      // by its longest start that clearly does.
      QStringList naming;
      for (const QString& line : lines) {
        for (const QString& start : nameStarts(line)) {
          if (clearlyNames(start)) {
            naming.append(start);
            break;
          }
        }
      }
      // Lines that name different cards name none.
      if (!naming.isEmpty() && tolerantName(naming)) weighLateName(naming);
    }
    // Still no name: the engine often saw more of a faint or blurred name than its best reading
    // spells. The title is read again keeping what else it might have seen, and the names near
    // each line are weighed against that; lines that name different cards name none.
    if (rank(result, t) < 2) {
      const std::vector<OcrEngine::Line> lines = titleAlternatives(titlePart);
      watch.lap(&t.titleTextMs);
      std::optional<QString> named;
      bool agreed = true;
      for (const OcrEngine::Line& line : lines) {
        const std::optional<QString> name = nameOfMoments(line);
        if (debugFrame)
          debug_->debugLog(QStringLiteral("title OCR with alternatives: ") + quoted(line.text) +
                           QStringLiteral(" names ") + name.value_or(QStringLiteral("nothing")));
        if (!name) continue;
        if (named && *named != *name) agreed = false;
        named = name;
      }
      if (named && agreed) weighLateName({*named});
    }
    return result;
  };
  // A card lying on its side is stood up by its layout, which a dark text box or light art can
  // mislead: when that reading finds no name, the card is read on its head, then as it lies
  // (an outline that took in the table beside the card may hold it upright in a corner).
  const bool lying = straight->size().width > straight->size().height;
  const cv::Mat upright = lying ? CardDetector::standUp(corrected()) : cv::Mat();
  const cv::Mat* chosen = lying ? &upright : nullptr;
  Result result = readCard(chosen);
  // Another way of reading the card is kept only when it gets further.
  auto readInstead = [&](const cv::Mat* other) {
    const Trace before = t;
    Result otherResult = readCard(other);
    if (rank(otherResult, t) > rank(result, before)) {
      result = std::move(otherResult);
      chosen = other;
    } else {
      t.source = before.source;
      t.titleLines = before.titleLines;
      t.bottomLines = before.bottomLines;
    }
  };
  cv::Mat onItsHead;  // outlives the turns tried: the reading chosen may be this one
  if (lying) {
    cv::rotate(upright, onItsHead, cv::ROTATE_180);
    const cv::Mat* const others[] = {&onItsHead, &corrected()};
    for (const cv::Mat* other : others) {
      if (rank(result, t) >= 2) break;
      readInstead(other);
    }
  }
  // A small card enlarged for its small type and still reading nothing is read once more at its
  // own size, where type of a fair size keeps the shapes the enlargement can blur.
  cv::Mat ownSize;
  if (rank(result, t) == 0) {
    const std::optional<cv::Mat> natural = perspectiveCorrect(frame, *outline, false);
    if (natural && natural->cols < straight->size().width) {
      ownSize = CardDetector::standUp(*natural);
      readInstead(&ownSize);
    }
  }
  // The decision is made again with its debug lines and thumbnail when it has any to write, once
  // the way the card is read is settled.
  if (debugFrame || !std::holds_alternative<Recognized>(result.outcome)) {
    const QStringList titleLines = t.titleLines;
    const QStringList bottomLines = t.bottomLines;
    result = decideLocked(titleLines, bottomLines, chosen ? *chosen : corrected(), detection, debugFrame, &t);
    watch.lap(&t.lookupMs);
  }
  if (!std::holds_alternative<NoText>(result.outcome)) held_ = Held{*outline, look, result, t.source};
  return result;
}

FrameProcessor::Result FrameProcessor::decide(const QStringList& titleLines, const QStringList& bottomLines,
                                              const cv::Mat& corrected, const Detection& detection,
                                              bool debugFrame, Trace* trace) {
  std::lock_guard lock(mutex_);
  Trace unused;
  return decideLocked(titleLines, bottomLines, corrected, detection, debugFrame, trace ? trace : &unused);
}

std::optional<RecognizedCard> FrameProcessor::lookupByPair(const BottomLeftParser::Parsed& pair) const {
  const std::pair key{pair.setCode, pair.collectorNumber};
  if (answers_) {
    if (const auto known = answers_->byPair.find(key); known != answers_->byPair.end()) return known->second;
  }
  auto look = [&]() -> std::optional<RecognizedCard> {
    // Modern cards print "0123" where the catalogue holds "123".
    if (auto card = scryfall_->lookupPrinting(pair.setCode, pair.collectorNumber)) return card;
    const QString stripped = withoutLeadingZeros(pair.collectorNumber);
    if (stripped == pair.collectorNumber) return std::nullopt;
    return scryfall_->lookupPrinting(pair.setCode, stripped);
  };
  std::optional<RecognizedCard> card = look();
  if (answers_) answers_->byPair.emplace(key, card);
  return card;
}

std::vector<std::vector<RecognizedCard>> FrameProcessor::exactLookups(const QStringList& candidates) const {
  if (answers_) {
    if (const auto known = answers_->byCandidates.find(candidates); known != answers_->byCandidates.end())
      return known->second;
  }
  // One lookup per candidate at once; the lists are kept in the order the lookups finish.
  std::vector<std::vector<RecognizedCard>> finished;
  bool failed = false;
  std::mutex finishedMutex;
  std::vector<std::thread> children;
  children.reserve(static_cast<std::size_t>(candidates.size()));
  for (const QString& candidate : candidates) {
    children.emplace_back([&, candidate] {
      std::vector<RecognizedCard> rows;
      bool lost = false;
      try {
        rows = scryfall_->exactName(candidate, nameLookupLimit);
      } catch (const std::exception&) {
        lost = true;  // a failed lookup contributes nothing
      }
      std::lock_guard lock(finishedMutex);
      finished.push_back(std::move(rows));
      failed = failed || lost;
    });
  }
  for (std::thread& child : children) child.join();
  if (answers_ && !failed) answers_->byCandidates.emplace(candidates, finished);
  return finished;
}

std::vector<RecognizedCard> FrameProcessor::printingsNamed(const QString& name, std::int64_t limit) const {
  const std::pair key{name, limit};
  if (answers_) {
    if (const auto known = answers_->byName.find(key); known != answers_->byName.end()) return known->second;
  }
  std::vector<RecognizedCard> rows = scryfall_->exactName(name, limit);
  if (answers_) answers_->byName.emplace(key, rows);
  return rows;
}

std::vector<RecognizedCard> FrameProcessor::tolerantPrintings(const QString& name, std::int64_t limit) const {
  const std::pair key{name, limit};
  if (answers_) {
    if (const auto known = answers_->byTolerantName.find(key); known != answers_->byTolerantName.end())
      return known->second;
  }
  std::vector<RecognizedCard> rows = scryfall_->ocrTolerantName(name, limit);
  if (answers_) answers_->byTolerantName.emplace(key, rows);
  return rows;
}

namespace {
// Whether `number` ("16", "157c") was read in one of `lines` as a run of its own: its digits, with
// any leading zeros, neither glued to a letter or digit before nor run on after.
bool numberStandsAlone(const QStringList& lines, const QString& number) {
  qsizetype digits = 0;
  while (digits < number.size() && number[digits].isDigit()) ++digits;
  if (digits == 0) return false;
  const QRegularExpression run(QStringLiteral("(?<![\\p{L}\\p{N}])0*") +
                               QRegularExpression::escape(number.left(digits).toUpper()) +
                               QRegularExpression::escape(number.mid(digits)) +
                               QStringLiteral("(?![\\p{L}\\p{N}])"),
                               QRegularExpression::CaseInsensitiveOption);
  return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return run.match(line).hasMatch(); });
}
}  // namespace

FrameProcessor::Result FrameProcessor::decideLocked(const QStringList& titleLines,
                                                    const QStringList& bottomLines, const cv::Mat& corrected,
                                                    const Detection& detection, bool debugFrame, Trace* trace,
                                                    bool tentative) {
  trace->titleLines = titleLines;
  trace->bottomLines = bottomLines;
  auto log = [&](const QString& line) {
    if (debugFrame && !tentative) debug_->debugLog(line);
  };
  auto thumbnail = [&](const QString& prefix, const std::optional<BottomLeftParser::Parsed>& pair) {
    return tentative ? std::nullopt : debug_->writeThumbnail(corrected, prefix, pair);
  };
  const QString rawText = (titleLines + bottomLines).join(kSeparator);

  const std::optional<BottomLeftParser::Parsed> parsed = BottomLeftParser::parseBottomLeft(bottomLines);
  if (parsed)
    log(QStringLiteral("parsed set=") + parsed->setCode + QStringLiteral(" num=") + parsed->collectorNumber);
  else
    log(QStringLiteral("parse failed"));

  // A title cut short by the crop ends in "…", which no catalogue name does: the catalogue is
  // searched without it, and the tolerant match takes it as leave to match a name's start.
  const QStringList marked = titleCandidates(titleLines);
  QStringList candidates;
  for (const QString& c : marked) candidates.append(c.endsWith(QChar(0x2026)) ? c.chopped(1).trimmed() : c);

  // The name comes from the exact lookups, else the catalogue's tolerant cascade, else the
  // closest catalogue name; the printing from how well each of the name's printings explains
  // what the corner read.
  std::optional<Pick> best;
  auto weigh = [&](std::vector<RecognizedCard> rows, const QString& suffix) {
    bool partial = false;  // not all the name's printings are weighed
    if (rows.size() >= static_cast<std::size_t>(nameLookupLimit)) {
      // The lookup stopped at its limit: the printing on the card may be among the rest.
      try {
        rows = printingsNamed(rows.front().name, kAllPrintings);
        // Even all a name's printings can be more than that: the ones the corner's pieces name
        // join them, so no nearby printing stands in for the one on the card.
        if (rows.size() >= static_cast<std::size_t>(kAllPrintings)) {
          partial = true;
          const CornerFragments pieces = cornerPieces(bottomLines, parsed);
          constexpr int kMostLookups = 12;
          int lookups = 0;
          for (const QString& number : pieces.numbers) {
            for (const QString& code : pieces.setCodes) {
              for (const QString& reading : QStringList{code} + lookAlikeReadings(code)) {
                if (++lookups > kMostLookups) break;
                const auto named = lookupByPair({number, reading});
                if (named && named->name.compare(rows.front().name, Qt::CaseInsensitive) == 0)
                  rows.push_back(*named);
              }
            }
          }
        }
      } catch (const std::exception&) {
        // the rows at hand stand
      }
    }
    Pick pick = bestExplained(rows, bottomLines, parsed);
    // A name printed once is taken without its corner only when no other card's name holds it as
    // words of its own: a face ("Smelt" of "Smelt // Herd // Saw"), or a name whose other words
    // the reading lost ("Midnight" of "Midnight Banshee" read as bars).
    if (pick.source == kOnlyPrintingSource && partOfLongerName(pick.card.name))
      pick = {pick.card, 1, kNameOnlySource};
    // Among some of a name's printings the closest may stand in for one not weighed: only a
    // printing whose set code and number were both read as they are is taken.
    if (partial && pick.score > 1) {
      const CornerFragments pieces = cornerPieces(bottomLines, parsed);
      const bool exact = pieces.setCodes.contains(pick.card.setCode.toUpper()) &&
                         std::any_of(pieces.numbers.begin(), pieces.numbers.end(), [&](const QString& n) {
                           return sameCollectorNumber(n.toLower(), pick.card.collectorNumber.toLower());
                         });
      if (!exact) pick = {pick.card, 1, kNameOnlySource};
    }
    pick.source += suffix;
    return pick;
  };
  QSet<QString> weighed;
  for (std::vector<RecognizedCard>& rows : exactLookups(candidates)) {
    if (rows.empty()) continue;
    const QString name = rows.front().name.toLower();
    if (weighed.contains(name)) continue;
    weighed.insert(name);
    Pick pick = weigh(std::move(rows), QString());
    const bool stop = pick.score == 3;
    if (!best || pick.score > best->score) best = std::move(pick);
    if (stop) break;
  }

  if (!best && !candidates.isEmpty()) {
    const QString* longest = &candidates.front();
    for (const QString& c : candidates) {
      if (ScryfallIndex::characterCount(c) > ScryfallIndex::characterCount(*longest)) longest = &c;
    }
    std::vector<RecognizedCard> rows;
    try {
      rows = tolerantPrintings(*longest, nameLookupLimit);
    } catch (const std::exception&) {
      // treated as no rows
    }
    // The middle search finds any name containing the read: only one name is a match.
    const bool oneName = std::all_of(rows.begin(), rows.end(), [&](const RecognizedCard& r) {
      return r.name.toLower() == rows.front().name.toLower();
    });
    if (!rows.empty() && oneName) {
      // The closest catalogue name, clearly ahead of any other, vouches for the cascade's find.
      const auto closest = tolerantName(marked);
      const bool vouched = closest && closest->toLower() == rows.front().name.toLower();
      best = weigh(std::move(rows), vouched ? kTolerantSuffix : kFuzzySuffix);
    }
  }

  if (!best && !candidates.isEmpty()) {
    if (const auto name = tolerantName(marked)) {
      std::vector<RecognizedCard> rows;
      try {
        rows = printingsNamed(*name, kAllPrintings);
      } catch (const std::exception&) {
        // no pick
      }
      if (!rows.empty()) best = weigh(std::move(rows), kTolerantSuffix);
    }
  }

  // A name of two or three letters ("Hex", "Fog") is too short to tell from a smudge by itself:
  // read as it is, it names the card only when the corner explains one of its printings, and
  // otherwise no printing found by set and number alone may bear another name.
  QStringList shortNames;
  if (!best) {
    for (qsizetype i = 0; i < std::min<qsizetype>(titleLines.size(), kTitleLinesConsidered); ++i) {
      const QString line = ScryfallIndex::trimmed(titleLines[i]);
      const qsizetype length = ScryfallIndex::characterCount(line);
      if (length < 2 || length >= kMinCandidateLength ||
          !std::all_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); }))
        continue;
      std::vector<RecognizedCard> rows;
      try {
        rows = printingsNamed(line, nameLookupLimit);
      } catch (const std::exception&) {
        // a failed lookup names nothing
      }
      if (rows.empty()) continue;
      shortNames.append(rows.front().name);
      Pick pick = weigh(std::move(rows), QString());
      if (pick.score == 3) {
        best = std::move(pick);
        break;
      }
    }
  }

  // How like a card's name the names read are, 0…1; -1 when no name read is `shortest` long.
  constexpr qsizetype kClearStart = 6;
  constexpr double kCloseStart = 0.75;
  auto likeness = [&](const RecognizedCard& card, qsizetype shortest) {
    // A card of two faces prints its front face's name: each face's name is compared too.
    QStringList names{card.name.toLower()};
    names += faceNames(names.front());
    double best = -1;
    for (const QString& candidate : candidates) {
      if (ScryfallIndex::characterCount(candidate) < shortest) continue;
      const QString read = candidate.toLower();
      for (const QString& name : names) {
        const auto longer = std::max<qsizetype>({read.size(), name.size(), 1});
        best = std::max(best, 1.0 - double(editDistance(read, name)) / double(longer));
        // Only the start of a long name read (a finger over the title's end, or its last words
        // lost): read closely like as much of the name's start, it is like the name.
        if (read.size() >= kClearStart && read.size() < name.size()) {
          const double start = 1.0 - double(editDistance(read, name.left(read.size()))) / double(read.size());
          if (start >= kCloseStart) best = std::max(best, start);
        }
      }
    }
    return best;  // -1 when no name read is that long
  };
  std::optional<BottomLeftParser::Parsed> pair = parsed;
  if (best && best->score >= 2 && !pair)
    pair = BottomLeftParser::Parsed{best->card.collectorNumber, best->card.setCode.toUpper()};
  if (best) {
    trace->source = best->source;
    const bool confident = best->score == 3 || (best->score == 2 && !best->isFuzzy());
    if (confident && pair) {
      log(QStringLiteral("RECOGNIZED ") + best->card.name + QStringLiteral(" (") + best->source +
          QLatin1Char(')'));
      return {Recognized{best->card, pair->setCode, pair->collectorNumber}, detection};
    }
    if (best->isFuzzy() && !parsed) {
      log(QStringLiteral("DROP fuzzy-only with no parse — likely motion blur"));
      return {NoText{}, detection};
    }
    // None of the name's printings explains the corner, while the set and number read name a
    // printing of another name that the read is closely like, and more like than the name
    // taken (a name that starts like another, read cut short): that printing. A printing of two
    // faces one of which bears the name taken is the same card printed under both faces' names.
    if (best->score == 1 && parsed) {
      if (const auto printing = lookupByPair(*parsed);
          printing && printing->name.compare(best->card.name, Qt::CaseInsensitive) != 0) {
        const double like = likeness(*printing, 0);
        const bool faceTaken = faceNames(printing->name).contains(best->card.name, Qt::CaseInsensitive);
        if (like >= kCloseStart && (like > likeness(best->card, 0) || faceTaken)) {
          trace->source = QStringLiteral("(set,num) over the name");
          log(QStringLiteral("RECOGNIZED ") + printing->name + QStringLiteral(" by (set,num) over ") +
              best->card.name);
          return {Recognized{*printing, parsed->setCode, parsed->collectorNumber}, detection};
        }
      }
    }
    const std::optional<QString> thumb = thumbnail(QStringLiteral("lowconf_"), parsed);
    log(QStringLiteral("LOW CONFIDENCE ") + best->card.name + QStringLiteral(" score=") +
        QString::number(best->score) + QStringLiteral(" — needs review"));
    return {Unknown{best->card.name, parsed ? parsed->setCode : QString(),
                    parsed ? parsed->collectorNumber : QString(), candidates.join(kSeparator), thumb},
            detection};
  }

  // A name was read but matched nothing. A printing found by set and number is another card,
  // found through a misread number, when its name is unlike a name read that is long enough to
  // tell (a short read is as likely a smudge); the corner's pieces below must name a printing
  // like a name read.
  constexpr qsizetype kTellingLength = 8;
  auto contradicts = [&](const RecognizedCard& card) {
    if (!shortNames.isEmpty() && !shortNames.contains(card.name, Qt::CaseInsensitive)) return true;
    const double telling = likeness(card, kTellingLength);
    return telling >= 0 && likeness(card, 0) < 0.5;
  };
  auto likeRead = [&](const RecognizedCard& card) { return likeness(card, 0) >= 0.5; };
  std::optional<RecognizedCard> printing;
  if (parsed) {
    printing = lookupByPair(*parsed);  // a failure ends the frame
    if (printing && contradicts(*printing)) printing.reset();
  }
  // With a name read to check against, the corner's pieces are tried as pairs too, set codes
  // also under their look-alike readings ("LS9" for "l59"): a lost rarity letter or a glyph of
  // the code misread then still finds the printing.
  if (!printing && !candidates.isEmpty()) {
    constexpr int kMostLookups = 12;
    int lookups = 0;
    const CornerFragments fragments = cornerFragments(bottomLines);
    for (const QString& number : fragments.numbers) {
      for (const QString& code : fragments.setCodes) {
        for (const QString& reading : QStringList{code} + lookAlikeReadings(code)) {
          if (printing || lookups >= kMostLookups) break;
          ++lookups;
          std::optional<RecognizedCard> found = lookupByPair({number, reading});
          if (found && likeRead(*found)) {
            printing = found;
            pair = BottomLeftParser::Parsed{number, reading};
          }
        }
      }
    }
  }
  if (!pair) {
    log(QStringLiteral("nothing usable — drop frame"));
    return {NoText{}, detection};
  }
  // With no name read like it, the number must stand as digits of its own: one glued to
  // letters ("O16" for 106, "G25" that is the set code) is as often a misread or another piece.
  if (printing && !likeRead(*printing) && !numberStandsAlone(bottomLines, pair->collectorNumber))
    printing.reset();
  if (printing) {
    trace->source = QStringLiteral("(set,num) only");
    log(QStringLiteral("RECOGNIZED ") + printing->name + QStringLiteral(" by (set,num) only"));
    return {Recognized{*printing, pair->setCode, pair->collectorNumber}, detection};
  }
  trace->source = QStringLiteral("lookup miss");
  const QString name = candidates.isEmpty() ? QStringLiteral("Unknown") : candidates.front();
  const std::optional<QString> thumb = thumbnail(QStringLiteral("unknown_"), pair);
  log(QStringLiteral("lookup miss (needs review): name=") + name + QStringLiteral(" set=") + pair->setCode +
      QStringLiteral(" num=") + pair->collectorNumber + QStringLiteral(" thumb=") +
      thumb.value_or(QStringLiteral("nil")));
  return {Unknown{name, pair->setCode, pair->collectorNumber, rawText, thumb}, detection};
}

}  // namespace qm
