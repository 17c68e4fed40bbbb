/*
 * Makes up a random photo of a card as a webcam would see it, in two stages. The first draws a
 * description of the scene: pose, background, print style, sleeve and camera faults, retrying the
 * position until the projected card covers the wanted share of the hot zone. The second paints
 * that description on a float canvas, from the background through shadow, card, glare and finger
 * to light, blur, noise and JPEG. Both stages draw from the caller's generator, so the order and
 * number of draws are part of the result: moving one changes what a seed produces.
 */
#include "cardgen/SceneRenderer.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::cardgen {

namespace {

constexpr double kFocal = 1100;  // a webcam's focal length in pixels at 1280 × 720

double uniform(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
// Uses up a draw even when p is 0, so a chance that is switched off still moves the generator on.
bool chance(std::mt19937& rng, double p) { return uniform(rng, 0, 1) < p; }

// Smooth random field in [0, 1]: a coarse grid of random values blown up with cubic steps.
cv::Mat smoothField(cv::Size size, int cellsX, int cellsY, std::mt19937& rng) {
  cv::Mat coarse(cellsY, cellsX, CV_32F);
  for (int y = 0; y < cellsY; ++y) {
    for (int x = 0; x < cellsX; ++x) coarse.at<float>(y, x) = static_cast<float>(uniform(rng, 0, 1));
  }
  cv::Mat field;
  // More cells give finer patches: 2 × 2 is one slow gradient over the frame, 24 × 14 a mottled
  // pattern.
  cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
  return field;
}

// Draws that make one value are statements of their own, last component first (the order the
// first scenes were made in): the order of a call's arguments differs between compilers, and
// the same seed must give the same scene everywhere.
cv::Vec3f randomColour(std::mt19937& rng, double lo, double hi) {
  // Declarators in one declaration are evaluated left to right, so red is drawn first although the
  // vector is packed in OpenCV's blue, green, red order.
  const double r = uniform(rng, lo, hi), g = uniform(rng, lo, hi), b = uniform(rng, lo, hi);
  return cv::Vec3f(float(b), float(g), float(r));
}

// The bounds are given per channel in blue, green, red order, like the result.
cv::Vec3f randomColour(std::mt19937& rng, cv::Vec3d lo, cv::Vec3d hi) {
  const double r = uniform(rng, lo[2], hi[2]), g = uniform(rng, lo[1], hi[1]), b = uniform(rng, lo[0], hi[0]);
  return cv::Vec3f(float(b), float(g), float(r));
}

// Blends linearly per pixel: a field value of 0 gives a, 1 gives b, and 0.25 gives three quarters
// of a with one quarter of b.
cv::Mat colourByField(const cv::Mat& field, const cv::Vec3f& a, const cv::Vec3f& b) {
  cv::Mat out(field.size(), CV_32FC3);
  for (int y = 0; y < field.rows; ++y) {
    const float* f = field.ptr<float>(y);
    auto* o = out.ptr<cv::Vec3f>(y);
    for (int x = 0; x < field.cols; ++x) o[x] = a * (1 - f[x]) + b * f[x];
  }
  return out;
}

// Two colours and a field, drawn in the order of the first scenes.
cv::Mat randomFieldColours(cv::Size size, int cellsX, int cellsY, std::mt19937& rng, double lo1, double hi1,
                           double lo2, double hi2) {
  const cv::Vec3f second = randomColour(rng, lo2, hi2);
  const cv::Vec3f first = randomColour(rng, lo1, hi1);
  return colourByField(smoothField(size, cellsX, cellsY, rng), first, second);
}

void addFineNoise(cv::Mat& img, double sigma, std::mt19937& rng) {
  cv::Mat noise(img.size(), CV_32FC3);
  // cv::randn draws from OpenCV's own generator, not from rng. Setting its state from a single rng
  // draw ties the noise to the caller's seed, and rng moves on by the same amount whatever the
  // image size.
  cv::theRNG().state = rng();
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(sigma));
  img += noise;
}

cv::Mat woodBackground(cv::Size size, std::mt19937& rng) {
  const cv::Vec3f base = randomColour(rng, cv::Vec3d(40, 80, 120), cv::Vec3d(90, 130, 190));
  const cv::Mat warp = smoothField(size, 6, 4, rng);
  const double freq = uniform(rng, 0.03, 0.08);
  const bool vertical = chance(rng, 0.5);
  cv::Mat out(size, CV_32FC3);
  for (int y = 0; y < size.height; ++y) {
    auto* o = out.ptr<cv::Vec3f>(y);
    const float* w = warp.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      // The coordinate that runs across the stripes, pushed along by the warp field (about 60 px
      // at a field value of 1) so that the grain wanders instead of running straight.
      const double t = (vertical ? x : y) + 60 * w[x];
      // A broad wave plus a weaker one 7.3 times as fast; the brightness factor stays between 0.42
      // and 1.08. At freq 0.05 the broad wave repeats about every 126 px.
      const double grain = 0.75 + 0.25 * std::sin(t * freq) + 0.08 * std::sin(t * freq * 7.3);
      o[x] = base * float(grain);
    }
  }
  addFineNoise(out, 4, rng);
  return out;
}

cv::Mat clothBackground(cv::Size size, std::mt19937& rng, bool dark) {
  const double lo = dark ? 5 : 30;
  const double hi = dark ? 45 : 230;
  cv::Mat out = randomFieldColours(size, 5, 3, rng, lo, hi, lo, hi);
  // A finer layer blended between a colour of -25 to 0 and one of 0 to 25 per channel, so it
  // darkens some patches and lightens others. This relies on the float image, which can hold
  // negative values.
  out += randomFieldColours(size, 24, 14, rng, -25, 0, 0, 25);
  addFineNoise(out, dark ? 3 : 6, rng);
  return out;
}

cv::Mat plainBackground(cv::Size size, std::mt19937& rng) {
  return randomFieldColours(size, 2, 2, rng, 90, 220, 90, 220);
}

// Things lying on the table: boxes, dice, coins, pens and printed words.
void addClutter(cv::Mat& img, std::mt19937& rng) {
  // Truncation makes this 6 to 15 items.
  const int items = 6 + static_cast<int>(uniform(rng, 0, 10));
  for (int i = 0; i < items; ++i) {
    const double blue = uniform(rng, 0, 255), green = uniform(rng, 0, 255), red = uniform(rng, 0, 255);
    const cv::Scalar colour(red, green, blue);
    const double y = uniform(rng, 0, img.rows), x = uniform(rng, 0, img.cols);
    const cv::Point2f c{float(x), float(y)};
    // Truncated to 0 to 3, so the four kinds are equally likely; 3 falls to the default case, the
    // printed words.
    switch (static_cast<int>(uniform(rng, 0, 4))) {
      case 0: {
        // Squat or long boxes: not card-shaped, so they test the aspect limits.
        const double w = uniform(rng, 60, 260);
        const double h = chance(rng, 0.5) ? w * uniform(rng, 0.15, 0.45) : w * uniform(rng, 1.0, 1.1);
        const cv::RotatedRect r(c, cv::Size2f(float(w), float(h)), float(uniform(rng, 0, 180)));
        cv::Point2f pts[4];
        r.points(pts);
        std::vector<cv::Point> poly(pts, pts + 4);
        cv::fillConvexPoly(img, poly, colour, cv::LINE_AA);
        break;
      }
      case 1:
        cv::circle(img, c, int(uniform(rng, 10, 45)), colour, cv::FILLED, cv::LINE_AA);
        break;
      case 2: {
        const double a = uniform(rng, 0, M_PI);
        const double len = uniform(rng, 80, 300);
        cv::line(img, c, c + cv::Point2f(float(std::cos(a) * len), float(std::sin(a) * len)), colour,
                 int(uniform(rng, 3, 12)), cv::LINE_AA);
        break;
      }
      default: {
        static const char* words[] = {"DRAW", "Life 20", "TURN 3", "Sleeves", "deck box", "+1/+1"};
        const int thickness = int(uniform(rng, 1, 3));
        const double scale = uniform(rng, 0.6, 1.6);
        const char* word = words[static_cast<int>(uniform(rng, 0, 6))];
        cv::putText(img, word, c, cv::FONT_HERSHEY_SIMPLEX, scale, colour, thickness, cv::LINE_AA);
      }
    }
  }
}

cv::Mat background(const SceneSpec& sceneSpec, std::mt19937& rng) {
  const cv::Size size(sceneSpec.width, sceneSpec.height);
  cv::Mat out;
  switch (sceneSpec.background) {
    case Background::Plain:
      return plainBackground(size, rng);
    case Background::Wood:
      return woodBackground(size, rng);
    case Background::Cloth:
      return clothBackground(size, rng, false);
    case Background::Dark:
      return clothBackground(size, rng, true);
    case Background::Clutter:
      // Clutter lies on wood or light cloth with equal chance, never on the dark cloth.
      out = chance(rng, 0.5) ? woodBackground(size, rng) : clothBackground(size, rng, false);
      addClutter(out, rng);
      return out;
  }
  return plainBackground(size, rng);
}

// The card inside its sleeve: the sleeve's back around it, then the front's haze and its band
// of reflected light over both.
QImage sleeved(const QImage& card, const Sleeve& sleeve) {
  // The margin is a share of the card's width, rounded to whole pixels and used on all four sides:
  // 0.03 of a 400 px card is 12 px, giving a picture 424 px wide.
  const double m = std::round(sleeve.margin * card.width());
  // Premultiplied alpha is what renderScene expects when it lays the colours over the background
  // without multiplying by alpha again.
  QImage out(card.width() + 2 * int(m), card.height() + 2 * int(m), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(0, 0, out.width(), out.height());
  QPainterPath outline;
  outline.addRoundedRect(whole, 0.05 * out.width(), 0.05 * out.width());
  // The sleeve colour is stored as blue, green, red from 0 to 255, while Qt takes red, green, blue
  // from 0 to 1.
  const QColor back = QColor::fromRgbF(sleeve.colour[2] / 255.0f, sleeve.colour[1] / 255.0f,
                                       sleeve.colour[0] / 255.0f, float(sleeve.opacity));
  p.fillPath(outline, back);
  // The plastic's edge catches a little light even on a clear sleeve.
  p.setPen(QPen(QColor(255, 255, 255, 60), std::max(1.0, 0.004 * out.width())));
  p.drawPath(outline);
  p.drawImage(QPointF(m, m), card);
  p.setClipPath(outline);
  // SourceAtop paints in proportion to the alpha already there and leaves that alpha unchanged, so
  // haze and sheen brighten the sleeve and card without making a clear sleeve more opaque.
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  if (sleeve.haze > 0) p.fillRect(whole, QColor(255, 255, 255, int(std::lround(255 * sleeve.haze))));
  if (sleeve.sheen > 0) {
    // A band across the card: the gradient runs across the band, brightest in its middle.
    const double a = (sleeve.sheenAngleDeg + 90) * M_PI / 180;
    const QPointF across(std::cos(a), std::sin(a));
    // sheenAt slides the band's middle along the diagonal, from the top left corner at 0 to the
    // bottom right at 1.
    const QPointF middle = whole.topLeft() + (whole.bottomRight() - whole.topLeft()) * sleeve.sheenAt;
    const double half = 0.5 * sleeve.sheenWidth * out.height();
    // The gradient is four half-widths long. With a height of 600 and a sheenWidth of 0.1, half is
    // 30, the light fades out 60 px either side of the middle, and the stops at 0.3 and 0.7 lie 12
    // px inside that on each side of a 48 px core.
    QLinearGradient band(middle - across * 2 * half, middle + across * 2 * half);
    const int peak = int(std::lround(255 * std::clamp(sleeve.sheen, 0.0, 1.0)));
    band.setColorAt(0, QColor(255, 255, 255, 0));
    band.setColorAt(0.3, QColor(255, 255, 255, peak / 3));
    band.setColorAt(0.5, QColor(255, 255, 255, peak));
    band.setColorAt(0.7, QColor(255, 255, 255, peak / 3));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(whole, band);
  }
  p.end();
  return out;
}

// Wraps the image's pixels without copying them, so the image must outlive the matrix. It must
// have 32 bits per pixel; Qt's ARGB32 formats lie in memory as blue, green, red, alpha on
// little-endian machines, the order OpenCV uses.
cv::Mat bgraView(QImage& img) {
  return cv::Mat(img.height(), img.width(), CV_8UC4, img.bits(), static_cast<size_t>(img.bytesPerLine()));
}

}  // namespace

// For a 1280 × 720 frame this is 972.8 × 576 px, starting at x 153.6 and y 72.
cv::Rect2d hotZone(cv::Size frame) {
  return cv::Rect2d(0.12 * frame.width, 0.10 * frame.height, 0.76 * frame.width, 0.80 * frame.height);
}

// Measures the upright box around the corners, not the card's own outline, so a turned card counts
// some background too. In a 720 px high frame, a box from y 72 to 672 that fits sideways loses the
// 24 rows below 648 and scores 576 / 600 = 0.96. A box without area scores 0, which also avoids
// dividing by zero.
double zoneShare(const std::array<cv::Point2d, 4>& corners, cv::Size frame) {
  double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
  for (const auto& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const cv::Rect2d box(minX, minY, maxX - minX, maxY - minY);
  return box.area() > 0 ? (box & hotZone(frame)).area() / box.area() : 0;
}

// The margin is a share of the card's width added on every side, as in sleeved: a height of 600
// gives a width of about 429.5, and a margin of 0.03 makes the outline about 455.3 × 625.8.
std::array<cv::Point2d, 4> projectedCorners(const SceneSpec& sceneSpec, double margin) {
  const double h = sceneSpec.cardHeight + 2 * margin * sceneSpec.cardHeight * kCardAspect;
  const double w = sceneSpec.cardHeight * kCardAspect * (1 + 2 * margin);
  const double rz = sceneSpec.rotationDeg * M_PI / 180;
  const double rx = sceneSpec.tiltXDeg * M_PI / 180;
  const double ry = sceneSpec.tiltYDeg * M_PI / 180;
  // Top left, top right, bottom right, bottom left. renderScene pairs these with the picture's
  // corners by index and takes 0 and 2 as a diagonal, and the corner columns of scenes.csv follow
  // the same order.
  const std::array<cv::Point2d, 4> flat{cv::Point2d(-w / 2, -h / 2), cv::Point2d(w / 2, -h / 2),
                                        cv::Point2d(w / 2, h / 2), cv::Point2d(-w / 2, h / 2)};
  std::array<cv::Point2d, 4> out;
  for (int i = 0; i < 4; ++i) {
    // Turn in the image plane, then tilt about x and y, then project from the camera.
    double x = flat[i].x * std::cos(rz) - flat[i].y * std::sin(rz);
    double y = flat[i].x * std::sin(rz) + flat[i].y * std::cos(rz);
    double z = 0;
    const double y1 = y * std::cos(rx) - z * std::sin(rx);
    const double z1 = y * std::sin(rx) + z * std::cos(rx);
    const double x2 = x * std::cos(ry) + z1 * std::sin(ry);
    const double z2 = -x * std::sin(ry) + z1 * std::cos(ry);
    x = x2;
    y = y1;
    // The card's centre sits exactly one focal length from the camera, so an untilted card
    // projects at scale 1 and cardHeight is its height in frame pixels. Tilt moves points nearer
    // or farther, which makes them larger or smaller.
    z = z2 + kFocal;
    out[i] = cv::Point2d(sceneSpec.centre.x + kFocal * x / z, sceneSpec.centre.y + kFocal * y / z);
  }
  return out;
}

namespace {

// Keeps the families that are present, in list order, and never returns an empty list, which the
// picking in randomSceneSpec depends on. The font a given draw selects therefore depends on what
// the machine has installed.
QStringList installed(const QStringList& families, const QString& fallback) {
  QStringList out;
  for (const QString& family : families) {
    if (QFontDatabase::hasFamily(family)) out.append(family);
  }
  if (out.isEmpty()) out.append(fallback);
  return out;
}

}  // namespace

// Serif and sans, regular and condensed: the faces of the Debian font packages scripts/setup
// installs.
const QStringList& titleFamilies() {
  // Built on the first call and kept, so fonts registered after that are not picked up. Asking the
  // font database requires a QGuiApplication to exist by then.
  static const QStringList families = installed(
      {"Noto Serif", "DejaVu Serif", "C059", "P052", "URW Bookman", "Nimbus Roman", "Liberation Serif",
       "Linux Libertine O", "Noto Sans", "DejaVu Sans", "Nimbus Sans", "Nimbus Sans Narrow", "URW Gothic",
       "Liberation Sans", "Liberation Sans Narrow", "Linux Biolinum O", "Roboto Condensed"},
      CardStyle{}.titleFamily);
  return families;
}

const QStringList& cornerFamilies() {
  static const QStringList families =
      installed({"Noto Sans", "DejaVu Sans", "Nimbus Sans", "Nimbus Sans Narrow", "Inter", "Liberation Sans",
                 "Linux Biolinum O", "Roboto", "Roboto Condensed"},
                CardStyle{}.cornerFamily);
  return families;
}

SceneSpec randomSceneSpec(Difficulty level, const CardFace& face, Placement placement, std::mt19937& rng) {
  SceneSpec s;
  const bool easy = level == Difficulty::Easy;
  const bool hard = level == Difficulty::Hard;
  // Without a card the pose and style are still drawn below, but renderScene skips everything that
  // belongs to the card.
  if (placement != Placement::NoCard) s.card = face;

  // A card held up to a 720p camera so it fills most of the hot zone (576 px high).
  s.cardHeight = easy ? uniform(rng, 540, 660) : hard ? uniform(rng, 440, 640) : uniform(rng, 480, 640);
  const double turn = easy ? 4 : hard ? 25 : 12;
  const double tilt = easy ? 4 : hard ? 20 : 12;
  s.rotationDeg = uniform(rng, -turn, turn);
  s.tiltXDeg = uniform(rng, -tilt, tilt);
  s.tiltYDeg = uniform(rng, -tilt, tilt);

  const cv::Size frame(s.width, s.height);
  // A card partly outside should show 15 to 60 % of its box in the zone, others at least 80 %.
  const double minShare = placement == Placement::PartlyOutside ? 0.15 : 0.8;
  const double maxShare = placement == Placement::PartlyOutside ? 0.6 : 1.0;
  const double spread = placement == Placement::PartlyOutside ? 0.6 : (easy ? 0.04 : 0.12);
  // Tries centres until one fits. After 200 misses the last one stays, so the share limits are a
  // target and not a guarantee.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const double dy = uniform(rng, -spread, spread), dx = uniform(rng, -spread, spread);
    s.centre = cv::Point2d(s.width * (0.5 + dx), s.height * (0.5 + dy));
    const auto corners = projectedCorners(s);
    const double share = zoneShare(corners, frame);
    const bool inFrame = std::all_of(corners.begin(), corners.end(), [&](const cv::Point2d& p) {
      return p.x >= 4 && p.y >= 4 && p.x <= s.width - 4 && p.y <= s.height - 4;
    });
    if (share >= minShare && share <= maxShare && (inFrame || placement != Placement::InZone)) break;
    // A large or strongly turned card may fit nowhere, so after every 20 misses it shrinks by 5 %:
    // 600 becomes 570, then 541.5. Only cards meant for the zone shrink, since only they must also
    // lie wholly inside the frame.
    if (placement == Placement::InZone && attempt % 20 == 19) s.cardHeight *= 0.95;
  }

  const std::array<Background, 4> common{Background::Plain, Background::Wood, Background::Cloth,
                                         Background::Clutter};
  if (easy) {
    s.background = chance(rng, 0.5) ? Background::Plain : Background::Wood;
  } else if (hard && chance(rng, 0.2)) {
    s.background = Background::Dark;
  } else {
    // The remainder keeps the index valid should the draw round up to 4.
    s.background = common[static_cast<std::size_t>(uniform(rng, 0, 4)) % 4];
  }

  s.style.border = BorderStyle::Black;
  if (!easy) {
    // One draw covers both rare borders: on hard, below 0.15 is white and 0.15 to 0.25 borderless;
    // on medium, below 0.08 is white and the rest stays black.
    const double r = uniform(rng, 0, 1);
    if (r < (hard ? 0.15 : 0.08)) {
      s.style.border = BorderStyle::White;
    } else if (hard && r < 0.25) {
      s.style.border = BorderStyle::Borderless;
    }
  }
  s.style.number = chance(rng, easy ? 0 : 0.25) ? NumberStyle::WithTotal : NumberStyle::Padded;
  s.style.boldBottomText = chance(rng, 0.5);
  // The short-circuit means only easy scenes use a draw here; drawing unconditionally would shift
  // every later value of the other levels.
  s.style.artistLine = !easy || chance(rng, 0.5);
  s.style.whiteTitle = !easy && chance(rng, 0.05);

  s.shadow = !easy || chance(rng, 0.5);
  s.finger = chance(rng, easy ? 0 : hard ? 0.3 : 0.1);
  s.glare = chance(rng, easy ? 0 : hard ? 0.4 : 0.2) ? uniform(rng, 0.1, hard ? 0.6 : 0.3) : 0;
  s.lightVariation = easy ? uniform(rng, 0, 0.1) : hard ? uniform(rng, 0.2, 0.5) : uniform(rng, 0.1, 0.35);
  s.blurSigma = easy ? uniform(rng, 0, 0.5) : hard ? uniform(rng, 0.4, 1.2) : uniform(rng, 0, 0.8);
  s.motionBlur = hard && chance(rng, 0.25) ? uniform(rng, 3, 7) : 0;
  s.noiseSigma = easy ? uniform(rng, 0, 2) : hard ? uniform(rng, 2, 6) : uniform(rng, 1, 4);
  s.jpegQuality = static_cast<int>(easy   ? uniform(rng, 88, 96)
                                   : hard ? uniform(rng, 55, 85)
                                          : uniform(rng, 75, 92));

  // Beyond easy, the type faces, corners and finishes of many printings, drawn last so the
  // draws above stay as they were.
  if (!easy) {
    auto pick = [&](const QStringList& list) {
      // The upper limit keeps the index on the last entry should the draw round up to the list's
      // size.
      return list[std::min<qsizetype>(list.size() - 1, static_cast<qsizetype>(uniform(rng, 0, list.size())))];
    };
    s.style.titleFamily = pick(titleFamilies());
    s.style.titleBold = chance(rng, 0.7);
    const double width = uniform(rng, 0, 1);
    // 20 % of names are narrowed to 85 %, 15 % widened to 112 % and the rest keep their normal
    // width.
    s.style.titleStretch = width < 0.2 ? 85 : width > 0.85 ? 112 : 100;
    s.style.cornerFamily = pick(cornerFamilies());
    // Replaces whichever number style was chosen above.
    if (chance(rng, 0.15)) s.style.number = NumberStyle::PaddedWithTotal;
    s.style.foil = chance(rng, 0.1);
    // writeDataset leaves set and number empty for these cards, because the picture does not show
    // them.
    s.style.cornerLines = !chance(rng, hard ? 0.08 : 0.04);

    // Sleeved cards: a coloured back (or a clear one) around the card, haze and a band of
    // reflected light, anywhere on the card.
    if (chance(rng, hard ? 0.45 : 0.3)) {
      Sleeve& v = s.sleeve;
      v.on = true;
      static const std::array<cv::Vec3f, 7> backs{cv::Vec3f(25, 25, 25),    cv::Vec3f(120, 50, 20),
                                                  cv::Vec3f(30, 30, 150),   cv::Vec3f(40, 110, 30),
                                                  cv::Vec3f(110, 40, 90),   cv::Vec3f(235, 235, 235),
                                                  cv::Vec3f(220, 220, 220)};
      const auto back = static_cast<std::size_t>(uniform(rng, 0, backs.size())) % backs.size();
      v.colour = backs[back];
      v.opacity = back + 1 == backs.size() ? uniform(rng, 0.1, 0.3) : 1.0;  // the last is clear
      v.margin = uniform(rng, 0.02, 0.04);
      v.haze = hard ? uniform(rng, 0.04, 0.12) : uniform(rng, 0.02, 0.08);
      // Three sleeves in ten get no sheen; 0 makes sleeved skip the band.
      v.sheen = chance(rng, 0.7) ? (hard ? uniform(rng, 0.15, 0.5) : uniform(rng, 0.08, 0.3)) : 0;
      v.sheenAngleDeg = uniform(rng, -70, 70);
      v.sheenAt = uniform(rng, 0, 1);
      v.sheenWidth = uniform(rng, 0.04, 0.2);
    }
  }
  return s;
}

Scene renderScene(const SceneSpec& sceneSpec, std::mt19937& rng) {
  Scene scene;
  const cv::Size size(sceneSpec.width, sceneSpec.height);
  // Float channels on a 0 to 255 scale let glare, noise and light push values past either end;
  // they are clipped once, in the conversion to 8 bits near the end.
  cv::Mat canvas = background(sceneSpec, rng);  // CV_32FC3

  if (sceneSpec.card) {
    scene.hasCard = true;
    scene.corners = projectedCorners(sceneSpec);
    scene.zoneShare = zoneShare(scene.corners, size);
    QImage card = renderCard(*sceneSpec.card, static_cast<int>(std::lround(sceneSpec.cardHeight)),
                             sceneSpec.style, rng);
    // The picture that is warped into the frame: the card, or the sleeve with the card in it.
    std::array<cv::Point2d, 4> outline = scene.corners;
    // Only the picture and its outline grow with the sleeve. The corners and zone share reported
    // in the scene stay those of the bare card.
    if (sceneSpec.sleeve.on) {
      card = sleeved(card, sceneSpec.sleeve);
      outline = projectedCorners(sceneSpec, sceneSpec.sleeve.margin);
    }
    const cv::Mat bgra = bgraView(card);
    const std::array<cv::Point2f, 4> src{cv::Point2f(0, 0), cv::Point2f(float(bgra.cols), 0),
                                         cv::Point2f(float(bgra.cols), float(bgra.rows)),
                                         cv::Point2f(0, float(bgra.rows))};
    std::array<cv::Point2f, 4> dst;
    for (int i = 0; i < 4; ++i) dst[i] = cv::Point2f(float(outline[i].x), float(outline[i].y));
    const cv::Mat h = cv::getPerspectiveTransform(src.data(), dst.data());
    cv::Mat warped;
    // Pixels outside the outline become fully transparent, so the warped alpha doubles as the
    // card's mask for the shadow, the blending and the glare.
    cv::warpPerspective(bgra, warped, h, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::Mat warpedF;
    warped.convertTo(warpedF, CV_32FC4, 1.0 / 255);
    std::vector<cv::Mat> ch;
    cv::split(warpedF, ch);
    cv::Mat alpha = ch[3];

    if (sceneSpec.shadow) {
      cv::Mat shadow;
      // The shadow is the card's own mask moved right and down and then blurred. It must darken
      // the canvas before the card is blended in, or it would fall on the card itself; under full
      // shadow 55 % of the brightness remains.
      const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, uniform(rng, 4, 14), 0, 1, uniform(rng, 6, 16));
      cv::warpAffine(alpha, shadow, shift, size);
      cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 9);
      for (int y = 0; y < size.height; ++y) {
        auto* o = canvas.ptr<cv::Vec3f>(y);
        const float* s = shadow.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) o[x] *= 1.0f - 0.45f * s[x];
      }
    }
    // Premultiplied colour over the background.
    for (int y = 0; y < size.height; ++y) {
      auto* o = canvas.ptr<cv::Vec3f>(y);
      const float* a = alpha.ptr<float>(y);
      const float* b = ch[0].ptr<float>(y);
      const float* g = ch[1].ptr<float>(y);
      const float* r = ch[2].ptr<float>(y);
      for (int x = 0; x < size.width; ++x) {
        if (a[x] <= 0) continue;
        // The card's colour already carries its alpha, so only the background is weighted: at an
        // alpha of 0.5, half the background is added to a card colour that is already halved.
        o[x] = o[x] * (1 - a[x]) + cv::Vec3f(b[x], g[x], r[x]) * 255.0f;
      }
    }

    if (sceneSpec.glare > 0) {
      // The spot's centre lies on the card's diagonal, 20 to 80 % of the way from the top left
      // corner to the bottom right.
      const cv::Point2d c = scene.corners[0] + (scene.corners[2] - scene.corners[0]) * uniform(rng, 0.2, 0.8);
      const double radius = sceneSpec.cardHeight * uniform(rng, 0.1, 0.3);
      for (int y = 0; y < size.height; ++y) {
        auto* o = canvas.ptr<cv::Vec3f>(y);
        const float* a = alpha.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
          const double d2 = ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / (radius * radius);
          // Beyond three radii the falloff is under e^-9, about 0.0001, too faint to show, so the
          // exponential is skipped. Multiplying by alpha below keeps the light on the card and its
          // sleeve.
          if (d2 > 9) continue;
          const float g = float(sceneSpec.glare * 255 * std::exp(-d2) * a[x]);
          o[x] += cv::Vec3f(g, g, g);
        }
      }
    }

    if (sceneSpec.finger) {
      const int corner = static_cast<int>(uniform(rng, 0, 4)) % 4;
      const cv::Point2d at = scene.corners[corner];
      const cv::Point2d centre = (scene.corners[0] + scene.corners[2]) * 0.5;
      cv::Point2d out = at - centre;
      // Scales to a unit vector pointing away from the card's centre; the lower limit of 1
      // prevents a division by zero if corner and centre coincide.
      out *= 1.0 / std::max(1.0, std::hypot(out.x, out.y));
      const double len = sceneSpec.cardHeight * 0.16;
      const double angle = std::atan2(out.y, out.x) * 180 / M_PI + uniform(rng, -30, 30);
      // For a card 600 px high, len is 96: the ellipse's centre lies 24 px beyond the corner, so
      // the fingertip reaches about 72 px back over the card when it points straight at the
      // centre.
      const cv::Point2d fc = at + out * (len * 0.25);
      cv::Mat fingerMask = cv::Mat::zeros(size, CV_32F);
      cv::ellipse(fingerMask, cv::Point(int(fc.x), int(fc.y)), cv::Size(int(len), int(len * 0.28)), angle, 0,
                  360, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
      cv::GaussianBlur(fingerMask, fingerMask, cv::Size(0, 0), 2);
      const cv::Vec3f skin = randomColour(rng, cv::Vec3d(110, 140, 190), cv::Vec3d(150, 175, 230));
      for (int y = 0; y < size.height; ++y) {
        auto* o = canvas.ptr<cv::Vec3f>(y);
        const float* m = fingerMask.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) o[x] = o[x] * (1 - m[x]) + skin * m[x];
      }
    }
  }

  if (sceneSpec.lightVariation > 0) {
    const cv::Mat field = smoothField(size, 3, 2, rng);
    const double red = uniform(rng, 0.94, 1.06), blue = uniform(rng, 0.94, 1.06);
    const cv::Vec3f cast(float(blue), 1.0f, float(red));
    for (int y = 0; y < size.height; ++y) {
      auto* o = canvas.ptr<cv::Vec3f>(y);
      const float* f = field.ptr<float>(y);
      for (int x = 0; x < size.width; ++x) {
        // With a variation of 0.5 the factor runs from 0.5 where the field is 0 to 1.1 where it is
        // 1. The cast then tints red and blue by up to 6 % and leaves green alone.
        const float k = float(1.0 - sceneSpec.lightVariation + sceneSpec.lightVariation * 1.2 * f[x]);
        o[x] = cv::Vec3f(o[x][0] * k * cast[0], o[x][1] * k * cast[1], o[x][2] * k * cast[2]);
      }
    }
  }
  // An empty kernel size tells OpenCV to derive it from sigma, which must then be positive; the
  // threshold also skips blurs too weak to see.
  if (sceneSpec.blurSigma > 0.05) cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), sceneSpec.blurSigma);
  if (sceneSpec.motionBlur >= 1) {
    // Setting the lowest bit makes the size odd, so the kernel has a middle pixel: 3.2 rounds up
    // to 4 and becomes 5, while 6.1 becomes 7.
    const int k = static_cast<int>(std::ceil(sceneSpec.motionBlur)) | 1;
    cv::Mat kernel = cv::Mat::zeros(k, k, CV_32F);
    const double a = uniform(rng, 0, M_PI);
    cv::line(kernel, cv::Point2d(k / 2.0 - std::cos(a) * k / 2, k / 2.0 - std::sin(a) * k / 2),
             cv::Point2d(k / 2.0 + std::cos(a) * k / 2, k / 2.0 + std::sin(a) * k / 2), cv::Scalar(1), 1);
    // Dividing by the sum of the drawn line makes the weights add up to 1, so the smear keeps the
    // image's brightness.
    kernel /= std::max(1.0, cv::sum(kernel)[0]);
    cv::filter2D(canvas, canvas, -1, kernel);
  }
  // Added after both blurs, which would otherwise smooth the grain away.
  if (sceneSpec.noiseSigma > 0) addFineNoise(canvas, sceneSpec.noiseSigma, rng);

  canvas.convertTo(scene.image, CV_8UC3);
  if (sceneSpec.jpegQuality > 0) {
    cv::imencode(".jpg", scene.image, scene.jpeg, {cv::IMWRITE_JPEG_QUALITY, sceneSpec.jpegQuality});
    // Decoding the bytes again gives the image the same compression artefacts as the JPEG. With a
    // quality of 0 or less, jpeg stays empty and the image uncompressed.
    scene.image = cv::imdecode(scene.jpeg, cv::IMREAD_COLOR);
  }
  return scene;
}

}  // namespace qm::cardgen
