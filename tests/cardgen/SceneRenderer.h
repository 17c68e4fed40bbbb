#pragma once

#include "cardgen/CardFace.h"
#include "cardgen/CardRenderer.h"

#include <QStringList>

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <random>
#include <vector>

namespace qm::cardgen {

enum class Difficulty { Easy, Medium, Hard };
// Where the card goes: well inside the hot zone, partly outside it, or no card at all.
enum class Placement { InZone, PartlyOutside, NoCard };
enum class Background { Plain, Wood, Cloth, Clutter, Dark };

// A plastic sleeve around the card: its back shows as a border around the card, its front
// lifts the card's light a little and reflects a band of light across part of it.
struct Sleeve {
  bool on = false;
  cv::Vec3f colour{25, 25, 25};  // BGR of the back around the card
  double opacity = 1;            // of that back: low for a clear sleeve
  double margin = 0.03;          // the border each side, share of the card's width
  double haze = 0;               // 0 … 0.15: white mixed over the whole sleeve
  double sheen = 0;              // 0 … 1: strength of the reflected band, none at 0
  double sheenAngleDeg = 30;     // the band's direction against the card's width
  double sheenAt = 0.5;          // where its middle crosses the card's diagonal, 0 … 1
  double sheenWidth = 0.1;       // its width, share of the card's height
};

// Everything that decides one camera-like frame. `randomSceneSpec` draws one per difficulty;
// tests set the fields they care about by hand.
struct SceneSpec {
  int width = 1280;
  int height = 720;
  std::optional<CardFace> card;  // none: a frame without a card
  CardStyle style;
  double cardHeight = 540;       // pixels, before tilt
  cv::Point2d centre{640, 360};  // pixels, origin top-left
  double rotationDeg = 0;        // in the image plane, clockwise
  double tiltXDeg = 0;           // turned about the horizontal axis (top away from the camera)
  double tiltYDeg = 0;           // turned about the vertical axis
  Background background = Background::Plain;
  bool shadow = true;
  bool finger = false;        // a finger over one corner
  Sleeve sleeve;
  double glare = 0;           // 0 none … 1 a strong highlight on the card
  double lightVariation = 0;  // 0 even light … 0.5 strongly uneven
  double blurSigma = 0;
  double motionBlur = 0;  // length in pixels of a linear motion blur, 0 for none
  double noiseSigma = 0;
  int jpegQuality = 0;  // 0 leaves out the JPEG round trip
};

struct Scene {
  cv::Mat image;  // BGR, width × height
  bool hasCard = false;
  std::array<cv::Point2d, 4> corners{};  // the card's top-left, top-right, bottom-right, bottom-left (pixels)
  double zoneShare = 0;                  // share of the card's bounding box inside the hot zone
  std::vector<uchar> jpeg;               // the encoded frame when `jpegQuality` is set
};

// The hot zone in pixels (origin top-left): x 0.12–0.88, y 0.10–0.90 of the frame.
cv::Rect2d hotZone(cv::Size frame);
// Share of the corners' axis-aligned bounding box that lies inside the hot zone.
double zoneShare(const std::array<cv::Point2d, 4>& corners, cv::Size frame);
// Where the card's corners land in the frame for a sceneSpec (before any image is drawn); the
// sleeve's with `margin` (share of the card's width) added on every side.
std::array<cv::Point2d, 4> projectedCorners(const SceneSpec& sceneSpec, double margin = 0);

// The type faces scenes draw titles and corners in, less those not installed here; never
// empty (the default faces stand in when none is).
const QStringList& titleFamilies();
const QStringList& cornerFamilies();

SceneSpec randomSceneSpec(Difficulty level, const CardFace& face, Placement placement, std::mt19937& rng);
Scene renderScene(const SceneSpec& sceneSpec, std::mt19937& rng);

}  // namespace qm::cardgen
