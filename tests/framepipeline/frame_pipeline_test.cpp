// The whole pipeline on generated camera frames: detection, hot zone, straightening, text
// recognition and the catalogue, with the debug output of a debug frame.

#include "../recognition/CameraFrame.h"
#include "FramePipelineTest.h"
#include "cardgen/SceneRenderer.h"
#include "recognition/CardDetector.h"
#include "support/Fixtures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace qm::test {
namespace {

using FP = FrameProcessor;
using namespace qm::cardgen;

class FramePipeline : public FramePipelineTest {
 protected:
  void SetUp() override {
    FramePipelineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const CardFace& face : sampleFaces()) {
      // Another printing of every name first, so the set and number decide.
      addPrinting(face.name, "xyz", face.collectorNumber + "b", face.rarity);
      cards.push_back(addPrinting(face.name, face.setCode, face.collectorNumber, face.rarity));
    }
  }

  static SceneSpec plainScene(const CardFace& face) {
    SceneSpec sceneSpec;
    sceneSpec.card = face;
    sceneSpec.cardHeight = 540;
    sceneSpec.rotationDeg = 3;
    sceneSpec.background = Background::Wood;
    sceneSpec.noiseSigma = 1.5;
    sceneSpec.jpegQuality = 90;
    return sceneSpec;
  }
  static QImage frameOf(const SceneSpec& sceneSpec, unsigned seed = 1) {
    std::mt19937 rng(seed);
    return imageFromMat(renderScene(sceneSpec, rng).image).convertToFormat(QImage::Format_RGB32);
  }
  // The next call of process is a debug frame.
  void nextFrameIsADebugFrame() {
    while (!debug->markDebugFrame()) {
    }
    for (int i = 1; i < RecognitionDebug::debugFrameInterval; ++i) debug->markDebugFrame();
  }
  bool debugImageExists(const QString& stage) const {
    debug->flush();
    return QFileInfo::exists(debug->debugImagePath(stage));
  }

  std::vector<RecognizedCard> cards;  // the printings of sampleFaces(), in order
};

TEST_F(FramePipeline, CardsInTheZoneAreRecognised) {
  const std::vector<CardFace> faces = sampleFaces();
  for (std::size_t i : {0u, 2u, 5u, 10u}) {
    SCOPED_TRACE(faces[i].name.toStdString());
    freshProcessor();
    nextFrameIsADebugFrame();
    const FP::Result result = processor->process(frameOf(plainScene(faces[i])));
    const std::string log = logMessages().join("\n").toStdString();
    ASSERT_TRUE(result.detection) << log;
    EXPECT_TRUE(result.detection->inZone);
    EXPECT_GT(result.detection->confidence, 0.45f);
    const auto* recognized = std::get_if<FP::Recognized>(&result.outcome);
    ASSERT_TRUE(recognized) << ::testing::PrintToString(result.outcome) << "\n" << log;
    EXPECT_EQ(recognized->card, cards[i]);
    EXPECT_EQ(recognized->parsedSet, faces[i].setCode.toUpper());
  }
}

// A hard camera scene whose blurred title only a later reading names (line by line, "xa ya's
// Guile"): the corner reading ranked best while no name was known ("C205 R") does not decide the
// printing with that name, another of its readings does.
TEST_F(FramePipeline, ANameFoundLateIsWeighedAgainstEveryReadingOfTheCorner) {
  const std::vector<CardFace> faces = sampleFaces();
  constexpr unsigned kSeed = 116;
  const std::size_t i = kSeed % faces.size();
  std::mt19937 rng(kSeed);
  const Scene scene = renderScene(randomSceneSpec(Difficulty::Hard, faces[i], Placement::InZone, rng), rng);

  const FP::Result result = processor->process(imageFromMat(scene.image).convertToFormat(QImage::Format_RGB32));
  const auto* recognized = std::get_if<FP::Recognized>(&result.outcome);
  ASSERT_TRUE(recognized) << ::testing::PrintToString(result.outcome);
  EXPECT_EQ(recognized->card, cards[i]);
}

TEST_F(FramePipeline, ACardLyingOnItsSideIsReadEitherWayRound) {
  const CardFace face = sampleFaces()[0];
  for (const double turn : {90.0, -90.0}) {
    SCOPED_TRACE(turn);
    freshProcessor();
    SceneSpec sceneSpec = plainScene(face);
    sceneSpec.cardHeight = 500;
    sceneSpec.rotationDeg = turn + 3;
    const FP::Result result = processor->process(frameOf(sceneSpec));
    const auto* recognized = std::get_if<FP::Recognized>(&result.outcome);
    ASSERT_TRUE(recognized) << ::testing::PrintToString(result.outcome);
    EXPECT_EQ(recognized->card, cards[0]);
  }
}

TEST_F(FramePipeline, ACardHeldStillIsReadOnceAndACardPutInItsPlaceIsReadAgain) {
  const std::vector<CardFace> faces = sampleFaces();
  SceneSpec held = plainScene(faces[0]);
  SceneSpec swapped = plainScene(faces[2]);
  SceneSpec moved = held;
  moved.centre.x += 60;
  SceneSpec nudged = held;  // well within 2% of the frame
  nudged.centre.x += 6;
  nudged.centre.y -= 4;
  SceneSpec none = held;
  none.card.reset();
  struct Step {
    const char* what;
    const SceneSpec& scene;
    bool reused;
    const RecognizedCard* card;  // none: no card found
  };
  const std::vector<Step> steps = {
      {"first sight", held, false, &cards[0]},
      {"held still, another frame's noise", held, true, &cards[0]},
      {"held still again", held, true, &cards[0]},
      {"nudged", nudged, true, &cards[0]},
      {"another card in its place", swapped, false, &cards[2]},
      {"the first card back", held, false, &cards[0]},
      {"moved", moved, false, &cards[0]},
      {"taken away", none, false, nullptr},
      {"put back", held, false, &cards[0]},
  };
  // Each frame of the one scene with a camera's noise of its own.
  int frameNumber = 0;
  auto nextFrame = [&](const SceneSpec& scene) {
    cv::Mat frame = matFromImage(frameOf(scene));
    cv::Mat noise(frame.size(), CV_16SC3);
    cv::theRNG().state = static_cast<std::uint64_t>(++frameNumber);
    cv::randn(noise, 0, 4);
    frame.convertTo(frame, CV_16SC3);
    frame += noise;
    frame.convertTo(frame, CV_8UC3);
    return imageFromMat(frame).convertToFormat(QImage::Format_RGB32);
  };
  std::vector<QImage> frames;
  for (const Step& step : steps) frames.push_back(nextFrame(step.scene));
  const QImage elsewhere = nextFrame(moved);
  // While a card is read, the processor may take the frames that follow to search them ahead. The
  // outcomes stay those of frames taken one at a time, also when a frame searched ahead is not the
  // one processed next.
  enum class Ahead { none, following, dropped };
  const std::pair<const char*, Ahead> modes[] = {
      {"one at a time", Ahead::none},
      {"the following frame searched ahead", Ahead::following},
      {"a frame searched ahead, then not processed", Ahead::dropped}};
  std::vector<FP::Result> oneAtATime;
  for (const auto& [mode, ahead] : modes) {
    SCOPED_TRACE(mode);
    freshProcessor();
    int taken = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(step.what);
      // Each frame taken is the next one (after a frame without a card, the one after it too).
      std::size_t following = i;
      const FP::NextFrame next = [&, ahead = ahead]() -> std::optional<QImage> {
        ++taken;
        if (ahead == Ahead::dropped) return elsewhere;
        return ++following < frames.size() ? std::optional(frames[following]) : std::nullopt;
      };
      FP::Trace trace;
      const FP::Result result = processor->process(frames[i], &trace, ahead == Ahead::none ? nullptr : next);
      if (ahead == Ahead::none)
        oneAtATime.push_back(result);
      else
        EXPECT_TRUE(result == oneAtATime[i])
            << ::testing::PrintToString(result.outcome) << " or its outline differs";
      EXPECT_EQ(trace.reused, step.reused);
      if (!step.card) {
        EXPECT_TRUE(std::holds_alternative<FP::NoText>(result.outcome) && !result.detection);
        continue;
      }
      ASSERT_TRUE(result.detection && result.detection->inZone);
      const auto* recognized = std::get_if<FP::Recognized>(&result.outcome);
      ASSERT_TRUE(recognized) << ::testing::PrintToString(result.outcome);
      EXPECT_EQ(recognized->card, *step.card);
    }
    if (ahead != Ahead::none && QThread::idealThreadCount() > 1)
      EXPECT_GT(taken, 0) << "nothing searched ahead";
  }
}

TEST_F(FramePipeline, ADebugFrameWritesEveryStage) {
  nextFrameIsADebugFrame();
  const FP::Result result = processor->process(frameOf(plainScene(sampleFaces()[0])));
  ASSERT_TRUE(std::holds_alternative<FP::Recognized>(result.outcome))
      << ::testing::PrintToString(result.outcome);
  for (const char* stage : {"00_frame", "01_corrected", "01a_title", "01b_bottom_left"})
    EXPECT_TRUE(debugImageExists(stage)) << stage;
  const QStringList log = logMessages();
  ASSERT_EQ(log.size(), 5) << log.join("\n").toStdString();
  EXPECT_TRUE(QRegularExpression(R"(^card detected \(conf (0|1)\.\d\d\) inZone=true corrected \d+x\d+$)")
                  .match(log[0])
                  .hasMatch())
      << log[0].toStdString();
  EXPECT_EQ(log[1], R"(title OCR: ["Llanowar Elves"])");
  EXPECT_TRUE(log[2].startsWith("bottom-left OCR: [\"")) << log[2].toStdString();
  EXPECT_EQ(log[3], "parsed set=DOM num=0168");
  EXPECT_EQ(log[4], "RECOGNIZED Llanowar Elves (name+exact(set,num))");
}

TEST_F(FramePipeline, ACardWithSixtyFourPercentInTheZoneIsNotRead) {
  // An upright card slid left until 64% of it lies inside the zone.
  SceneSpec sceneSpec = plainScene(sampleFaces()[1]);
  sceneSpec.rotationDeg = 0;
  sceneSpec.cardHeight = 500;
  sceneSpec.background = Background::Plain;
  double lo = 0, hi = 640;
  for (int i = 0; i < 60; ++i) {
    sceneSpec.centre.x = (lo + hi) / 2;
    (zoneShare(projectedCorners(sceneSpec), {sceneSpec.width, sceneSpec.height}) < 0.64 ? lo : hi) =
        sceneSpec.centre.x;
  }
  nextFrameIsADebugFrame();
  const FP::Result result = processor->process(frameOf(sceneSpec));
  ASSERT_TRUE(result.detection);
  const QRectF box = result.detection->boundingBox;
  EXPECT_FALSE(result.detection->inZone)
      << box.x() << " " << box.y() << " " << box.width() << " " << box.height();
  EXPECT_EQ(result.outcome, FP::Outcome(FP::NoText{}));
  // Nothing was read: no title or corner image, no text lines.
  EXPECT_TRUE(debugImageExists("00_frame"));
  EXPECT_TRUE(debugImageExists("01_corrected"));
  EXPECT_FALSE(debugImageExists("01a_title"));
  EXPECT_FALSE(debugImageExists("01b_bottom_left"));
  const QStringList log = logMessages();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].contains(" inZone=false corrected ")) << log[0].toStdString();
  EXPECT_EQ(log[1], QString::fromUtf8("card outside hot zone — frame ignored for recognition"));
}

TEST_F(FramePipeline, AFrameWithoutACard) {
  SceneSpec sceneSpec;
  sceneSpec.background = Background::Clutter;
  const QImage frame = frameOf(sceneSpec);
  for (int i = 1; i < RecognitionDebug::debugFrameInterval; ++i)
    EXPECT_EQ(processor->process(frame), (FP::Result{FP::NoText{}, std::nullopt}));
  EXPECT_FALSE(debugImageExists("00_frame"));  // the first 14 frames write nothing
  EXPECT_EQ(logMessages(), QStringList());

  EXPECT_EQ(processor->process(frame), (FP::Result{FP::NoText{}, std::nullopt}));
  EXPECT_TRUE(debugImageExists("00_frame"));
  EXPECT_FALSE(debugImageExists("01_corrected"));
  EXPECT_EQ(logMessages(), QStringList{QString::fromUtf8("no card detected — drop frame")});
}

TEST_F(FramePipeline, TheLightNameOfAPhotographedOldFrameIsRead) {
  // Old frames' small light names, read from photographed cards; names that share their start
  // are in the catalogue too.
  const struct {
    const char* photo;
    const char* name;
    std::vector<std::array<const char*, 3>> printings;  // name, set, number
  } cases[] = {
      // A grey artifact frame's faint name under a sleeve's haze, the art's strong edges right
      // below it.
      {"esbj_scan_141_9c8a989b-f3f3-4f88-b8e2-e04db0737255.jpg",
       "Forcefield",
       {{"Forcefield", "leb", "254"},
        {"Force of Will", "all", "28"},
        {"Forced Fruition", "lrw", "67"},
        {"Forcemage Advocate", "ody", "239"}}},
      // A cream name on a marbled blue frame as light as its shadow is dark, the frame's
      // texture read as words after it.
      {"counterspell_bgs.jpg",
       "Counterspell",
       {{"Counterspell", "lea", "54"}, {"Countersquall", "ala", "78"}, {"Counterlash", "bok", "30"}}},
      // A cream name on a red frame under glare, read four letters off ("Install Eyagn"), the
      // engine's second choices holding the rest.
      {"instill_energy.jpg",
       "Instill Energy",
       {{"Instill Energy", "leg", "107"},
        {"Instill Infection", "som", "47"},
        {"Instill Furor", "exo", "86"}}},
  };
  for (const auto& c : cases) {
    QM_REQUIRE_FIXTURE(path, std::string("photos/") + c.photo);
    for (const auto& [name, set, number] : c.printings) addPrinting(name, set, number, "rare");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo);
    freshProcessor();
    QImageReader reader(QString::fromStdString(*fixturePath(std::string("photos/") + c.photo)));
    reader.setAutoTransform(true);
    const QImage photo = reader.read();
    ASSERT_FALSE(photo.isNull());
    // As the camera shows a card held up to it: the card's name then stands a few pixels high.
    const QRectF zone = FP::hotZone;
    const double scale =
        0.96 * std::min(zone.width() * 1280 / photo.width(), zone.height() * 720 / photo.height());
    const QImage frame = imageFromMat(inCameraFrame(photo, scale)).convertToFormat(QImage::Format_RGB32);

    const FP::Result result = processor->process(frame);
    QString name;
    if (const auto* recognized = std::get_if<FP::Recognized>(&result.outcome)) name = recognized->card.name;
    if (const auto* unknown = std::get_if<FP::Unknown>(&result.outcome)) name = unknown->name;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << ::testing::PrintToString(result.outcome);
  }
}

TEST_F(FramePipeline, ATiltedCardIsStraightenedFromItsCorners) {
  SceneSpec sceneSpec = plainScene(sampleFaces()[3]);
  sceneSpec.rotationDeg = 9;
  sceneSpec.tiltXDeg = 18;
  sceneSpec.tiltYDeg = -14;
  std::mt19937 rng(3);
  const Scene scene = renderScene(sceneSpec, rng);
  const auto outline = processor->detectCard(scene.image);
  ASSERT_TRUE(outline);
  const auto straight = processor->perspectiveCorrect(scene.image, *outline);
  ASSERT_TRUE(straight);
  EXPECT_NEAR(double(straight->cols) / straight->rows, kCardAspect, 0.04);

  // The same card warped from the scene's true corners: the two agree pixel for pixel but for
  // a little blur, while the card cut from its bounding box does not.
  auto warpFrom = [&](const std::array<cv::Point2f, 4>& src) {
    const std::array<cv::Point2f, 4> dst{cv::Point2f(0, 0), cv::Point2f(float(straight->cols), 0),
                                         cv::Point2f(float(straight->cols), float(straight->rows)),
                                         cv::Point2f(0, float(straight->rows))};
    cv::Mat out;
    cv::warpPerspective(scene.image, out, cv::getPerspectiveTransform(src.data(), dst.data()),
                        straight->size());
    return out;
  };
  std::array<cv::Point2f, 4> truth;
  for (int i = 0; i < 4; ++i) truth[i] = cv::Point2f(float(scene.corners[i].x), float(scene.corners[i].y));
  const double w = scene.image.cols, h = scene.image.rows;
  const QRectF box = outline->boundingBox;
  const float left = float(box.left() * w), right = float(box.right() * w);
  const float top = float((1 - box.bottom()) * h), bottom = float((1 - box.top()) * h);
  const std::array<cv::Point2f, 4> boxCorners{cv::Point2f(left, top), cv::Point2f(right, top),
                                              cv::Point2f(right, bottom), cv::Point2f(left, bottom)};
  auto difference = [&](const cv::Mat& other) { return cv::mean(cv::abs(cv::Mat(*straight - other)))[0]; };
  const double fromCorners = difference(warpFrom(truth));
  const double fromBox = difference(warpFrom(boxCorners));
  EXPECT_LT(fromCorners, 12) << "from box " << fromBox;
  EXPECT_GT(fromBox, 3 * fromCorners);
}

}  // namespace
}  // namespace qm::test
