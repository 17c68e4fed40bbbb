#include "recognition/CardDetector.h"
#include "CameraFrame.h"
#include "cardgen/SceneRenderer.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

namespace qm {
namespace {

using cardgen::Background;
using cardgen::BorderStyle;

// Corner points of an outline in frame pixels (origin top-left), in the scene's order.
std::array<cv::Point2d, 4> pixelCorners(const CardOutline& o, cv::Size frame) {
  auto px = [&](const QPointF& p) { return cv::Point2d(p.x() * frame.width, (1 - p.y()) * frame.height); };
  return {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)};
}

double worstCornerError(const CardOutline& o, const cardgen::Scene& scene) {
  const auto found = pixelCorners(o, scene.image.size());
  double worst = 0;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, cv::norm(found[i] - scene.corners[i]));
  return worst;
}

struct SceneCase {
  const char* what;
  double rotation;
  double tiltX;
  double tiltY;
  Background background;
  BorderStyle border;
  bool finger;
  double glare;
  double cardHeight = 540;
  double centreY = 360;
  int face = 3;  // of the sample faces
};

class DetectInScene : public testing::TestWithParam<SceneCase> {};

TEST_P(DetectInScene, FindsTheCardsCornersAndStraightensIt) {
  const SceneCase& c = GetParam();
  cardgen::SceneSpec sceneSpec;
  sceneSpec.card = cardgen::sampleFaces()[static_cast<std::size_t>(c.face)];
  sceneSpec.cardHeight = c.cardHeight;
  sceneSpec.centre.y = c.centreY;
  sceneSpec.rotationDeg = c.rotation;
  sceneSpec.tiltXDeg = c.tiltX;
  sceneSpec.tiltYDeg = c.tiltY;
  sceneSpec.background = c.background;
  sceneSpec.style.border = c.border;
  sceneSpec.finger = c.finger;
  sceneSpec.glare = c.glare;
  sceneSpec.blurSigma = 0.6;
  sceneSpec.noiseSigma = 2;
  sceneSpec.jpegQuality = 85;
  std::mt19937 rng(11);
  const cardgen::Scene scene = cardgen::renderScene(sceneSpec, rng);

  const auto outline = CardDetector().detectCard(scene.image);
  ASSERT_TRUE(outline) << c.what;
  EXPECT_LT(worstCornerError(*outline, scene), 4.0) << c.what;
  EXPECT_GE(outline->confidence, 0.45f) << c.what;
  EXPECT_LE(outline->confidence, 1.0f) << c.what;

  // Straightened from the corners, the card stands upright: its text box, light in every
  // style, is where the layout puts it.
  const auto card = CardDetector::perspectiveCorrect(scene.image, *outline);
  ASSERT_TRUE(card) << c.what;
  const cv::Rect textBox(int(0.2 * card->cols), int(0.68 * card->rows), int(0.6 * card->cols),
                         int(0.1 * card->rows));
  EXPECT_GT(cv::mean((*card)(textBox))[1], 170) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DetectInScene,
    testing::Values(
        SceneCase{"upright on a plain table", 0, 0, 0, Background::Plain, BorderStyle::Black, false, 0},
        SceneCase{"turned on wood", 14, 0, 0, Background::Wood, BorderStyle::Black, false, 0},
        SceneCase{"tilted on a mat", -6, 15, -12, Background::Cloth, BorderStyle::Black, false, 0},
        SceneCase{"among clutter", 8, -10, 8, Background::Clutter, BorderStyle::Black, false, 0},
        SceneCase{"white border", -10, 6, 0, Background::Wood, BorderStyle::White, false, 0},
        SceneCase{"borderless", 5, 0, 8, Background::Plain, BorderStyle::Borderless, false, 0},
        SceneCase{"finger over a corner", 6, 0, 0, Background::Plain, BorderStyle::Black, true, 0},
        SceneCase{"glare", -4, 8, 0, Background::Cloth, BorderStyle::Black, false, 0.5},
        // The black border barely parts from the table: the outline must still take it in,
        // the bottom one with the collector number too, not stop at the frame inside.
        SceneCase{"black border on a dark table", 0, 0, 0, Background::Dark, BorderStyle::Black, false, 0},
        SceneCase{"black border on a dark table, turned", 12, -8, 6, Background::Dark, BorderStyle::Black, false,
                  0},
        SceneCase{"black border on a dark table, finger", -7, 10, 0, Background::Dark, BorderStyle::Black, true,
                  0},
        // The finger's corner cuts both its sides short at the frame inside the border.
        SceneCase{"finger over a corner, among clutter", -7, 0, 0, Background::Clutter, BorderStyle::Black, true,
                  0},
        // The card's foot a few pixels above the frame's: its bottom edge is still found
        // below the collector number, searched for only as far as the frame goes.
        SceneCase{"foot near the frame's edge, on wood", 3, 0, 0, Background::Wood, BorderStyle::Black, false, 0,
                  640, 390, 0},
        SceneCase{"foot near the frame's edge, among clutter", 3, 0, 0, Background::Clutter, BorderStyle::Black,
                  false, 0, 640, 390, 0}));

// A plain frame with filled, outlined rectangles (pixel corners, clockwise from top-left).
cv::Mat frameWith(const std::vector<std::array<cv::Point, 4>>& quads, cv::Scalar fill = {40, 40, 200}) {
  cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(205, 210, 200));
  for (const auto& q : quads) {
    cv::fillConvexPoly(frame, q.data(), 4, fill, cv::LINE_AA);
    cv::polylines(frame, std::vector<cv::Point>(q.begin(), q.end()), true, cv::Scalar(20, 20, 20), 3,
                  cv::LINE_AA);
  }
  return frame;
}

std::array<cv::Point, 4> rect(int x, int y, int w, int h) {
  return {cv::Point(x, y), cv::Point(x + w, y), cv::Point(x + w, y + h), cv::Point(x, y + h)};
}

TEST(CardDetector, FindsNothingThatIsNoCard) {
  struct Case {
    const char* what;
    cv::Mat frame;
  };
  cardgen::SceneSpec clutter;
  clutter.background = Background::Clutter;
  std::mt19937 rng(5);
  const Case cases[] = {
      {"a frame without a card", cardgen::renderScene(clutter, rng).image},
      {"a square (aspect 1.0)", frameWith({rect(400, 150, 400, 400)})},
      {"a long box (aspect 0.4)", frameWith({rect(300, 250, 500, 200)})},
      {"a card shape below a tenth of the frame's height", frameWith({rect(600, 300, 45, 63)})},
      {"a blank frame", cv::Mat(720, 1280, CV_8UC3, cv::Scalar(128, 128, 128))},
      {"an empty image", cv::Mat()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CardDetector().detectCard(c.frame)) << c.what;
  }
}

TEST(CardDetector, LeavesTheFrameAsItWas) {
  // The frame is straightened and read after the search: a small one, searched at its own size,
  // must not come back blurred.
  const cv::Mat card = frameWith({rect(100, 40, 220, 308)});
  cv::Mat small, gray, bgra;
  cv::resize(card, small, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
  cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);
  cv::cvtColor(small, bgra, cv::COLOR_BGR2BGRA);
  for (const cv::Mat& frame : {card, small, gray, bgra}) {
    const cv::Mat before = frame.clone();
    EXPECT_TRUE(CardDetector().detectCard(frame)) << frame.cols << "x" << frame.rows << "x" << frame.channels();
    EXPECT_EQ(cv::norm(frame, before, cv::NORM_INF), 0) << frame.cols << "x" << frame.rows << "x" << frame.channels();
  }
}

TEST(CardDetector, ReportsNormalisedPointsFromTheLowerLeftCorner) {
  // A card in the upper-left quarter of the frame.
  const cv::Mat frame = frameWith({rect(100, 40, 220, 308)});
  const auto o = CardDetector().detectCard(frame);
  ASSERT_TRUE(o);
  // The outline is drawn 3 px wide around the filled rectangle.
  EXPECT_NEAR(o->boundingBox.x(), 100.0 / 1280, 0.003);
  EXPECT_NEAR(o->boundingBox.y(), 1 - 348.0 / 720, 0.006);
  EXPECT_NEAR(o->boundingBox.width(), 220.0 / 1280, 0.004);
  EXPECT_NEAR(o->boundingBox.height(), 308.0 / 720, 0.009);
  EXPECT_GT(o->topLeft.y(), o->bottomLeft.y());
  EXPECT_LT(o->topLeft.x(), o->topRight.x());
}

TEST(CardDetector, TheLargestBoxWinsOverABetterOutline) {
  // The large card's left side fades into the table for much of its length, so its outline
  // is less certain than the small card's.
  cv::Mat frame = frameWith({rect(120, 80, 360, 504), rect(760, 200, 200, 280)});
  cv::rectangle(frame, cv::Rect(105, 200, 30, 200), cv::Scalar(40, 40, 200), cv::FILLED);
  const CardDetector detector;
  const std::vector<CardOutline> all = detector.detectRectangles(frame);
  auto area = [](const CardOutline& o) { return o.boundingBox.width() * o.boundingBox.height(); };
  const auto largest = std::max_element(
      all.begin(), all.end(), [&](const CardOutline& a, const CardOutline& b) { return area(a) < area(b); });
  ASSERT_NE(largest, all.end());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                          [&](const CardOutline& o) { return o.confidence > largest->confidence; }));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const CardOutline& a, const CardOutline& b) {
    return a.confidence > b.confidence;
  }));

  const auto best = detector.detectCard(frame);
  ASSERT_TRUE(best);
  EXPECT_GT(best->boundingBox.width(), 330.0 / 1280);  // the large card, not the 200 px one
}

// Renders scenes without a sleeve, so the card's corners are the truth, and expects the card's
// outline in each.
void expectTheCardsOutline(std::initializer_list<unsigned> seeds,
                           cardgen::Difficulty difficulty = cardgen::Difficulty::Medium) {
  const std::vector<cardgen::CardFace> faces = cardgen::sampleFaces();
  for (const unsigned seed : seeds) {
    std::mt19937 rng(seed);
    const cardgen::SceneSpec sceneSpec =
        cardgen::randomSceneSpec(difficulty, faces[seed % faces.size()], cardgen::Placement::InZone, rng);
    ASSERT_FALSE(sceneSpec.sleeve.on) << seed;
    const cardgen::Scene scene = cardgen::renderScene(sceneSpec, rng);
    const auto outline = CardDetector().detectCard(scene.image);
    ASSERT_TRUE(outline) << seed;
    EXPECT_LT(worstCornerError(*outline, scene), 4.0) << seed;
  }
}

TEST(CardDetector, PrefersTheCardsOutlineToALargerOneRunningOffItOntoTheTable) {
  // The card's edge joins a stripe of the table, a shadow or a shape beside it: an outline
  // through them that shares the card's other sides is larger than the card's own but fits worse.
  expectTheCardsOutline({8u, 195u, 219u, 238u, 259u});
}

TEST(CardDetector, FindsTheCardsEdgeBeyondASideThatStoppedInsideIt) {
  // A finger and a shape over one side of the card leave that side no clear step along its
  // fitted line; the card's edge beyond it is still found.
  expectTheCardsOutline({322u});
}

TEST(CardDetector, FindsTheCardsEdgeAroundAFirmOutlineOnItsFace) {
  // The card's edge runs into the wood grain wherever its edge maps close gaps, while its art
  // box stands out firmly: the card's own edge around the art box is still found.
  expectTheCardsOutline({117u}, cardgen::Difficulty::Hard);
}

TEST(CardDetector, FindsTheCardsEdgesBesideItsArtBoxWhenNoContourHoldsTheCard) {
  // The wood grain (and a finger over a corner, in the last scene) join the card's edges to other
  // edges in every edge map, so no contour holds the card alone, while its art box stands out
  // firmly. The outline found covers most of the card (its bottom may stop above the card's last
  // lines of type), not just the art box, which covers under half of it.
  const std::vector<cardgen::CardFace> faces = cardgen::sampleFaces();
  for (const unsigned seed : {434u, 463u, 560u}) {
    std::mt19937 rng(seed);
    const cardgen::SceneSpec sceneSpec = cardgen::randomSceneSpec(
        cardgen::Difficulty::Hard, faces[seed % faces.size()], cardgen::Placement::InZone, rng);
    const cardgen::Scene scene = cardgen::renderScene(sceneSpec, rng);
    const auto outline = CardDetector().detectCard(scene.image);
    ASSERT_TRUE(outline) << seed;
    const auto found = pixelCorners(*outline, scene.image.size());
    const std::vector<cv::Point2f> card(scene.corners.begin(), scene.corners.end());
    const std::vector<cv::Point2f> quad(found.begin(), found.end());
    std::vector<cv::Point2f> shared;
    const double overlap = cv::intersectConvexConvex(card, quad, shared, true);
    EXPECT_GT(overlap / cv::contourArea(card), 0.7) << seed;
    EXPECT_LT(cv::contourArea(quad), 1.1 * cv::contourArea(card)) << seed;
  }
}

TEST(CardDetector, TakesOneOfTwoCardsLyingSideBySideNotBoth) {
  // Four cards in two rows, scaled into a camera frame; the two of a row lie close enough for
  // their edges to join into one card-shaped outline around both.
  QM_REQUIRE_FIXTURE(path, "photos/esbj_scan_140_0fba90c2-ad17-42c8-b1f4-e3c53a6b5bac.jpg");
  const cv::Mat photo = cv::imread(path);
  ASSERT_FALSE(photo.empty());
  const double scale = 0.96 * std::min(0.76 * 1280 / photo.cols, 0.8 * 720 / photo.rows);
  cv::Mat scaled;
  cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
  const cv::Mat frame = inCameraFrame(scaled);

  const auto o = CardDetector().detectCard(frame);
  ASSERT_TRUE(o);
  const auto card = CardDetector::perspectiveCorrect(frame, *o);
  ASSERT_TRUE(card);
  EXPECT_NEAR(double(card->cols) / card->rows, cardgen::kCardAspect, 0.05);
  // One card is about a tenth of the frame wide, two side by side well over a fifth.
  EXPECT_LT(o->boundingBox.width(), 0.15);
}

TEST(CardDetector, ReportsAtMostTheMaximumNumberOfOutlines) {
  std::vector<std::array<cv::Point, 4>> cards;
  for (int i = 0; i < 8; ++i) cards.push_back(rect(60 + (i % 4) * 300, 60 + (i / 4) * 330, 180, 252));
  const cv::Mat frame = frameWith(cards);
  EXPECT_EQ(CardDetector().detectRectangles(frame).size(), 6u);
  CardDetectorSettings three;
  three.maximumObservations = 3;
  EXPECT_EQ(CardDetector(three).detectRectangles(frame).size(), 3u);
}

TEST(PerspectiveCorrect, MapsTheFourCornersNotTheBoundingBox) {
  // A tilted quadrilateral split into four coloured quarters.
  const std::array<cv::Point2f, 4> corners{cv::Point2f(420, 120), cv::Point2f(760, 160),
                                           cv::Point2f(720, 600), cv::Point2f(380, 560)};
  cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(255, 255, 255));
  const cv::Point2f centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
  const cv::Scalar colours[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f a = corners[i];
    const cv::Point2f ab = (corners[i] + corners[(i + 1) % 4]) * 0.5f;
    const cv::Point2f da = (corners[(i + 3) % 4] + corners[i]) * 0.5f;
    const std::array<cv::Point, 4> quarter{cv::Point(a), cv::Point(ab), cv::Point(centre), cv::Point(da)};
    cv::fillConvexPoly(frame, quarter.data(), 4, colours[i]);
  }
  CardOutline outline;
  auto norm = [&](const cv::Point2f& p) { return QPointF(p.x / 1280.0, 1 - p.y / 720.0); };
  outline.topLeft = norm(corners[0]);
  outline.topRight = norm(corners[1]);
  outline.bottomRight = norm(corners[2]);
  outline.bottomLeft = norm(corners[3]);
  outline.boundingBox = QRectF(0, 0, 1, 1);  // deliberately useless

  const auto card = CardDetector::perspectiveCorrect(frame, outline);
  ASSERT_TRUE(card);
  const double top = cv::norm(corners[1] - corners[0]);
  const double bottom = cv::norm(corners[2] - corners[3]);
  const double left = cv::norm(corners[3] - corners[0]);
  const double right = cv::norm(corners[2] - corners[1]);
  EXPECT_EQ(card->cols, static_cast<int>(std::lround(std::max(top, bottom))));
  EXPECT_EQ(card->rows, static_cast<int>(std::lround(std::max(left, right))));
  const cv::Point inset(10, 10);
  const cv::Point at[4] = {inset, cv::Point(card->cols - 1 - inset.x, inset.y),
                           cv::Point(card->cols - 1 - inset.x, card->rows - 1 - inset.y),
                           cv::Point(inset.x, card->rows - 1 - inset.y)};
  for (int i = 0; i < 4; ++i) {
    const cv::Vec3b px = card->at<cv::Vec3b>(at[i]);
    EXPECT_EQ(cv::Scalar(px[0], px[1], px[2]), colours[i]) << "corner " << i;
  }
}

// A part of a straightened card, turned any number of quarters, is straightened from the frame
// on its own with the very pixels it has in the whole card turned and cut; also for a small
// card, enlarged smoothly.
TEST(StraightenedCard, APartIsThatPartOfTheWholeCardTurned) {
  for (const int height : {540, 260}) {
    SCOPED_TRACE(height);
    cardgen::SceneSpec sceneSpec;
    sceneSpec.card = cardgen::sampleFaces()[3];
    sceneSpec.cardHeight = height;
    sceneSpec.rotationDeg = 8;
    sceneSpec.tiltXDeg = 10;
    std::mt19937 rng(5);
    const cardgen::Scene scene = cardgen::renderScene(sceneSpec, rng);
    const cv::Size frame = scene.image.size();
    auto norm = [&](const cv::Point2d& p) { return QPointF(p.x / frame.width, 1 - p.y / frame.height); };
    CardOutline outline;
    outline.topLeft = norm(scene.corners[0]);
    outline.topRight = norm(scene.corners[1]);
    outline.bottomRight = norm(scene.corners[2]);
    outline.bottomLeft = norm(scene.corners[3]);

    const auto card = StraightenedCard::of(scene.image, outline);
    ASSERT_TRUE(card);
    const cv::Mat whole = card->whole();
    ASSERT_EQ(cv::norm(whole, *CardDetector::perspectiveCorrect(scene.image, outline), cv::NORM_INF), 0);
    for (int quarters = 0; quarters < 4; ++quarters) {
      cv::Mat turned = whole.clone();
      for (int q = 0; q < quarters; ++q) cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
      ASSERT_EQ(card->size(quarters), turned.size()) << quarters;
      const cv::Size s = turned.size();
      for (const cv::Rect& area : {cv::Rect(cv::Point(), s), cv::Rect(0, 0, s.width * 4 / 5, s.height / 7),
                                   cv::Rect(3, s.height * 4 / 5, s.width / 2, s.height - s.height * 4 / 5)})
        EXPECT_EQ(cv::norm(card->part(area, quarters), turned(area), cv::NORM_INF), 0) << quarters << " " << area;
    }
  }
}

TEST(StandUp, TurnsACardLyingOnItsSideSoItsTextBoxIsBelow) {
  // A card face: dark border, darker art above, a light text box below.
  cv::Mat face(350, 250, CV_8UC3, cv::Scalar(20, 20, 20));
  cv::rectangle(face, cv::Rect(20, 40, 210, 150), cv::Scalar(90, 60, 70), cv::FILLED);
  cv::rectangle(face, cv::Rect(20, 210, 210, 110), cv::Scalar(200, 215, 225), cv::FILLED);
  auto textBoxBelow = [](const cv::Mat& card) {
    return cv::mean(card(cv::Rect(40, 230, 170, 70)))[1] > 150 &&
           cv::mean(card(cv::Rect(40, 60, 170, 110)))[1] < 100;
  };
  struct Case {
    const char* what;
    int turn;  // cv::RotateFlags, or -1 for none
  };
  for (const Case& c : {Case{"upright", -1}, Case{"upside down", cv::ROTATE_180},
                        Case{"on its side, turned left", cv::ROTATE_90_COUNTERCLOCKWISE},
                        Case{"on its side, turned right", cv::ROTATE_90_CLOCKWISE}}) {
    cv::Mat shown = face;
    if (c.turn >= 0) cv::rotate(face, shown, c.turn);
    const cv::Mat stood = CardDetector::standUp(shown);
    ASSERT_EQ(stood.size(), face.size()) << c.what;
    // Only a card on its side is turned; one standing on its head is left for the reader.
    EXPECT_EQ(textBoxBelow(stood), c.turn != cv::ROTATE_180) << c.what;
  }
}

TEST(PerspectiveCorrect, GivesNothingForADegenerateOutlineOrNoFrame) {
  CardOutline point;
  point.topLeft = point.topRight = point.bottomLeft = point.bottomRight = QPointF(0.5, 0.5);
  const cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar::all(0));
  EXPECT_FALSE(CardDetector::perspectiveCorrect(frame, point));

  CardOutline fine;
  fine.topLeft = QPointF(0.3, 0.8);
  fine.topRight = QPointF(0.5, 0.8);
  fine.bottomRight = QPointF(0.5, 0.2);
  fine.bottomLeft = QPointF(0.3, 0.2);
  EXPECT_FALSE(CardDetector::perspectiveCorrect(cv::Mat(), fine));
}

TEST(CardDetector, FindsTheCardInRealPhotographs) {
  // Single cards on a table, on a mat and against a wall; no corner truth, so the outline
  // must at least straighten into a card's proportions and cover a good part of the photo.
  for (const char* name : {"dragon_whelp.jpg", "ruby.jpg", "instill_energy.jpg"}) {
    QM_REQUIRE_FIXTURE(path, std::string("photos/") + name);
    const cv::Mat photo = cv::imread(path);
    ASSERT_FALSE(photo.empty()) << name;
    const auto o = CardDetector().detectCard(photo);
    ASSERT_TRUE(o) << name;
    const auto card = CardDetector::perspectiveCorrect(photo, *o);
    ASSERT_TRUE(card) << name;
    // Cards lie turned and tilted in these photos, so only roughly a card's proportions.
    const double aspect =
        static_cast<double>(std::min(card->cols, card->rows)) / std::max(card->cols, card->rows);
    EXPECT_NEAR(aspect, cardgen::kCardAspect, 0.08) << name;
    EXPECT_GT(o->boundingBox.width() * o->boundingBox.height(), 0.2) << name;
  }
}

TEST(CardDetector, FindsACardFillingLittleOfACameraFrameOnABusyMat) {
  // The photo scaled into a 1280 × 720 frame as the camera would show the card: its edge
  // then runs close to the mat's pattern and to its own frame.
  QM_REQUIRE_FIXTURE(path, "photos/dragon_whelp.jpg");
  const cv::Mat photo = cv::imread(path);
  ASSERT_FALSE(photo.empty());
  for (const double share : {0.5, 0.55, 0.6, 0.65, 0.7, 0.768}) {
    const double scale = share * std::min(1280.0 / photo.cols, 720.0 / photo.rows);
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Mat frame = inCameraFrame(scaled);

    const auto o = CardDetector().detectCard(frame);
    ASSERT_TRUE(o) << share;
    const auto card = CardDetector::perspectiveCorrect(frame, *o);
    ASSERT_TRUE(card) << share;
    const double aspect =
        static_cast<double>(std::min(card->cols, card->rows)) / std::max(card->cols, card->rows);
    EXPECT_NEAR(aspect, cardgen::kCardAspect, 0.04) << share;
    // The card covers about 85 % of the photo's height.
    EXPECT_GT(o->boundingBox.height(), 0.75 * share) << share;
  }
}

TEST(CardDetector, FindsACardThatFillsMostOfThePhoto) {
  // The card's edge runs a few pixels from the photo's, so once gaps are closed the edges of
  // what lies beside it join the card's own, and only pieces of its face remain as outlines;
  // its unclosed edge gives the whole card. The photo is scaled smoothly into a camera frame,
  // the rest of the frame continuing its edges.
  QM_REQUIRE_FIXTURE(path, "photos/cody_20251101_162217.jpg");
  const QImage photo(QString::fromStdString(path));
  ASSERT_FALSE(photo.isNull());
  const double scale = 0.768 * std::min(1280.0 / photo.width(), 720.0 / photo.height());
  const cv::Mat frame = inCameraFrame(photo, scale);

  const auto o = CardDetector().detectCard(frame);
  ASSERT_TRUE(o);
  // The card covers about 90 % of the photo's height.
  EXPECT_GT(o->boundingBox.height(), 0.85 * 0.768);
  const auto straight = CardDetector::perspectiveCorrect(frame, *o);
  ASSERT_TRUE(straight);
  EXPECT_NEAR(double(straight->cols) / straight->rows, cardgen::kCardAspect, 0.04);
}

}  // namespace
}  // namespace qm
