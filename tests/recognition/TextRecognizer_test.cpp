#include "recognition/TextRecognizer.h"
#include "CameraFrame.h"
#include "cardgen/CardRenderer.h"
#include "cardgen/SceneRenderer.h"
#include "recognition/BottomLeftParser.h"
#include "recognition/CardDetector.h"
#include "recognition/FrameProcessor.h"
#include "recognition/NameMatcher.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <leptonica/allheaders.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <random>
#include <thread>

namespace qm {
namespace {

using TextRecognizer::Crop;

// Lines of plain text, one under the other, as an image.
cv::Mat textImage(const QStringList& lines, QColor ink, QColor ground) {
  QImage image(900, 70 * static_cast<int>(lines.size()) + 40, QImage::Format_RGB888);
  image.fill(ground);
  QPainter p(&image);
  QFont font(QStringLiteral("Noto Sans"));
  font.setPixelSize(34);
  p.setFont(font);
  p.setPen(ink);
  for (qsizetype i = 0; i < lines.size(); ++i) p.drawText(QPointF(30, 70 + 70 * i), lines[i]);
  p.end();
  return matFromImage(image);
}

TEST(TextRecognizer, AnImageWithoutTextHasNoLines) {
  for (const cv::Scalar& ground : {cv::Scalar::all(255), cv::Scalar::all(0), cv::Scalar(30, 120, 200)}) {
    const cv::Mat blank(200, 600, CV_8UC3, ground);
    for (Crop crop : {Crop::Any, Crop::Title, Crop::BottomLeft}) {
      EXPECT_TRUE(TextRecognizer::recognize(blank, crop).isEmpty());
    }
  }
  EXPECT_TRUE(TextRecognizer::recognize(cv::Mat()).isEmpty());
}

TEST(TextRecognizer, ReadsLinesTopToBottomAsPrintedWithoutCorrection) {
  // Made-up words: a dictionary would pull them towards real ones.
  const QStringList lines{"Xyzzqorf Blarg", "Quimble Snorp", "Thrakkvell Oom"};
  EXPECT_EQ(TextRecognizer::recognize(textImage(lines, Qt::black, Qt::white)), lines);
  // Light type on dark ground reads the same.
  EXPECT_EQ(TextRecognizer::recognize(textImage(lines, QColor(235, 235, 230), QColor(20, 20, 24))), lines);
}

TEST(TextRecognizer, UnsupportedImageKindsFail) {
  const cv::Mat twoChannels(100, 300, CV_8UC2, cv::Scalar::all(0));
  EXPECT_THROW(TextRecognizer::recognize(twoChannels), TextRecognizer::Error);
}

TEST(OcrEngine, EachThreadKeepsOneEngine) {
  OcrEngine* here = &OcrEngine::forCurrentThread();
  EXPECT_EQ(&OcrEngine::forCurrentThread(), here);
  OcrEngine* there = std::async(std::launch::async, [] { return &OcrEngine::forCurrentThread(); }).get();
  EXPECT_NE(there, here);
}

// A read told to stop before a line gives nothing and leaves the engine as it was: the next read
// gives what a read before gave; asked and never told to stop, a read gives the same.
TEST(OcrEngine, AReadStoppedBeforeALineGivesNothingAndTheNextReadsWhole) {
  cv::Mat gray;
  cv::cvtColor(textImage({"Xyzzqorf Blarg", "Quimble Snorp", "Thrakkvell Oom"}, Qt::black, Qt::white), gray,
               cv::COLOR_BGR2GRAY);
  OcrEngine& engine = OcrEngine::forCurrentThread();
  auto texts = [](const std::vector<OcrEngine::Line>& lines) {
    QStringList out;
    for (const OcrEngine::Line& line : lines) out.append(line.text);
    return out;
  };
  const QStringList before = texts(engine.read(gray, ""));
  ASSERT_EQ(before.size(), 3) << before.join(" | ").toStdString();
  int asked = 0;
  EXPECT_TRUE(engine.read(gray, "", true, [&] { return ++asked == 2; }).empty());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(texts(engine.read(gray, "")), before);
  EXPECT_EQ(texts(engine.read(gray, "", true, [] { return false; })), before);
}

// The runtime's calls for a parallel region of sections, as compiled code makes them: the engine's
// line network runs its gates so, and the glue runs them itself while parallel regions are off.
extern "C" {
void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

struct Sections {
  std::vector<std::pair<int, unsigned>> ran;  // (region, section) in the order run
  std::vector<std::thread::id> threads;
};
// A region's body as the compiler outlines it: it takes sections until there are none left.
template <int Region>
void sectionsBody(void* data) {
  auto* seen = static_cast<Sections*>(data);
  for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
    seen->ran.emplace_back(Region, section);
    seen->threads.push_back(std::this_thread::get_id());
    // A region inside a section keeps its own count, and the outer one goes on after it.
    if (Region == 1 && section == 2) GOMP_parallel_sections(sectionsBody<2>, data, 2, 2, 0);
  }
  GOMP_sections_end_nowait();
}

TEST(OcrEngine, ItsParallelSectionsRunEachOnceInOrderOnTheCallingThread) {
  OcrEngine::forCurrentThread();  // switches the runtime's parallel regions off
  for (int round = 0; round < 2; ++round) {
    Sections seen;
    GOMP_parallel_sections(sectionsBody<1>, &seen, 4, 4, 0);
    const std::vector<std::pair<int, unsigned>> expected{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}, {1, 4}};
    EXPECT_EQ(seen.ran, expected);
    for (const std::thread::id& thread : seen.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  }
  // A region of no sections runs its body once, which finds none.
  Sections none;
  GOMP_parallel_sections(sectionsBody<3>, &none, 4, 0, 0);
  EXPECT_TRUE(none.ran.empty());
}

// The engine's gray line images go through memory in the form the glue writes them in, and come
// back unchanged; other images are still written as asked.
TEST(OcrEngine, GrayImagesGoThroughMemoryUnchangedAndOthersAsPNG) {
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{37, 5}, std::pair{64, 3}}) {
    PIX* gray = pixCreate(width, height, 8);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixSetPixel(gray, x, y, static_cast<l_uint32>((x * 37 + y * 101 + 1) % 256));
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMem(&data, &size, gray, IFF_PNG), 0);
    PIX* back = pixReadMem(data, size);
    ASSERT_NE(back, nullptr);
    l_int32 same = 0;
    pixEqual(gray, back, &same);
    EXPECT_TRUE(same) << width << "x" << height;
    lept_free(data);
    pixDestroy(&back);
    pixDestroy(&gray);
  }
  // A binary image is still written as a PNG.
  PIX* binary = pixCreate(20, 10, 1);
  pixSetPixel(binary, 3, 4, 1);
  l_uint8* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMem(&data, &size, binary, IFF_PNG), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "\x89PNG");
  PIX* back = pixReadMem(data, size);
  ASSERT_NE(back, nullptr);
  l_int32 same = 0;
  pixEqual(binary, back, &same);
  EXPECT_TRUE(same);
  lept_free(data);
  pixDestroy(&back);
  pixDestroy(&binary);
}

struct CardCase {
  const char* what;
  std::size_t face;  // index into the sample faces
  cardgen::CardStyle style;
  QString number;  // as the parser reads it off the card
};

class ReadRenderedCard : public testing::TestWithParam<CardCase> {};

// A rendered card as the detector would hand it on: upright, on black outside its corners.
cv::Mat straightenedCard(const cardgen::CardFace& face, const cardgen::CardStyle& style) {
  std::mt19937 rng(3);
  const QImage card = cardgen::renderCard(face, 560, style, rng);
  QImage flat(card.size(), QImage::Format_RGB888);
  flat.fill(Qt::black);
  QPainter(&flat).drawImage(0, 0, card);
  return matFromImage(flat);
}

// The crops the frame processor cuts.
cv::Mat titleCrop(const cv::Mat& card) {
  return card(cv::Rect(0, 0, int(0.82 * card.cols), int(0.15 * card.rows)));
}
cv::Mat cornerCrop(const cv::Mat& card) {
  return card(cv::Rect(0, int(0.80 * card.rows), int(0.42 * card.cols), card.rows - int(0.80 * card.rows)));
}

// The crops the frame processor cuts from a straightened card, read the way it reads them.
TEST_P(ReadRenderedCard, ReadsTheTitleAndTheBottomLines) {
  const CardCase& c = GetParam();
  const cardgen::CardFace face = cardgen::sampleFaces()[c.face];
  const cv::Mat straightened = straightenedCard(face, c.style);
  const cv::Mat title = titleCrop(straightened);
  const cv::Mat corner = cornerCrop(straightened);

  EXPECT_TRUE(TextRecognizer::recognize(title, Crop::Title).contains(face.name)) << c.what;
  const QStringList bottom = TextRecognizer::recognize(corner, Crop::BottomLeft);
  const auto parsed = BottomLeftParser::parseBottomLeft(bottom);
  ASSERT_TRUE(parsed) << c.what << ": " << bottom.join(" | ").toStdString();
  EXPECT_EQ(parsed->collectorNumber, c.number) << c.what << ": " << bottom.join(" | ").toStdString();
  EXPECT_EQ(parsed->setCode, face.setCode.toUpper()) << c.what;
}

// The card of a hard camera scene drawn from `seed`, found, straightened and stood up as the frame
// processor does; nothing where it is not found.
std::optional<cv::Mat> hardSceneCard(unsigned seed, const cardgen::CardFace& face) {
  std::mt19937 rng(seed);
  const cardgen::Scene scene = cardgen::renderScene(
      cardgen::randomSceneSpec(cardgen::Difficulty::Hard, face, cardgen::Placement::InZone, rng), rng);
  const auto outline = CardDetector().detectCard(scene.image);
  if (!outline) return std::nullopt;
  const auto straight = CardDetector::perspectiveCorrect(scene.image, *outline);
  if (!straight) return std::nullopt;
  return CardDetector::standUp(*straight);
}

// The first reading of the corner offers no small letters (worn digits come back as them);
// the second one reads the letter that ends a collector number.
TEST(TextRecognizer, TheCornerReadAgainKeepsTheNumbersSmallLetter) {
  cardgen::CardFace face = cardgen::sampleFaces()[0];
  face.collectorNumber = "157c";
  const cv::Mat corner = cornerCrop(straightenedCard(face, cardgen::CardStyle{}));

  const QStringList first = TextRecognizer::recognize(corner, Crop::BottomLeft);
  EXPECT_EQ(first.join(' '), first.join(' ').toUpper());
  const QStringList again = TextRecognizer::recognizeCornerAgain(corner);
  const auto parsed = BottomLeftParser::parseBottomLeft(again);
  ASSERT_TRUE(parsed) << again.join(" | ").toStdString();
  EXPECT_EQ(parsed->collectorNumber, "0157c");
  EXPECT_EQ(parsed->setCode, face.setCode.toUpper());
}

// The corner's first reading, which decides most cards, ends the second line after the language
// where the bullet before it was found: the artist's name after it costs the engine about as
// much again and says nothing of the printing. The readings after it read the whole line, and a
// foil's star, which is no bullet, leaves nothing to say where the language ends.
TEST(TextRecognizer, TheFirstCornerReadingEndsTheSecondLineAfterItsLanguage) {
  cardgen::CardFace face = cardgen::sampleFaces()[0];
  face.artist = QStringLiteral("Mira Valtonen");
  const auto artistRead = [](const QStringList& lines) {
    return lines.join(' ').contains(QRegularExpression(QStringLiteral("M.RA|VAL")));
  };
  const cv::Mat corner = cornerCrop(straightenedCard(face, cardgen::CardStyle{}));
  const QStringList first = TextRecognizer::readCornerOnce(corner, 0);
  ASSERT_EQ(first.size(), 2) << first.join(" | ").toStdString();
  EXPECT_TRUE(first[1].endsWith(QStringLiteral("• EN"))) << first[1].toStdString();
  EXPECT_FALSE(artistRead(first)) << first.join(" | ").toStdString();
  const auto parsed = BottomLeftParser::parseBottomLeft(first);
  ASSERT_TRUE(parsed) << first.join(" | ").toStdString();
  EXPECT_EQ(parsed->setCode, face.setCode.toUpper());
  const QStringList asTheyAre = TextRecognizer::readCornerOnce(corner, 3);
  EXPECT_TRUE(artistRead(asTheyAre)) << asTheyAre.join(" | ").toStdString();

  cardgen::CardStyle foil;
  foil.foil = true;
  const QStringList starred = TextRecognizer::readCornerOnce(cornerCrop(straightenedCard(face, foil)), 0);
  EXPECT_TRUE(artistRead(starred)) << starred.join(" | ").toStdString();
}

// Each way of reading a corner gives what it gives on its own, whatever the order the ways are
// asked for and however many are asked at once; ways that share a prepared image keep their
// own characters (only the fourth to sixth offer small letters).
TEST(TextRecognizer, CornerReadingsGiveEachWaysOwnReading) {
  cardgen::CardFace face = cardgen::sampleFaces()[0];
  face.collectorNumber = "157c";
  const cv::Mat corner = cornerCrop(straightenedCard(face, cardgen::CardStyle{}));
  TextRecognizer::CornerReadings readings(corner);
  std::vector<std::future<QStringList>> asked;
  for (int attempt : {4, 1, 9, 7, 0, 10, 8, 11, 3, 6, 5, 2})
    asked.push_back(std::async(std::launch::async, [&readings, attempt] { return readings.read(attempt); }));
  int i = 0;
  for (int attempt : {4, 1, 9, 7, 0, 10, 8, 11, 3, 6, 5, 2}) {
    EXPECT_EQ(asked[static_cast<std::size_t>(i++)].get(), TextRecognizer::readCornerOnce(corner, attempt))
        << "attempt " << attempt;
  }
  for (int attempt : {0, 6, 7, 8, 9, 10, 11})
    EXPECT_EQ(readings.read(attempt).join(' '), readings.read(attempt).join(' ').toUpper()) << attempt;
  EXPECT_TRUE(readings.read(3).join(' ').contains(QStringLiteral("157c")));
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(readings.read(3, &cancelled).isEmpty());
}

// Soft corners whose type has run together past what sharpening gives back; only with the blur
// deconvolved out are their number and set code both read, each in its own ways alone: a small
// card, its type about five pixels high, under a soft webcam's blur, and hard camera scenes (blur,
// noise, JPEG) softer still, whose type needs a wider blur taken out, or is read only taken larger.
TEST(TextRecognizer, ReadsBlurredSmallCornersOnceDeconvolved) {
  const std::vector<cardgen::CardFace> faces = cardgen::sampleFaces();
  struct Case {
    std::string what;
    cardgen::CardFace face;
    cv::Mat corner;
    std::vector<int> reading;  // the attempts that read it
  };
  std::vector<Case> cases;
  {
    cv::Mat card;
    cv::resize(straightenedCard(faces[0], cardgen::CardStyle{}), card, cv::Size(), 0.6, 0.6, cv::INTER_AREA);
    cv::GaussianBlur(card, card, cv::Size(), 0.8);
    cases.push_back({"small card, soft webcam", faces[0], cornerCrop(card), {9}});
  }
  for (const auto& [seed, reading] : std::vector<std::pair<unsigned, std::vector<int>>>{{48, {10, 11}}, {513, {11}}}) {
    const cardgen::CardFace& face = faces[seed % faces.size()];
    const std::optional<cv::Mat> card = hardSceneCard(seed, face);
    ASSERT_TRUE(card) << seed;
    cases.push_back({"hard camera scene " + std::to_string(seed), face, FrameProcessor::bottomLeftCrop(*card), reading});
  }
  for (const Case& c : cases) {
    auto readRight = [&](int attempt) {
      const auto parsed = BottomLeftParser::parseBottomLeft(TextRecognizer::readCornerOnce(c.corner, attempt));
      const auto digits = [](QString n) { return n.remove(QRegularExpression(QStringLiteral("^0+"))); };
      return parsed && parsed->setCode == c.face.setCode.toUpper() &&
             digits(parsed->collectorNumber) == digits(c.face.collectorNumber);
    };
    for (int attempt = 0; attempt < TextRecognizer::kCornerAttempts; ++attempt) {
      const bool reads = std::find(c.reading.begin(), c.reading.end(), attempt) != c.reading.end();
      if (!reads) EXPECT_FALSE(readRight(attempt)) << c.what << ", attempt " << attempt;
    }
    for (const int attempt : c.reading) EXPECT_TRUE(readRight(attempt)) << c.what << ", attempt " << attempt;
  }
}

// A photo as the camera shows it: scaled smoothly into the middle of a 1280 × 720 frame, the
// frame's rest continuing its edges.
cv::Mat cameraFrame(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  const QImage photo = reader.read().convertToFormat(QImage::Format_RGB888);
  const double scale = 0.96 * std::min(0.76 * 1280 / photo.width(), 0.80 * 720 / photo.height());
  return inCameraFrame(photo, scale);
}

// Cards held to a camera: the corner's type is 4 to 7 pixels high in the straightened card, under
// a text box of twice that size. The card's outline is given, so only the reading is tested.
TEST(TextRecognizer, ReadsTheSmallCornerLinesOfPhotographedCards) {
  const struct {
    const char* photo;
    CardOutline outline;  // corners as the detector finds them, origin at the lower left
    const char* number;
    int attempt = 0;
  } cases[] = {
      // Sharpened and taken a little smaller. The first reading, its second line ended after the
      // language, reads "31 R" here: the engine's measure of the short first line's type goes
      // with the marks of the whole block.
      {"cody_20251101_161006.jpg",
       {{}, 1, {0.3565, 0.8555}, {0.6315, 0.8574}, {0.3494, 0.1571}, {0.6351, 0.1583}},
       "311 R",
       6},
      // Read as they are: sharpened, this one's first digit falls apart.
      {"cody_rn_image_picker_lib_temp_b4bfca23-4b81-4ae6-b436-37dc8abe0aac.jpg",
       {{}, 1, {0.3721, 0.8282}, {0.6329, 0.8339}, {0.3652, 0.1764}, {0.6377, 0.1707}},
       "0011",
       8},
      // A small card, enlarged: its type is too soft to read until sharpened.
      {"fesco_tests_5.jpg",
       {{}, 1, {0.4302, 0.7656}, {0.5717, 0.7678}, {0.4343, 0.4048}, {0.5828, 0.4153}},
       "244/"},
  };
  for (const auto& c : cases) {
    QM_REQUIRE_FIXTURE(path, std::string("photos/") + c.photo);
    const auto card = CardDetector::perspectiveCorrect(cameraFrame(path), c.outline);
    ASSERT_TRUE(card) << c.photo;
    const QString read = TextRecognizer::readCornerOnce(cornerCrop(*card), c.attempt).join(" | ");
    EXPECT_TRUE(read.contains(QLatin1String(c.number))) << c.photo << ": " << read.toStdString();
  }
}

// The title band of an old frame: a small cream name with a dark drop shadow on a mottled,
// saturated frame colour, the frame's lighter inner edge below it.
cv::Mat oldFrameTitle(const QString& name, QColor frame) {
  QImage band(460, 118, QImage::Format_RGB888);
  band.fill(frame);
  QPainter p(&band);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, 459), y(0, 117), r(2, 9), shade(-15, 15);
  for (int i = 0; i < 400; ++i) {
    const int d = shade(rng);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(std::clamp(frame.red() + d, 0, 255), std::clamp(frame.green() + d, 0, 255),
                      std::clamp(frame.blue() + d, 0, 255)));
    // One draw per statement, last argument first: compilers order a call's arguments differently.
    const int ry = r(rng), rx = r(rng), cy = y(rng), cx = x(rng);
    p.drawEllipse(QPoint(cx, cy), rx, ry);
  }
  p.fillRect(QRect(24, 62, 436, 3), frame.lighter(150));
  QFont font(QStringLiteral("Noto Serif"));
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(QColor(20, 15, 10));
  p.drawText(QPointF(32, 50), name);
  p.setPen(QColor(240, 232, 210));
  p.drawText(QPointF(30, 48), name);
  p.end();
  return matFromImage(band);
}

TEST(TextRecognizer, ReadsTheLightShadowedNameOfAnOldFrame) {
  const struct {
    const char* name;
    QColor frame;
  } cases[] = {{"Dragon Whelp", QColor(190, 60, 50)}, {"Instill Energy", QColor(70, 150, 80)}};
  for (const auto& c : cases) {
    const QStringList lines = TextRecognizer::recognize(oldFrameTitle(c.name, c.frame), Crop::Title);
    EXPECT_TRUE(lines.contains(c.name)) << c.name << ": " << lines.join(" | ").toStdString();
  }
}

// The blurred modern names of hard camera scenes, which the first reading misspells past any
// tolerance ("Lightning, Rett", "Kawa 's Gaike"): read again keeping the engine's other choices,
// a line names the card.
TEST(TextRecognizer, ABlurredModernNameIsFoundAmongItsFirstReadingsOtherChoices) {
  const std::vector<cardgen::CardFace> faces = cardgen::sampleFaces();
  QStringList names;
  for (const cardgen::CardFace& face : faces) names.append(face.name);
  const NameMatcher matcher(names);
  for (const unsigned seed : {32u, 182u, 362u}) {
    const cardgen::CardFace& face = faces[seed % faces.size()];
    const std::optional<cv::Mat> card = hardSceneCard(seed, face);
    ASSERT_TRUE(card) << seed;
    const cv::Mat title = FrameProcessor::titleCrop(*card);

    const QStringList first = TextRecognizer::recognize(title, Crop::Title);
    for (const QString& line : first) EXPECT_FALSE(matcher.match(line)) << seed << ": " << line.toStdString();
    QStringList named;
    for (const OcrEngine::Line& line : TextRecognizer::recognizeTitleAlternatives(title)) {
      if (const auto name = matcher.matchMoments(line.text, line.moments)) named.append(*name);
    }
    EXPECT_FALSE(named.isEmpty()) << seed << ": " << first.join(" | ").toStdString();
    for (const QString& name : named) EXPECT_EQ(name, face.name) << seed;
  }
}

// A title band in a modern frame's light bar, the name drawn from the left at `x`.
cv::Mat titleBar(const QString& name, int x) {
  QImage band(460, 110, QImage::Format_RGB888);
  band.fill(QColor(30, 28, 26));
  QPainter p(&band);
  p.fillRect(QRect(12, 30, 448, 52), QColor(222, 214, 198));
  QFont font(QStringLiteral("Noto Serif"));
  font.setPixelSize(24);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(15, 12, 10));
  p.drawText(QPointF(x, 64), name);
  p.end();
  return matFromImage(band);
}

TEST(TextRecognizer, ATitleRunningOutOfTheCropIsMarkedAsCutShort) {
  const QStringList cut = TextRecognizer::recognize(titleBar(QStringLiteral("Overlord of the Hauntwoods"), 150),
                                                    Crop::Title);
  ASSERT_FALSE(cut.isEmpty());
  EXPECT_TRUE(cut.front().endsWith(QChar(0x2026))) << cut.join(" | ").toStdString();
  EXPECT_TRUE(cut.front().startsWith(QStringLiteral("Overlord of"))) << cut.join(" | ").toStdString();

  const QStringList whole = TextRecognizer::recognize(titleBar(QStringLiteral("Lightning Bolt"), 30), Crop::Title);
  EXPECT_EQ(whole, QStringList{QStringLiteral("Lightning Bolt")});
}

// The title crop of a rendered medium scene's card, straightened from the card's own corners as
// a found outline would be, and the name on it.
std::pair<cv::Mat, QString> mediumSceneTitle(unsigned seed) {
  const std::vector<cardgen::CardFace> faces = cardgen::sampleFaces();
  std::mt19937 rng(seed);
  const cardgen::CardFace& face = faces[seed % faces.size()];
  const cardgen::SceneSpec sceneSpec =
      cardgen::randomSceneSpec(cardgen::Difficulty::Medium, face, cardgen::Placement::InZone, rng);
  const cardgen::Scene scene = cardgen::renderScene(sceneSpec, rng);
  const cv::Size size(488, 680);
  std::vector<cv::Point2f> from, to{{0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)},
                                    {0, float(size.height)}};
  for (const cv::Point2d& p : scene.corners) from.emplace_back(float(p.x), float(p.y));
  cv::Mat card;
  cv::warpPerspective(scene.image, card, cv::getPerspectiveTransform(from, to), size);
  return {FrameProcessor::titleCrop(card), face.name};
}

TEST(TextRecognizer, TakesTheNameTwoReadingsOfATitleGiveAlike) {
  // Rendered scenes whose name no reading reads surely enough to stand on its own, and the
  // surest reading is stray marks: two readings give the name alike.
  for (const unsigned seed : {361u, 745u}) {
    const auto [title, name] = mediumSceneTitle(seed);
    const QStringList lines = TextRecognizer::recognize(title, Crop::Title);
    EXPECT_TRUE(lines.contains(name)) << seed << ": " << lines.join(" | ").toStdString();
  }
}

TEST(TextRecognizer, ReadsANameWhoseDescendersReachTheBarsEdge) {
  // Rendered scenes whose name's descenders ("g", "y") reach the edge under the title bar, close
  // below the letters: the edge is no part of the letters that reach it.
  for (const unsigned seed : {455u, 482u, 530u}) {
    const auto [title, name] = mediumSceneTitle(seed);
    const QStringList lines = TextRecognizer::recognize(title, Crop::Title);
    EXPECT_TRUE(lines.contains(name)) << seed << ": " << lines.join(" | ").toStdString();
  }
}

// The title crop of a photographed card scaled into a 1280 × 720 camera frame, inside the hot
// zone, as the camera shows a card held up to it: its name then stands a few pixels high.
std::optional<cv::Mat> photographedTitle(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  const QImage photo = reader.read();
  if (photo.isNull()) return std::nullopt;
  const QRectF zone = FrameProcessor::hotZone;
  const double scale = 0.96 * std::min(zone.width() * 1280 / photo.width(), zone.height() * 720 / photo.height());
  const cv::Mat frame = inCameraFrame(photo, scale);
  const auto outline = CardDetector().detectCard(frame);
  if (!outline) return std::nullopt;
  const auto straight = CardDetector::perspectiveCorrect(frame, *outline);
  if (!straight) return std::nullopt;
  return FrameProcessor::titleCrop(CardDetector::standUp(*straight));
}

TEST(TextRecognizer, ReadsTheSmallNamesOfPhotographedCards) {
  // A name running out of the crop, a name whose bar's end clings to its first letter, a faint
  // name beside strong frame edges, and names a few pixels high on cards under 200 pixels wide in
  // the frame; each among names like it.
  const NameMatcher names({"Asmoranomardicadaistinaculdacar", "Mind Rake", "Mind Raker", "Mind Stone",
                           "Overlord of the Hauntwoods", "Overlord of the Floodpits", "Hauntwoods Shrieker",
                           "Myr Scrapling", "Myr Sire", "Myr Servitor", "Forcefield", "Force Spike", "Forcemage"});
  const struct {
    const char* photo;
    const char* name;
  } cases[] = {{"fesco_tests_1.jpg", "Asmoranomardicadaistinaculdacar"},
               {"ercv_mind.jpg", "Mind Rake"},
               {"ndp_IMG_5982.jpg", "Overlord of the Hauntwoods"},
               {"fesco_files_2.jpg", "Myr Scrapling"},
               {"fesco_files_8.jpg", "Myr Sire"},
               {"esbj_scan_141_9c8a989b-f3f3-4f88-b8e2-e04db0737255.jpg", "Forcefield"}};
  for (const auto& c : cases) {
    QM_REQUIRE_FIXTURE(path, std::string("photos/") + c.photo);
    const auto title = photographedTitle(path);
    ASSERT_TRUE(title) << c.photo;
    const QStringList lines = TextRecognizer::recognize(*title, Crop::Title);
    std::optional<QString> found;
    for (const QString& line : lines) found = found ? found : names.match(line);
    EXPECT_EQ(found, QString::fromUtf8(c.name)) << c.photo << ": " << lines.join(" | ").toStdString();
  }
}

cardgen::CardStyle style(cardgen::BorderStyle border, cardgen::NumberStyle number, bool bold,
                         bool whiteTitle) {
  cardgen::CardStyle s;
  s.border = border;
  s.number = number;
  s.boldBottomText = bold;
  s.whiteTitle = whiteTitle;
  return s;
}

using cardgen::BorderStyle;
using cardgen::NumberStyle;

INSTANTIATE_TEST_SUITE_P(
    Cards, ReadRenderedCard,
    testing::Values(
        CardCase{"black border", 0, style(BorderStyle::Black, NumberStyle::Padded, false, false), "0168"},
        CardCase{"bold bottom type", 2, style(BorderStyle::Black, NumberStyle::Padded, true, false), "0149"},
        CardCase{"number with the set's total", 5,
                 style(BorderStyle::Black, NumberStyle::WithTotal, false, false), "158"},
        CardCase{"white border, dark bottom type", 3,
                 style(BorderStyle::White, NumberStyle::Padded, false, false), "0033"},
        CardCase{"light name on a dark bar", 1, style(BorderStyle::Black, NumberStyle::Padded, false, true),
                 "0267"},
        CardCase{"borderless", 10, style(BorderStyle::Borderless, NumberStyle::Padded, true, false),
                 "0139"}));

}  // namespace
}  // namespace qm
