#include "recognition/CardDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

// Contours are searched on a reduced copy: enough detail for a card's outline at a fraction
// of the cost. The corners are then refined on the full frame.
constexpr int kWorkLongSide = 640;
constexpr int kSamplesPerSide = 32;
// Sides are sampled away from the corners, which are rounded on real cards and often under a
// finger.
constexpr double kCornerMargin = 0.12;
constexpr double kMinSideSupport = 0.25;

using Quad = std::array<cv::Point2d, 4>;  // top-left, top-right, bottom-right, bottom-left (pixels)

struct Line {
  cv::Point2d point;
  cv::Point2d direction;  // unit length
};

double length(const cv::Point2d& v) { return std::hypot(v.x, v.y); }

cv::Mat toBgr(const cv::Mat& frame) {
  if (frame.type() == CV_8UC3) return frame;
  cv::Mat bgr;
  if (frame.type() == CV_8UC1) {
    cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
  } else if (frame.type() == CV_8UC4) {
    cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
  }
  return bgr;
}

// Orders four points as they appear in the image: the top-left is the one with the smallest
// x + y, the others follow clockwise around the centre.
Quad orderCorners(const std::vector<cv::Point2d>& pts) {
  cv::Point2d centre(0, 0);
  for (const auto& p : pts) centre += p;
  centre *= 0.25;
  std::vector<cv::Point2d> sorted = pts;
  std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  // atan2 with y pointing down runs clockwise on screen.
  std::size_t start = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    if (sorted[i].x + sorted[i].y < sorted[start].x + sorted[start].y) start = i;
  }
  Quad q;
  for (std::size_t i = 0; i < 4; ++i) q[i] = sorted[(start + i) % 4];
  return q;
}

bool isConvex(const Quad& q) {
  double sign = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d a = q[(i + 1) % 4] - q[i];
    const cv::Point2d b = q[(i + 2) % 4] - q[(i + 1) % 4];
    const double cross = a.x * b.y - a.y * b.x;
    if (std::abs(cross) < 1e-9) return false;
    if (sign == 0) sign = cross;
    if ((cross > 0) != (sign > 0)) return false;
  }
  return true;
}

std::optional<cv::Point2d> intersect(const Line& a, const Line& b) {
  const double det = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
  if (std::abs(det) < 1e-6) return std::nullopt;
  const cv::Point2d d = b.point - a.point;
  const double t = (d.x * b.direction.y - d.y * b.direction.x) / det;
  return a.point + a.direction * t;
}

// One channel's value at a sub-pixel position (bilinear), or -1 outside the image.
double sampleChannel(const cv::Mat& bgr, double x, double y, int channel) {
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  if (x0 < 0 || y0 < 0 || x0 + 1 >= bgr.cols || y0 + 1 >= bgr.rows) return -1;
  const double fx = x - x0;
  const double fy = y - y0;
  const auto* r0 = bgr.ptr<cv::Vec3b>(y0);
  const auto* r1 = bgr.ptr<cv::Vec3b>(y0 + 1);
  return (1 - fy) * ((1 - fx) * r0[x0][channel] + fx * r0[x0 + 1][channel]) +
         fy * ((1 - fx) * r1[x0][channel] + fx * r1[x0 + 1][channel]);
}

// A line through the largest set of points that agree within `tolerance`, refitted by least
// squares on them. Pairs are drawn in a fixed pattern, so the result is repeatable.
std::optional<Line> robustLine(const std::vector<cv::Point2f>& points, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return std::nullopt;
  constexpr int kTrials = 40;
  int bestCount = -1;
  Line best;
  for (int k = 0; k < kTrials; ++k) {
    const int i = (k * n) / kTrials;
    const int j = (i + n / 2 + k * 7) % n;
    const cv::Point2d a = points[i];
    const cv::Point2d d = cv::Point2d(points[j]) - a;
    const double len = length(d);
    if (len < 1e-6) continue;
    const cv::Point2d normal(-d.y / len, d.x / len);
    int count = 0;
    for (const auto& p : points) count += std::abs((cv::Point2d(p) - a).dot(normal)) <= tolerance;
    if (count > bestCount) {
      bestCount = count;
      best = Line{a, d * (1.0 / len)};
    }
  }
  if (bestCount < 2) return std::nullopt;
  const cv::Point2d normal(-best.direction.y, best.direction.x);
  std::vector<cv::Point2f> inliers;
  for (const auto& p : points) {
    if (std::abs((cv::Point2d(p) - best.point).dot(normal)) <= tolerance) inliers.push_back(p);
  }
  cv::Vec4f fit;
  cv::fitLine(inliers, fit, cv::DIST_L2, 0, 0.01, 0.01);
  return Line{{fit[2], fit[3]}, {fit[0], fit[1]}};
}

struct EdgeHit {
  cv::Point2d point;
  double strength = 0;
};

// Looks along the normal of a side for the strongest colour step near the estimate.
std::optional<EdgeHit> strongestStep(const cv::Mat& bgr, const cv::Point2d& at, const cv::Point2d& normal,
                                     double radius) {
  const int steps = static_cast<int>(std::ceil(radius));
  std::vector<std::array<double, 3>> profile(2 * steps + 3);
  for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
    const double t = i - steps - 1;
    for (int c = 0; c < 3; ++c) {
      profile[i][c] = sampleChannel(bgr, at.x + normal.x * t, at.y + normal.y * t, c);
      if (profile[i][c] < 0) return std::nullopt;
    }
  }
  std::vector<double> strength(profile.size(), 0);
  double best = 0;
  for (int i = 1; i + 1 < static_cast<int>(profile.size()); ++i) {
    for (int c = 0; c < 3; ++c) strength[i] += std::abs(profile[i + 1][c] - profile[i - 1][c]);
    best = std::max(best, strength[i]);
  }
  // The card's own edge is the outermost clear step: the border's inner edge and the frame
  // lie inside it, and a soft shadow outside gives only weak steps.
  int bestIndex = -1;
  for (int i = static_cast<int>(profile.size()) - 2; i >= 1; --i) {
    if (strength[i] >= 0.6 * best && strength[i] > 0) {
      while (i > 1 && strength[i - 1] > strength[i]) --i;  // climb to the local peak
      bestIndex = i;
      break;
    }
  }
  if (bestIndex < 0) return std::nullopt;
  const double t = bestIndex - steps - 1;
  return EdgeHit{at + normal * t, strength[bestIndex]};
}

struct Refined {
  Quad quad;
  // Per side, the share of its samples that sit on a clear edge along the fitted line.
  std::array<double, 4> support{};
  double mean() const { return (support[0] + support[1] + support[2] + support[3]) / 4; }
  double weakest() const { return std::min({support[0], support[1], support[2], support[3]}); }
};

// Fits each side to the colour steps found along it and takes the corners where the sides
// meet, so rounded or covered corners still give the card's true corner points.
Refined refine(const cv::Mat& bgr, const Quad& initial, double radius) {
  constexpr double kMinStep = 36;  // summed over three channels, after the light blur
  std::array<Line, 4> lines;
  const cv::Point2d centre = (initial[0] + initial[1] + initial[2] + initial[3]) * 0.25;
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d a = initial[s];
    const cv::Point2d b = initial[(s + 1) % 4];
    const cv::Point2d dir = (b - a) * (1.0 / std::max(1e-9, length(b - a)));
    cv::Point2d normal(-dir.y, dir.x);
    if ((a - centre).dot(normal) < 0) normal = -normal;  // outward
    lines[s] = Line{a, dir};
    std::vector<cv::Point2f> strong;
    for (int i = 0; i < kSamplesPerSide; ++i) {
      const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / kSamplesPerSide;
      const auto hit = strongestStep(bgr, a + (b - a) * f, normal, radius);
      if (!hit || hit->strength < kMinStep) continue;
      strong.emplace_back(static_cast<float>(hit->point.x), static_cast<float>(hit->point.y));
    }
    if (strong.size() >= 6) {
      if (auto line = robustLine(strong, 1.5)) lines[s] = *line;
    }
  }

  Refined out{initial, {}};
  // A corner may move further than the search radius: the simplified outline cuts rounded or
  // covered corners short.
  const double shortest = std::min(length(initial[1] - initial[0]), length(initial[3] - initial[0]));
  const double reach = std::max(radius * 3, 0.2 * shortest);
  Quad corners;
  for (int i = 0; i < 4; ++i) {
    // Corner i joins the side ending there (i - 1) and the side starting there (i).
    const auto p = intersect(lines[(i + 3) % 4], lines[i]);
    if (!p || length(*p - initial[i]) > reach) return out;
    corners[i] = *p;
  }
  if (!isConvex(corners)) return out;

  // Support: along each fitted side, how often the colour changes clearly across it. A side
  // laid through texture or type finds steps only here and there.
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d a = corners[s];
    const cv::Point2d b = corners[(s + 1) % 4];
    const cv::Point2d dir = (b - a) * (1.0 / std::max(1e-9, length(b - a)));
    const cv::Point2d n(-dir.y, dir.x);
    int supported = 0;
    for (int i = 0; i < kSamplesPerSide; ++i) {
      const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / kSamplesPerSide;
      const cv::Point2d at = a + (b - a) * f;
      double step = 0;
      for (int c = 0; c < 3; ++c) {
        const double outer = sampleChannel(bgr, at.x + n.x * 2, at.y + n.y * 2, c);
        const double inner = sampleChannel(bgr, at.x - n.x * 2, at.y - n.y * 2, c);
        if (outer < 0 || inner < 0) {
          step = 0;
          break;
        }
        step += std::abs(outer - inner);
      }
      if (step >= kMinStep) ++supported;
    }
    out.support[s] = static_cast<double>(supported) / kSamplesPerSide;
  }
  out.quad = corners;
  return out;
}

// Colour steps along a profile: the summed change over three channels across ±1 sample.
// Empty when the profile leaves the image.
std::vector<double> stepProfile(const cv::Mat& bgr, const cv::Point2d& at, const cv::Point2d& normal, int from,
                                int to, std::vector<cv::Vec3d>* colours = nullptr) {
  const int n = to - from + 3;
  std::vector<cv::Vec3d> profile(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = from - 1 + i;
    for (int c = 0; c < 3; ++c) {
      profile[i][c] = sampleChannel(bgr, at.x + normal.x * t, at.y + normal.y * t, c);
      if (profile[i][c] < 0) return {};
    }
  }
  std::vector<double> strength(static_cast<std::size_t>(n - 2), 0);
  for (int i = 1; i + 1 < n; ++i) {
    for (int c = 0; c < 3; ++c) strength[i - 1] += std::abs(profile[i + 1][c] - profile[i - 1][c]);
  }
  if (colours) colours->assign(profile.begin() + 1, profile.end() - 1);
  return strength;
}

// A card's border (black, white or silver) is a band of one colour between the frame and the
// card's edge. When the outline has settled on the frame or on the text line above the bottom
// edge, each side is moved outward onto a straight edge parallel to it, if the band between
// them is of one colour. Background texture rarely gives an edge straight and parallel along
// most of a side, and the band under it is not of one colour.
Quad extendOutward(const cv::Mat& bgr, const Quad& quad) {
  constexpr int kSamples = 32;
  constexpr double kStep = 20;       // weaker than a side's own test: black border on a dark table
  constexpr double kAgreement = 0.5;  // share of samples whose step lies on the new line
  std::array<Line, 4> lines;
  bool moved = false;
  const cv::Point2d centre = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25;
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d a = quad[s];
    const cv::Point2d b = quad[(s + 1) % 4];
    const double len = length(b - a);
    const cv::Point2d dir = (b - a) * (1.0 / std::max(1e-9, len));
    cv::Point2d normal(-dir.y, dir.x);
    if ((a - centre).dot(normal) < 0) normal = -normal;
    lines[s] = Line{a, dir};
    // The border is a few per cent of the card's extent across this side; the bottom one,
    // below the text line, up to about a tenth.
    const double across = (length(quad[(s + 3) % 4] - a) + length(quad[(s + 2) % 4] - b)) / 2;
    const int reach = static_cast<int>(std::ceil(0.11 * across));
    constexpr int kFrom = 3;
    if (reach < kFrom + 3) continue;
    // Per sample: its step peaks beyond the current side and the colours along the way.
    std::vector<std::vector<int>> peaks(kSamples);
    std::vector<std::vector<cv::Vec3d>> colours(kSamples);
    std::vector<cv::Point2d> origins(kSamples);
    std::vector<int> votes(static_cast<std::size_t>(reach + 2), 0);
    for (int i = 0; i < kSamples; ++i) {
      const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / kSamples;
      origins[i] = a + (b - a) * f;
      const std::vector<double> strength = stepProfile(bgr, origins[i], normal, 0, reach + 1, &colours[i]);
      if (strength.empty()) continue;
      std::vector<char> hit(votes.size(), 0);
      for (int t = kFrom; t <= reach; ++t) {
        if (strength[t] < kStep || strength[t] < strength[t - 1] || strength[t] < strength[t + 1]) continue;
        peaks[i].push_back(t);
        for (int d = -1; d <= 1; ++d) hit[static_cast<std::size_t>(t + d)] = 1;
      }
      for (std::size_t t = 0; t < votes.size(); ++t) votes[t] += hit[t];
    }
    // The outermost offset most samples agree on, whose band is of one colour.
    if (getenv("QMDBG")) { fprintf(stderr, "side %d reach %d votes:", s, reach); for (int v : votes) fprintf(stderr, " %d", v); fprintf(stderr, "\n"); }
    for (int t = reach; t >= kFrom; --t) {
      if (votes[static_cast<std::size_t>(t)] < kAgreement * kSamples) continue;
      if (votes[static_cast<std::size_t>(t)] < votes[static_cast<std::size_t>(t - 1)]) continue;
      std::vector<cv::Point2f> onEdge;
      std::vector<cv::Vec3d> band;
      for (int i = 0; i < kSamples; ++i) {
        for (int p : peaks[i]) {
          if (std::abs(p - t) > 2) continue;
          const cv::Point2d q = origins[i] + normal * p;
          onEdge.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
          // The band's colour halfway between the old side and the new one.
          band.push_back(colours[i][static_cast<std::size_t>(std::max(1, p / 2))]);
          break;
        }
      }
      if (onEdge.size() < kAgreement * kSamples) continue;
      cv::Vec3d middle;
      for (int c = 0; c < 3; ++c) {
        std::vector<double> v;
        for (const auto& x : band) v.push_back(x[c]);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        middle[c] = v[v.size() / 2];
      }
      int alike = 0;
      for (const auto& x : band) alike += std::abs(x[0] - middle[0]) + std::abs(x[1] - middle[1]) + std::abs(x[2] - middle[2]) < 60;
      if (getenv("QMDBG")) fprintf(stderr, "  t=%d onEdge=%zu alike=%d\n", t, onEdge.size(), alike);
      if (alike < 0.7 * band.size()) continue;
      const auto line = robustLine(onEdge, 1.5);
      if (getenv("QMDBG") && line) fprintf(stderr, "  dot=%f\n", line->direction.dot(normal));
      if (!line || std::abs(line->direction.dot(normal)) > 0.05) continue;
      lines[s] = *line;
      moved = true;
      break;
    }
  }
  if (!moved) return quad;
  Quad out;
  for (int i = 0; i < 4; ++i) {
    const auto p = intersect(lines[(i + 3) % 4], lines[i]);
    if (!p) return quad;
    out[i] = *p;
  }
  return isConvex(out) ? out : quad;
}

// Reduces a contour to four corners: its convex hull simplified with a growing tolerance gives
// rough corners; lines fitted to the contour points along each rough side give the corners.
std::optional<Quad> fitQuad(const std::vector<cv::Point>& contour) {
  std::vector<cv::Point> hull;
  cv::convexHull(contour, hull);
  const double perimeter = cv::arcLength(hull, true);
  std::vector<cv::Point> approx;
  std::optional<Quad> rough;
  for (double eps = 0.01; eps <= 0.06 && !rough; eps += 0.01) {
    cv::approxPolyDP(hull, approx, eps * perimeter, true);
    if (approx.size() < 4) return std::nullopt;
    if (approx.size() == 4) {
      const Quad q = orderCorners(std::vector<cv::Point2d>(approx.begin(), approx.end()));
      if (!isConvex(q)) return std::nullopt;
      rough = q;
    }
  }
  if (!rough) return std::nullopt;

  std::array<Line, 4> lines;
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d a = (*rough)[s];
    const cv::Point2d b = (*rough)[(s + 1) % 4];
    const double len = length(b - a);
    const cv::Point2d dir = (b - a) * (1.0 / std::max(1e-9, len));
    const cv::Point2d n(-dir.y, dir.x);
    const double tolerance = std::max(3.0, 0.04 * len);
    std::vector<cv::Point2f> near;
    for (const cv::Point& p : contour) {
      const cv::Point2d d = cv::Point2d(p) - a;
      const double along = d.dot(dir);
      if (along < 0.1 * len || along > 0.9 * len || std::abs(d.dot(n)) > tolerance) continue;
      near.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    lines[s] = Line{a, dir};
    if (near.size() >= 8) {
      if (auto line = robustLine(near, 1.5)) lines[s] = *line;
    }
  }
  Quad q;
  for (int i = 0; i < 4; ++i) {
    const auto p = intersect(lines[(i + 3) % 4], lines[i]);
    if (!p) return rough;
    q[i] = *p;
  }
  if (!isConvex(q)) return rough;
  return q;
}

double overlap(const cv::Rect2d& a, const cv::Rect2d& b) {
  const double inter = (a & b).area();
  const double uni = a.area() + b.area() - inter;
  return uni > 0 ? inter / uni : 0;
}

struct Candidate {
  Quad quad;
  double confidence;
  cv::Rect2d box;
};

}  // namespace

CardDetector::CardDetector(CardDetectorSettings settings) : settings_(settings) {}

std::vector<CardOutline> CardDetector::detectRectangles(const cv::Mat& frame) const {
  if (frame.empty() || frame.depth() != CV_8U) return {};
  const cv::Mat bgr = toBgr(frame);
  if (bgr.empty()) return {};

  const double scale = std::min(1.0, static_cast<double>(kWorkLongSide) / std::max(bgr.cols, bgr.rows));
  cv::Mat small;
  if (scale < 1.0) {
    cv::resize(bgr, small, cv::Size(), scale, scale, cv::INTER_AREA);
  } else {
    small = bgr;
  }
  cv::GaussianBlur(small, small, cv::Size(5, 5), 0);

  std::vector<cv::Mat> channels;
  cv::split(small, channels);
  const double minSide = settings_.minimumSize * std::min(bgr.cols, bgr.rows);
  const double minSmallArea = 0.5 * (minSide * scale) * (minSide * scale);
  cv::Mat blurred;
  cv::GaussianBlur(bgr, blurred, cv::Size(3, 3), 0);
  const double radius = std::max(4.0, 1.5 / scale + 2);

  // Two edge maps: a strict one that ignores the texture of tables and mats, and a lenient one
  // for a card whose edge barely stands out from its ground.
  std::vector<std::vector<cv::Point>> contours;
  for (const auto& [low, high] : {std::pair{40.0, 110.0}, std::pair{15.0, 45.0}}) {
    cv::Mat edges = cv::Mat::zeros(small.size(), CV_8U);
    cv::Mat e;
    for (const cv::Mat& c : channels) {
      cv::Canny(c, e, low, high);
      edges |= e;
    }
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(edges, found, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    for (auto& c : found) {
      if (c.size() >= 4 && std::abs(cv::contourArea(c)) >= minSmallArea) contours.push_back(std::move(c));
    }
  }

  std::vector<Candidate> candidates;
  for (const auto& contour : contours) {
    auto quad = fitQuad(contour);
    if (!quad) continue;
    for (auto& p : *quad) p *= 1.0 / scale;
    Refined r = refine(blurred, *quad, radius);
    if (r.weakest() > 0) {
      // A second pass from the refined corners settles sides the first pass started off.
      const Refined again = refine(blurred, r.quad, radius);
      if (again.mean() >= r.mean()) r = again;
    }
    if (r.weakest() >= kMinSideSupport) {
      const Quad wider = extendOutward(blurred, r.quad);
      if (wider != r.quad) {
        const Refined outer = refine(blurred, wider, radius);
        if (getenv("QMDBG")) fprintf(stderr, "outer support %f %f %f %f\n", outer.support[0], outer.support[1], outer.support[2], outer.support[3]);
        if (outer.weakest() >= kMinSideSupport && outer.mean() >= settings_.minimumConfidence) r = outer;
      }
    }
    const Quad& q = r.quad;
    const double top = length(q[1] - q[0]);
    const double bottom = length(q[2] - q[3]);
    const double left = length(q[3] - q[0]);
    const double right = length(q[2] - q[1]);
    const double horizontal = (top + bottom) / 2;
    const double vertical = (left + right) / 2;
    const double aspect = std::min(horizontal, vertical) / std::max(horizontal, vertical);
    if (aspect < settings_.minimumAspectRatio || aspect > settings_.maximumAspectRatio) continue;
    if (std::min({top, bottom, left, right}) < minSide) continue;
    // Every side must sit on an edge; three good sides and an invented fourth are no card.
    if (r.weakest() < kMinSideSupport || r.mean() < settings_.minimumConfidence) continue;
    std::vector<cv::Point2d> pts(q.begin(), q.end());
    const cv::Rect2d box = cv::boundingRect(std::vector<cv::Point2f>(pts.begin(), pts.end()));
    // The two sides of one thick edge, and the two edge maps, give the same card more than
    // once; keep the better fit. The frame just inside the border is not the same card.
    bool merged = false;
    for (Candidate& c : candidates) {
      if (overlap(c.box, box) > 0.96) {
        if (r.mean() > c.confidence) c = Candidate{q, r.mean(), box};
        merged = true;
        break;
      }
    }
    if (!merged) candidates.push_back(Candidate{q, r.mean(), box});
  }

  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.confidence > b.confidence; });
  if (static_cast<int>(candidates.size()) > settings_.maximumObservations) {
    candidates.resize(std::max(0, settings_.maximumObservations));
  }

  const double w = bgr.cols;
  const double h = bgr.rows;
  auto norm = [&](const cv::Point2d& p) { return QPointF(p.x / w, 1.0 - p.y / h); };
  std::vector<CardOutline> out;
  for (const Candidate& c : candidates) {
    CardOutline o;
    o.confidence = static_cast<float>(std::clamp(c.confidence, 0.0, 1.0));
    o.topLeft = norm(c.quad[0]);
    o.topRight = norm(c.quad[1]);
    o.bottomRight = norm(c.quad[2]);
    o.bottomLeft = norm(c.quad[3]);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const QPointF& p : {o.topLeft, o.topRight, o.bottomRight, o.bottomLeft}) {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      minY = std::min(minY, p.y());
      maxY = std::max(maxY, p.y());
    }
    o.boundingBox = QRectF(minX, minY, maxX - minX, maxY - minY);
    out.push_back(o);
  }
  return out;
}

std::optional<CardOutline> CardDetector::detectCard(const cv::Mat& frame) const {
  const std::vector<CardOutline> all = detectRectangles(frame);
  const CardOutline* best = nullptr;
  for (const CardOutline& o : all) {
    const double area = o.boundingBox.width() * o.boundingBox.height();
    if (!best || area > best->boundingBox.width() * best->boundingBox.height()) best = &o;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<cv::Mat> CardDetector::perspectiveCorrect(const cv::Mat& frame, const CardOutline& outline) {
  if (frame.empty()) return std::nullopt;
  const double w = frame.cols;
  const double h = frame.rows;
  auto px = [&](const QPointF& p) { return cv::Point2f(float(p.x() * w), float((1.0 - p.y()) * h)); };
  const std::array<cv::Point2f, 4> src{px(outline.topLeft), px(outline.topRight), px(outline.bottomRight),
                                       px(outline.bottomLeft)};
  for (const auto& p : src) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  }
  auto dist = [](const cv::Point2f& a, const cv::Point2f& b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const int outW = static_cast<int>(std::lround(std::max(dist(src[0], src[1]), dist(src[3], src[2]))));
  const int outH = static_cast<int>(std::lround(std::max(dist(src[0], src[3]), dist(src[1], src[2]))));
  if (outW < 2 || outH < 2) return std::nullopt;
  const std::array<cv::Point2f, 4> dst{cv::Point2f(0, 0), cv::Point2f(float(outW), 0),
                                       cv::Point2f(float(outW), float(outH)), cv::Point2f(0, float(outH))};
  const cv::Mat m = cv::getPerspectiveTransform(src.data(), dst.data());
  if (m.empty()) return std::nullopt;
  cv::Mat out;
  cv::warpPerspective(frame, out, m, cv::Size(outW, outH), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  if (out.empty()) return std::nullopt;
  return out;
}

cv::Mat matFromImage(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                     static_cast<size_t>(rgb.bytesPerLine()));
  cv::Mat bgr;
  cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

QImage imageFromMat(const cv::Mat& mat) {
  if (mat.empty() || mat.depth() != CV_8U) return {};
  cv::Mat rgb;
  switch (mat.channels()) {
    case 1:
      cv::cvtColor(mat, rgb, cv::COLOR_GRAY2RGB);
      break;
    case 3:
      cv::cvtColor(mat, rgb, cv::COLOR_BGR2RGB);
      break;
    case 4:
      cv::cvtColor(mat, rgb, cv::COLOR_BGRA2RGB);
      break;
    default:
      return {};
  }
  return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888).copy();
}

}  // namespace qm
