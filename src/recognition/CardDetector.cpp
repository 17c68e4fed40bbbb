#include "recognition/CardDetector.h"

#include "recognition/ImageFilters.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr double kOppositeSides = 0.6;
constexpr double kCardAspect = 63.0 / 88.0;  // short side over long side
// How far a card seen tilted strays from those proportions.
constexpr double kCardAspectSlack = 0.06;
// A card whose long side is under kSmallCard pixels is straightened to kEnlargedCard, at most
// kMostEnlarged times its size. Cards held up to a camera are larger and keep their size.
constexpr double kSmallCard = 400;
constexpr double kEnlargedCard = 800;
constexpr double kMostEnlarged = 4;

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

// The three channels' values at a sub-pixel position (bilinear) into `colour`; false outside the
// image. Detection settles its outlines from hundreds of thousands of these per frame: the four
// pixels are widened and weighed two channels at a time where the processor can, with the same
// arithmetic in the same order.
inline bool sampleColour(const cv::Mat& bgr, double x, double y, double* colour) {
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  if (x0 < 0 || y0 < 0 || x0 + 1 >= bgr.cols || y0 + 1 >= bgr.rows) return false;
  const double fx = x - x0;
  const double fy = y - y0;
  const uchar* r0 = bgr.ptr<uchar>(y0) + 3 * x0;
  const uchar* r1 = r0 + bgr.step[0];
#if defined(__SSE2__)
  // A row's two pixels (six bytes) as doubles: channels 0 and 1 of each, then channel 2 (the
  // upper lane is not used).
  struct Pair {
    __m128d first01, first2, second01, second2;
  };
  auto widen = [](const uchar* p) {
    std::uint32_t head;
    std::uint16_t tail;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + 4, sizeof tail);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_insert_epi16(_mm_cvtsi32_si128(static_cast<int>(head)), tail, 2);
    const __m128i words = _mm_unpacklo_epi8(bytes, zero);                         // c0 c1 c2 n0 n1 n2 0 0
    const __m128i first = _mm_unpacklo_epi16(words, zero);                        // c0 c1 c2 n0
    const __m128i second = _mm_unpacklo_epi16(_mm_srli_si128(words, 6), zero);    // n0 n1 n2 0
    return Pair{_mm_cvtepi32_pd(first), _mm_cvtepi32_pd(_mm_srli_si128(first, 8)), _mm_cvtepi32_pd(second),
                _mm_cvtepi32_pd(_mm_srli_si128(second, 8))};
  };
  const Pair top = widen(r0);
  const Pair bottom = widen(r1);
  const __m128d wx = _mm_set1_pd(fx), vx = _mm_set1_pd(1 - fx);
  const __m128d wy = _mm_set1_pd(fy), vy = _mm_set1_pd(1 - fy);
  auto mix = [&](__m128d a, __m128d b, __m128d c, __m128d d) {
    return _mm_add_pd(_mm_mul_pd(vy, _mm_add_pd(_mm_mul_pd(vx, a), _mm_mul_pd(wx, b))),
                      _mm_mul_pd(wy, _mm_add_pd(_mm_mul_pd(vx, c), _mm_mul_pd(wx, d))));
  };
  _mm_storeu_pd(colour, mix(top.first01, top.second01, bottom.first01, bottom.second01));
  _mm_store_sd(colour + 2, mix(top.first2, top.second2, bottom.first2, bottom.second2));
#else
  for (int c = 0; c < 3; ++c) {
    colour[c] = (1 - fy) * ((1 - fx) * r0[c] + fx * r0[3 + c]) + fy * ((1 - fx) * r1[c] + fx * r1[3 + c]);
  }
#endif
  return true;
}

// A line through the largest set of points that agree within `tolerance`, refitted by least
// squares on them. Pairs are drawn in a fixed pattern, so the result is repeatable.
std::optional<Line> robustLine(const std::vector<cv::Point2f>& points, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return std::nullopt;
  // Every trial measures every point, and a contour's side holds hundreds: they are widened to
  // doubles once, and measured two at a time where the processor can, with the same arithmetic.
  std::vector<double> xs(points.size()), ys(points.size());
  for (std::size_t m = 0; m < points.size(); ++m) {
    xs[m] = points[m].x;
    ys[m] = points[m].y;
  }
  auto agreeing = [&](const cv::Point2d& a, const cv::Point2d& normal) {
    long long count = 0;
    int m = 0;
#if defined(__SSE2__)
    const __m128d ax = _mm_set1_pd(a.x), ay = _mm_set1_pd(a.y);
    const __m128d nx = _mm_set1_pd(normal.x), ny = _mm_set1_pd(normal.y);
    const __m128d limit = _mm_set1_pd(tolerance), sign = _mm_set1_pd(-0.0);
    __m128i counted = _mm_setzero_si128();
    for (; m + 2 <= n; m += 2) {
      const __m128d across = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&xs[m]), ax), nx),
                                        _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(&ys[m]), ay), ny));
      counted = _mm_sub_epi64(counted, _mm_castpd_si128(_mm_cmple_pd(_mm_andnot_pd(sign, across), limit)));
    }
    alignas(16) long long lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counted);
    count = lanes[0] + lanes[1];
#endif
    for (; m < n; ++m) count += std::abs((xs[m] - a.x) * normal.x + (ys[m] - a.y) * normal.y) <= tolerance;
    return count;
  };
  constexpr int kTrials = 40;
  long long bestCount = -1;
  Line best;
  for (int k = 0; k < kTrials; ++k) {
    const int i = (k * n) / kTrials;
    const int j = (i + n / 2 + k * 7) % n;
    const cv::Point2d a = points[i];
    const cv::Point2d d = cv::Point2d(points[j]) - a;
    const double len = length(d);
    if (len < 1e-6) continue;
    const cv::Point2d normal(-d.y / len, d.x / len);
    const long long count = agreeing(a, normal);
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
  // The calling thread's scratch: a frame's outlines are settled from thousands of these.
  thread_local std::vector<std::array<double, 3>> profile;
  thread_local std::vector<double> strength;
  profile.resize(static_cast<std::size_t>(2 * steps + 3));
  for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
    const double t = i - steps - 1;
    if (!sampleColour(bgr, at.x + normal.x * t, at.y + normal.y * t, profile[i].data())) return std::nullopt;
  }
  strength.assign(profile.size(), 0);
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

constexpr double kMinStep = 36;  // summed over three channels, after the light blur

// Per side, the share of samples where the colour changes clearly across it. A side laid
// through texture or type finds steps only here and there.
std::array<double, 4> sideSupport(const cv::Mat& bgr, const Quad& corners) {
  std::array<double, 4> support{};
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
      double outer[3], inner[3];
      if (sampleColour(bgr, at.x + n.x * 2, at.y + n.y * 2, outer) &&
          sampleColour(bgr, at.x - n.x * 2, at.y - n.y * 2, inner)) {
        for (int c = 0; c < 3; ++c) step += std::abs(outer[c] - inner[c]);
      }
      if (step >= kMinStep) ++supported;
    }
    support[s] = static_cast<double>(supported) / kSamplesPerSide;
  }
  return support;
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

  out.support = sideSupport(bgr, corners);
  out.quad = corners;
  return out;
}

// The colours along a line through `at` in direction `normal`, at offsets from…to, into
// `profile`; false when it leaves the image.
bool colourProfile(const cv::Mat& bgr, const cv::Point2d& at, const cv::Point2d& normal, int from, int to,
                   cv::Vec3d* profile) {
  for (int i = 0; i <= to - from; ++i) {
    const double t = from + i;
    if (!sampleColour(bgr, at.x + normal.x * t, at.y + normal.y * t, profile[i].val)) return false;
  }
  return true;
}

double colourDistance(const cv::Vec3d& a, const cv::Vec3d& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

cv::Vec3d medianColour(const std::vector<cv::Vec3d>& colours) {
  cv::Vec3d middle(0, 0, 0);
  if (colours.empty()) return middle;
  std::vector<double> v(colours.size());
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < colours.size(); ++i) v[i] = colours[i][c];
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    middle[c] = v[v.size() / 2];
  }
  return middle;
}

constexpr int kOutwardSamples = 32;
// How far out a side is searched for the card's edge, of the card's extent across it: a border
// is under 5 %; below the text line at the bottom, up to about a tenth.
constexpr double kBorderReach = 0.065;
constexpr double kBottomReach = 0.11;
constexpr double kSameColour = 40;  // summed over three channels
constexpr double kDarkChroma = 30;  // a black border's tint; lighter ones by saturation

// A place further out where a side could lie: the fitted line, the share of samples on it and
// the colour of the band between it and the current side.
struct Proposal {
  Line line;
  int offset = 0;
  double agreement = 0;
  cv::Vec3d band;
};

Line sideLine(const Quad& quad, int s, cv::Point2d* outward) {
  const cv::Point2d a = quad[s];
  const cv::Point2d b = quad[(s + 1) % 4];
  const cv::Point2d dir = (b - a) * (1.0 / std::max(1e-9, length(b - a)));
  const cv::Point2d centre = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25;
  cv::Point2d normal(-dir.y, dir.x);
  if ((a - centre).dot(normal) < 0) normal = -normal;
  if (outward) *outward = normal;
  return Line{a, dir};
}

// The nearest edge beyond side `s`, parallel to it within `reachShare` of the card's extent
// across the side, with a band of border colour up to it: the first edge out from a frame is
// the card's, as the border between them is of one colour. The edge is found on the profile
// averaged along the side, so a black border on a dark table, too faint for single samples,
// still shows, while background texture, neither straight nor parallel to the side, averages
// away; the samples' own steps then place the line.
std::optional<Proposal> proposeOutward(const cv::Mat& bgr, const Quad& quad, int s, double reachShare) {
  constexpr int kFrom = 4;             // beyond the current side's own step
  constexpr double kMeanStep = 6;      // on the averaged profile, across 6 px, three channels
  constexpr double kAgreement = 0.55;  // share of samples whose own step lies on the new line
  constexpr int kPad = 6;              // profiles run this far beyond both ends
  cv::Point2d normal;
  sideLine(quad, s, &normal);
  const cv::Point2d a = quad[s];
  const cv::Point2d b = quad[(s + 1) % 4];
  const double across = (length(quad[(s + 3) % 4] - a) + length(quad[(s + 2) % 4] - b)) / 2;
  int reach = static_cast<int>(std::ceil(reachShare * across));
  // A card near the frame's edge has its own edge just inside it: the search stops where the
  // frame ends for most samples instead of giving up on the side.
  {
    std::vector<double> room;
    for (int i = 0; i < kOutwardSamples; ++i) {
      const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / kOutwardSamples;
      const cv::Point2d at = a + (b - a) * f;
      double most = std::numeric_limits<double>::infinity();
      if (normal.x > 1e-9) most = std::min(most, (bgr.cols - 2 - at.x) / normal.x);
      if (normal.x < -1e-9) most = std::min(most, at.x / -normal.x);
      if (normal.y > 1e-9) most = std::min(most, (bgr.rows - 2 - at.y) / normal.y);
      if (normal.y < -1e-9) most = std::min(most, at.y / -normal.y);
      room.push_back(most);
    }
    std::sort(room.begin(), room.end(), std::greater<>());
    const double fits = room[static_cast<std::size_t>(0.8 * kOutwardSamples) - 1] - kPad - 1;
    reach = std::min(reach, static_cast<int>(std::floor(fits)));
  }
  if (reach < kFrom + 4) return std::nullopt;
  const int n = reach + 2 * kPad + 1;
  // The samples' profiles side by side in one block, each at offsets -kPad … reach + kPad.
  std::vector<cv::Vec3d> sampled(static_cast<std::size_t>(kOutwardSamples * n));
  std::vector<const cv::Vec3d*> profiles;
  std::vector<cv::Point2d> origins;
  for (int i = 0; i < kOutwardSamples; ++i) {
    const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / kOutwardSamples;
    const cv::Point2d at = a + (b - a) * f;
    cv::Vec3d* p = sampled.data() + profiles.size() * static_cast<std::size_t>(n);
    if (!colourProfile(bgr, at, normal, -kPad, reach + kPad, p)) continue;
    profiles.push_back(p);
    origins.push_back(at);
  }
  if (profiles.size() < kAgreement * kOutwardSamples) return std::nullopt;
  std::vector<cv::Vec3d> mean(static_cast<std::size_t>(n), cv::Vec3d(0, 0, 0));
  for (const auto& p : profiles) {
    for (int i = 0; i < n; ++i) mean[i] += p[i] * (1.0 / profiles.size());
  }
  // Offset t is index t + kPad.
  auto meanStep = [&](int t, int half) { return colourDistance(mean[t + kPad + half], mean[t + kPad - half]); };
  for (int t = kFrom; t <= reach; ++t) {
    const double here = meanStep(t, 3);
    if (here < kMeanStep || here < meanStep(t - 1, 3) || here < meanStep(t + 1, 3)) continue;
    // A card's edge is a step, blurred at most a few pixels; a shadow's edge fades over many.
    if (here < 0.6 * meanStep(t, kPad)) continue;
    std::vector<cv::Point2f> onEdge;
    std::vector<cv::Vec3d> band, bandEnd;
    std::vector<std::pair<std::size_t, int>> bandEnds;  // per profile on the edge: where its band ends
    for (std::size_t k = 0; k < profiles.size(); ++k) {
      const cv::Vec3d* p = profiles[k];
      int best = -1;
      double bestStep = 0.35 * here;
      for (int u = std::max(kFrom - 1, t - 3); u <= std::min(reach, t + 3); ++u) {
        const double step = colourDistance(p[u + kPad + 1], p[u + kPad - 1]);  // ±1 px: a sharp position
        if (step > bestStep) {
          bestStep = step;
          best = u;
        }
      }
      if (best < 0) continue;
      const cv::Point2d q = origins[k] + normal * best;
      onEdge.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
      const int bandEndAt = std::max(best / 2, best - 3);
      band.push_back(p[static_cast<std::size_t>(best / 2 + kPad)]);
      bandEnd.push_back(p[static_cast<std::size_t>(bandEndAt + kPad)]);
      bandEnds.emplace_back(k, bandEndAt);
    }
    if (onEdge.size() < kAgreement * kOutwardSamples) continue;
    // The band between the old side and the new one is of one colour, text aside, up to the
    // new edge; borders are black, white or silver, even under tinted light, wood and cloth
    // are not.
    auto borderLike = [](const std::vector<cv::Vec3d>& colours, cv::Vec3d* middle) {
      *middle = medianColour(colours);
      const auto alike = std::count_if(colours.begin(), colours.end(), [&](const cv::Vec3d& x) {
        return colourDistance(x, *middle) < kSameColour;
      });
      const cv::Vec3d& m = *middle;
      const double brightest = std::max({m[0], m[1], m[2]});
      const double chroma = brightest - std::min({m[0], m[1], m[2]});
      return alike >= 0.7 * colours.size() && chroma <= (brightest < 90 ? kDarkChroma : 0.25 * brightest);
    };
    // Failing that, the band's colour over the whole way out: the bottom band holds lines of
    // type, which the middle offset can land on along much of the side.
    auto bandAlong = [&] {
      std::vector<cv::Vec3d> along;
      for (const auto& [k, endAt] : bandEnds) {
        const cv::Vec3d* p = profiles[k];
        const int from = std::min(kFrom, endAt);
        along.push_back(medianColour(std::vector<cv::Vec3d>(p + from + kPad, p + endAt + kPad + 1)));
      }
      return along;
    };
    cv::Vec3d middle, end;
    if (!borderLike(bandEnd, &end) || (!borderLike(band, &middle) && !borderLike(bandAlong(), &middle)) ||
        colourDistance(middle, end) >= kSameColour)
      continue;
    const auto line = robustLine(onEdge, 1.5);
    if (!line || std::abs(line->direction.dot(normal)) > 0.05) continue;
    const cv::Point2d ln(-line->direction.y, line->direction.x);
    const auto inliers = std::count_if(onEdge.begin(), onEdge.end(), [&](const cv::Point2f& q) {
      return std::abs((cv::Point2d(q) - line->point).dot(ln)) <= 1.5;
    });
    if (inliers < kAgreement * kOutwardSamples) continue;
    return Proposal{*line, t, static_cast<double>(inliers) / kOutwardSamples, middle};
  }
  return std::nullopt;
}

// The colour just inside side `s`: a card's border when the side is its edge.
cv::Vec3d colourInside(const cv::Mat& bgr, const Quad& quad, int s) {
  cv::Point2d normal;
  sideLine(quad, s, &normal);
  std::vector<cv::Vec3d> inside;
  for (int i = 0; i < 16; ++i) {
    const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / 16;
    const cv::Point2d at = quad[s] + (quad[(s + 1) % 4] - quad[s]) * f - normal * 4;
    cv::Vec3d p;
    if (colourProfile(bgr, at, normal, 0, 0, &p)) inside.push_back(p);
  }
  return medianColour(inside);
}

struct Extension {
  Quad quad;
  std::array<double, 4> agreement{};  // for a moved side, the share of its samples on the new line
  std::array<double, 4> shifts{};     // how far each side moved out, pixels
  bool moved = false;
};

Quad cornersOf(const std::array<Line, 4>& lines, bool* ok) {
  Quad q;
  *ok = true;
  for (int i = 0; i < 4; ++i) {
    const auto p = intersect(lines[(i + 3) % 4], lines[i]);
    if (!p) {
      *ok = false;
      return q;
    }
    q[i] = *p;
  }
  *ok = isConvex(q);
  return q;
}

// A card's border (black, white or silver) is a band of one colour between its frame and its
// edge. When the outline has settled on the frame, or on the text line above the bottom edge,
// sides are moved outward onto the card's edge. Two opposite sides move together when their
// bands share a colour: the whole border was missed. A side on its own moves only when its band
// has the colour found just inside its neighbours, the border they already sit on; a shadow
// beside one side, or a parallel edge on the table, has neither.
Extension extendOutward(const cv::Mat& bgr, const Quad& quad) {
  std::array<std::optional<Proposal>, 4> proposals;
  for (int s = 0; s < 4; ++s) proposals[s] = proposeOutward(bgr, quad, s, kBorderReach);
  std::array<Line, 4> lines;
  for (int s = 0; s < 4; ++s) lines[s] = sideLine(quad, s, nullptr);
  Extension out{quad};
  std::array<bool, 4> moved{};
  for (int s = 0; s < 2; ++s) {
    const auto& p = proposals[s];
    const auto& q = proposals[s + 2];
    // A border is about as wide on both sides; the bottom one may hold a text line.
    if (p && q && colourDistance(p->band, q->band) < kSameColour &&
        std::min(p->offset, q->offset) >= 0.5 * std::max(p->offset, q->offset)) {
      moved[s] = moved[s + 2] = true;
      lines[s] = p->line;
      lines[s + 2] = q->line;
      out.agreement[s] = p->agreement;
      out.agreement[s + 2] = q->agreement;
      out.shifts[s] = p->offset;
      out.shifts[s + 2] = q->offset;
    }
  }
  bool ok = true;
  Quad current = cornersOf(lines, &ok);
  if (!ok) return Extension{quad};
  // The wider search from the current outline, made once for each side while it stands.
  std::array<std::optional<std::pair<Quad, std::optional<Proposal>>>, 4> searched;
  auto wideProposal = [&](int s) {
    if (!searched[s] || searched[s]->first != current)
      searched[s] = std::make_pair(current, proposeOutward(bgr, current, s, kBottomReach));
    return searched[s]->second;
  };
  for (int s = 0; s < 4; ++s) {
    if (moved[s]) continue;
    const auto proposal = wideProposal(s);
    if (!proposal) continue;
    const cv::Vec3d left = colourInside(bgr, current, (s + 3) % 4);
    const cv::Vec3d right = colourInside(bgr, current, (s + 1) % 4);
    if (colourDistance(left, right) >= kSameColour ||
        colourDistance(proposal->band, (left + right) * 0.5) >= kSameColour) {
      continue;
    }
    std::array<Line, 4> trial = lines;
    trial[s] = proposal->line;
    const Quad wider = cornersOf(trial, &ok);
    if (!ok) continue;
    lines = trial;
    current = wider;
    moved[s] = true;
    out.agreement[s] = proposal->agreement;
    out.shifts[s] = proposal->offset;
  }
  // Two sides meeting at a corner (a finger over it) may both have stopped at the frame: each
  // then has a neighbour inside the border and moves not on its own. They move together when
  // both bands have the colour found just inside the two other sides.
  for (int s = 0; s < 4; ++s) {
    const int next = (s + 1) % 4;
    if (moved[s] || moved[next]) continue;
    const cv::Vec3d border = colourInside(bgr, current, (s + 2) % 4);
    if (colourDistance(border, colourInside(bgr, current, (s + 3) % 4)) >= kSameColour) continue;
    const auto first = wideProposal(s);
    if (!first || colourDistance(first->band, border) >= kSameColour) continue;
    const auto second = wideProposal(next);
    if (!second || colourDistance(second->band, border) >= kSameColour) continue;
    std::array<Line, 4> trial = lines;
    trial[s] = first->line;
    trial[next] = second->line;
    const Quad wider = cornersOf(trial, &ok);
    if (!ok) continue;
    lines = trial;
    current = wider;
    moved[s] = moved[next] = true;
    out.agreement[s] = first->agreement;
    out.agreement[next] = second->agreement;
    out.shifts[s] = first->offset;
    out.shifts[next] = second->offset;
  }
  // A side whose edge does not show at all (a black border on a black table) but still lies on
  // the frame, while its opposite moved out across the border, takes the same border width:
  // the colour just inside it is the frame's, not the border's.
  for (int s = 0; s < 4; ++s) {
    const int opposite = (s + 2) % 4;
    if (moved[s] || !moved[opposite] || out.shifts[opposite] <= 0) continue;
    const cv::Vec3d border = colourInside(bgr, current, opposite);
    if (colourDistance(colourInside(bgr, current, s), border) < kSameColour) continue;
    cv::Point2d normal;
    const Line side = sideLine(current, s, &normal);
    const double width = out.shifts[opposite];
    std::vector<cv::Vec3d> band;
    for (int i = 0; i < 16; ++i) {
      const double f = kCornerMargin + (1 - 2 * kCornerMargin) * (i + 0.5) / 16;
      const cv::Point2d at = current[s] + (current[(s + 1) % 4] - current[s]) * f + normal * (width / 2);
      cv::Vec3d p;
      if (colourProfile(bgr, at, normal, 0, 0, &p)) band.push_back(p);
    }
    const auto alike = std::count_if(band.begin(), band.end(),
                                     [&](const cv::Vec3d& x) { return colourDistance(x, border) < kSameColour; });
    if (alike < 0.8 * 16) continue;
    std::array<Line, 4> trial = lines;
    trial[s] = Line{side.point + normal * width, side.direction};
    const Quad wider = cornersOf(trial, &ok);
    if (!ok) continue;
    lines = trial;
    current = wider;
    moved[s] = true;
    // Placed by its opposite, not seen: it counts for half of that side.
    out.agreement[s] = 0.5 * out.agreement[opposite];
  }
  out.moved = moved[0] || moved[1] || moved[2] || moved[3];
  out.quad = current;
  return out;
}

// The mean lengths of a quad's shorter and longer pair of opposite sides.
std::pair<double, double> sides(const Quad& q) {
  const double across = (length(q[1] - q[0]) + length(q[2] - q[3])) / 2;
  const double down = (length(q[3] - q[0]) + length(q[2] - q[1])) / 2;
  return {std::min(across, down), std::max(across, down)};
}

// The part of the frame that holds the picture: a picture scaled into a larger frame has its
// outermost rows and columns repeated out to the frame's edges, where no edge is real.
cv::Rect pictureOf(const cv::Mat& bgr) {
  auto sameRows = [&](int a, int b) { return cv::norm(bgr.row(a), bgr.row(b), cv::NORM_INF) == 0; };
  auto sameCols = [&](int a, int b) { return cv::norm(bgr.col(a), bgr.col(b), cv::NORM_INF) == 0; };
  int top = 0, bottom = bgr.rows - 1, left = 0, right = bgr.cols - 1;
  while (top < bottom && sameRows(top, top + 1)) ++top;
  while (bottom > top && sameRows(bottom, bottom - 1)) --bottom;
  while (left < right && sameCols(left, left + 1)) ++left;
  while (right > left && sameCols(right, right - 1)) --right;
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

// An outline on the card's edge but for one side that found no clear step along its fitted
// line (a soft shadowed edge, a finger over it) may have that side on the frame or the text line
// instead. That side is searched outward once more from just inside itself, and taken only where
// it lies within the picture, agrees with most of its samples and gives a card's proportions.
std::optional<std::pair<Quad, double>> reachWeakSide(const cv::Mat& bgr, const cv::Rect& picture,
                                                     const Quad& quad, int s) {
  constexpr double kBack = 6;
  std::array<Line, 4> lines;
  for (int i = 0; i < 4; ++i) lines[i] = sideLine(quad, i, nullptr);
  cv::Point2d normal;
  sideLine(quad, s, &normal);
  std::array<Line, 4> inset = lines;
  inset[s].point -= normal * kBack;
  bool ok = true;
  const Quad from = cornersOf(inset, &ok);
  if (!ok) return std::nullopt;
  const auto proposal = proposeOutward(bgr, from, s, kBottomReach);
  if (!proposal || proposal->offset < kBack + 2) return std::nullopt;
  lines[s] = proposal->line;
  const Quad wider = cornersOf(lines, &ok);
  if (!ok) return std::nullopt;
  const auto [shorter, longer] = sides(wider);
  if (std::abs(shorter / longer - kCardAspect) > kCardAspectSlack) return std::nullopt;
  const cv::Rect2d inside(picture.x + 2.0, picture.y + 2.0, picture.width - 4.0, picture.height - 4.0);
  for (const cv::Point2d& p : {wider[s], wider[(s + 1) % 4]}) {
    if (!inside.contains(p)) return std::nullopt;
  }
  return std::make_pair(wider, proposal->agreement);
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

double quadArea(const Quad& q) {
  double twice = 0;
  for (int i = 0; i < 4; ++i) twice += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  return std::abs(twice) / 2;
}

// How much larger than an outline on a card's face the card's own outline around it must be.
constexpr double kAround = 1.25;

// Lines of edge pixels beyond each side of `inner`, whose gradients run across that side: the
// card's edges around a rectangle on its face are such lines even where the table's texture or a
// finger joins them to other edges, so that no contour holds the card alone. Per side the lines
// are found as peaks of the pixels' distances out from the side; the four that give the largest
// outline of a card's proportions, around `inner` and clearly larger, make the quad.
std::optional<Quad> parallelOutline(const cv::Mat& edges, const std::vector<std::pair<cv::Mat, cv::Mat>>& gradients,
                                    const Quad& inner) {
  const double cosTurn = std::cos(12 * CV_PI / 180);
  std::array<std::vector<double>, 4> counts;
  std::array<double, 4> lengths{};
  std::array<cv::Point2d, 4> normals, directions;
  for (int s = 0; s < 4; ++s) {
    sideLine(inner, s, &normals[s]);
    lengths[s] = length(inner[(s + 1) % 4] - inner[s]);
    directions[s] = (inner[(s + 1) % 4] - inner[s]) * (1.0 / std::max(1e-9, lengths[s]));
    const double across = length(inner[(s + 3) % 4] - inner[s]);
    counts[s].assign(static_cast<std::size_t>(std::ceil(1.3 * across)) + 2, 0);
  }
  for (int y = 0; y < edges.rows; ++y) {
    const uchar* row = edges.ptr<uchar>(y);
    for (int x = 0; x < edges.cols; ++x) {
      if (!row[x]) continue;
      double gx = 0, gy = 0, strongest = -1;
      for (const auto& [dx, dy] : gradients) {
        const double vx = dx.at<short>(y, x), vy = dy.at<short>(y, x);
        if (vx * vx + vy * vy > strongest) {
          strongest = vx * vx + vy * vy;
          gx = vx;
          gy = vy;
        }
      }
      if (strongest <= 0) continue;
      const double g = std::sqrt(strongest);
      for (int s = 0; s < 4; ++s) {
        const cv::Point2d d = cv::Point2d(x, y) - inner[s];
        const double out = d.dot(normals[s]);
        const double along = d.dot(directions[s]);
        if (out < 3 || out >= counts[s].size() - 1 || along < -0.25 * lengths[s] || along > 1.25 * lengths[s]) continue;
        if (std::abs(gx * normals[s].x + gy * normals[s].y) < cosTurn * g) continue;
        counts[s][static_cast<std::size_t>(out)] += 1;
      }
    }
  }
  std::array<std::vector<std::pair<int, double>>, 4> peaks;  // offset, pixels
  for (int s = 0; s < 4; ++s) {
    const auto& c = counts[s];
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
      const double here = c[i - 1] + c[i] + c[i + 1];
      if (here < 0.5 * lengths[s]) continue;
      const double before = i >= 2 ? c[i - 2] + c[i - 1] + c[i] : 0;
      const double after = i + 2 < c.size() ? c[i] + c[i + 1] + c[i + 2] : 0;
      if (here >= before && here > after) peaks[s].emplace_back(static_cast<int>(i), here);
    }
    if (peaks[s].empty()) return std::nullopt;
  }
  std::optional<Quad> best;
  double bestScore = 0;
  const double innerArea = quadArea(inner);
  for (const auto& p0 : peaks[0])
    for (const auto& p1 : peaks[1])
      for (const auto& p2 : peaks[2])
        for (const auto& p3 : peaks[3]) {
          const std::array<std::pair<int, double>, 4> pick{p0, p1, p2, p3};
          std::array<Line, 4> lines;
          double score = 0;
          for (int s = 0; s < 4; ++s) {
            lines[s] = Line{inner[s] + normals[s] * pick[s].first, directions[s]};
            score += pick[s].second;
          }
          if (score <= bestScore) continue;
          bool ok = true;
          const Quad q = cornersOf(lines, &ok);
          if (!ok || quadArea(q) < kAround * innerArea) continue;
          const auto [shorter, longer] = sides(q);
          if (std::abs(shorter / longer - kCardAspect) > kCardAspectSlack) continue;
          best = q;
          bestScore = score;
        }
  return best;
}

struct Candidate {
  Quad quad;
  double confidence;
  cv::Rect2d box;
};

// The largest angle, in degrees, between a side of `a` and the side of `b` nearest it.
double largestTurn(const Quad& a, const Quad& b) {
  double worst = 0;
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d d = a[(s + 1) % 4] - a[s];
    const cv::Point2d mid = (a[s] + a[(s + 1) % 4]) * 0.5;
    int nearest = 0;
    for (int t = 1; t < 4; ++t) {
      if (length((b[t] + b[(t + 1) % 4]) * 0.5 - mid) < length((b[nearest] + b[(nearest + 1) % 4]) * 0.5 - mid))
        nearest = t;
    }
    const cv::Point2d e = b[(nearest + 1) % 4] - b[nearest];
    const double angle = std::abs(std::atan2(d.x * e.y - d.y * e.x, d.dot(e))) * 180 / CV_PI;
    worst = std::max(worst, std::min(angle, 180 - angle));
  }
  return worst;
}

// How many sides of `a` lie on a side of `b`, within `tolerance` pixels.
int sharedSides(const Quad& a, const Quad& b, double tolerance) {
  int shared = 0;
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d d = a[(s + 1) % 4] - a[s];
    const cv::Point2d n = cv::Point2d(-d.y, d.x) * (1.0 / std::max(1e-9, length(d)));
    for (int t = 0; t < 4; ++t) {
      const cv::Point2d e = b[(t + 1) % 4] - b[t];
      if (std::abs(n.dot(e)) > 0.1 * length(e)) continue;  // not parallel
      if (std::abs(n.dot(b[t] - a[s])) <= tolerance && std::abs(n.dot(b[(t + 1) % 4] - a[s])) <= tolerance) {
        ++shared;
        break;
      }
    }
  }
  return shared;
}

// The share of the smaller quad that lies inside the other.
double sharedShare(const Quad& a, const Quad& b) {
  const std::vector<cv::Point2f> pa(a.begin(), a.end());
  const std::vector<cv::Point2f> pb(b.begin(), b.end());
  std::vector<cv::Point2f> inside;
  const double shared = cv::intersectConvexConvex(pa, pb, inside, true);
  const double smaller = std::min(quadArea(a), quadArea(b));
  return smaller > 0 ? shared / smaller : 0;
}

const Candidate& largestOf(const std::vector<Candidate>& candidates) {
  return *std::max_element(candidates.begin(), candidates.end(),
                           [](const Candidate& a, const Candidate& b) { return a.box.area() < b.box.area(); });
}

// `outer` is an outline clearly larger than `inner` that holds it.
bool holds(const Candidate& outer, const Candidate& inner) {
  return quadArea(outer.quad) >= kAround * quadArea(inner.quad) && sharedShare(outer.quad, inner.quad) >= 0.95;
}

// An outline laid partly on the card and partly on something beside it (one side on a stripe of
// the table, a shadow, a finger) covers much the same ground as the card's own outline and
// fits worse. It either crosses the card's outline at an angle, where the outlines of a sleeve,
// the card and its frame run parallel, or shares two or more of the card's sides and reaches
// beyond the others with clearly less support; the card's edge around its frame, or a sleeve
// around the card, lies outside it on (nearly) every side. Such outlines are dropped, so they
// cannot win by their size.
void dropStrayOutlines(std::vector<Candidate>& candidates) {
  constexpr double kParallelDeg = 6;
  std::vector<bool> crossed(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t j = 0; j < candidates.size() && !crossed[i]; ++j) {
      const Candidate& a = candidates[i];
      const Candidate& b = candidates[j];
      if (i == j || b.confidence <= a.confidence) continue;
      const double areaA = quadArea(a.quad);
      const double areaB = quadArea(b.quad);
      if (std::min(areaA, areaB) < 0.7 * std::max(areaA, areaB)) continue;
      if (sharedShare(a.quad, b.quad) < 0.8) continue;
      const double tolerance = std::max(3.0, 0.01 * std::sqrt(areaA));
      const bool reachesOut =
          areaA > areaB && a.confidence < 0.9 * b.confidence && sharedSides(a.quad, b.quad, tolerance) >= 2;
      crossed[i] = reachesOut || largestTurn(a.quad, b.quad) > kParallelDeg;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!crossed[i]) candidates[kept++] = candidates[i];
  }
  candidates.resize(kept);
}

// Whether two outlines are two cards lying side by side: of one size, each a card's
// proportions, their facing sides parallel with a gap between. The pieces of one card's face
// (the art above, the type line and text box below) differ in size and proportions and meet
// along one line or across a narrow bar.
bool twoCards(const Quad& a, const Quad& b) {
  const auto [shortA, longA] = sides(a);
  const auto [shortB, longB] = sides(b);
  for (const double aspect : {shortA / longA, shortB / longB}) {
    if (std::abs(aspect - kCardAspect) > kCardAspectSlack) return false;
  }
  if (std::min(longA, longB) < 0.9 * std::max(longA, longB)) return false;

  const cv::Point2d towards = (b[0] + b[1] + b[2] + b[3]) * 0.25 - (a[0] + a[1] + a[2] + a[3]) * 0.25;
  // The side of `a` facing `b`: the one whose outward normal points most towards it.
  int facing = 0;
  double best = -1e18;
  cv::Point2d normal;
  for (int s = 0; s < 4; ++s) {
    cv::Point2d n;
    sideLine(a, s, &n);
    if (n.dot(towards) > best) {
      best = n.dot(towards);
      facing = s;
      normal = n;
    }
  }
  for (const cv::Point2d& p : b) {
    if (normal.dot(p - a[facing]) < std::max(3.0, 0.04 * shortA)) return false;
  }
  return true;
}

// Cards laid side by side close enough for their edges to join give an outline around two of
// them, card-shaped as well (two cards side by side are nearly a card's proportions turned). An
// outline that holds two separate card outlines which fill most of it is such a group.
void dropGroups(std::vector<Candidate>& candidates) {
  std::vector<bool> group(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const double area = quadArea(candidates[i].quad);
    std::vector<std::size_t> inside;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      const double part = quadArea(candidates[j].quad);
      if (j != i && part >= 0.3 * area && part <= 0.7 * area &&
          sharedShare(candidates[i].quad, candidates[j].quad) >= 0.8)
        inside.push_back(j);
    }
    for (std::size_t a = 0; a < inside.size() && !group[i]; ++a) {
      for (std::size_t b = a + 1; b < inside.size() && !group[i]; ++b) {
        const Quad& qa = candidates[inside[a]].quad;
        const Quad& qb = candidates[inside[b]].quad;
        group[i] = sharedShare(qa, qb) < 0.2 && quadArea(qa) + quadArea(qb) >= 0.7 * area && twoCards(qa, qb);
      }
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!group[i]) candidates[kept++] = candidates[i];
  }
  candidates.resize(kept);
}

}  // namespace

CardDetector::CardDetector(CardDetectorSettings settings) : settings_(settings) {}

std::vector<CardOutline> CardDetector::detectRectangles(const cv::Mat& frame) const {
  if (frame.empty() || frame.depth() != CV_8U) return {};
  const cv::Mat bgr = toBgr(frame);
  if (bgr.empty()) return {};

  const double scale = std::min(1.0, static_cast<double>(kWorkLongSide) / std::max(bgr.cols, bgr.rows));
  cv::Mat reduced = bgr;
  if (scale < 1.0) cv::resize(bgr, reduced, cv::Size(), scale, scale, cv::INTER_AREA);
  // Blurred into a copy of its own: a frame small enough to be searched at its own size is the
  // caller's, still to be straightened and read.
  cv::Mat small;
  cv::GaussianBlur(reduced, small, cv::Size(5, 5), 0);

  std::vector<cv::Mat> channels;
  cv::split(small, channels);
  const double minSide = settings_.minimumSize * std::min(bgr.cols, bgr.rows);
  const double minSmallArea = 0.5 * (minSide * scale) * (minSide * scale);
  // The full frame, lightly blurred, for placing the sides; made only once a contour gives four
  // corners, so a frame without a card never pays for it.
  cv::Mat blurredFrame;
  auto blurred = [&]() -> const cv::Mat& {
    if (blurredFrame.empty()) blurredFrame = blurLightly(bgr);
    return blurredFrame;
  };
  const double radius = std::max(4.0, 1.5 / scale + 2);
  const cv::Rect picture = pictureOf(bgr);

  // Two edge maps: a strict one that ignores the texture of tables and mats, and a lenient one
  // for a card whose edge barely stands out from its ground. Both close small gaps in the
  // card's edge; when that joins a small card's edge to a busy ground and neither gives a
  // card, a third map without closing is tried.
  // Each channel's gradients are taken once for both maps, as Canny would take them itself.
  std::vector<std::pair<cv::Mat, cv::Mat>> gradients(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    gradients[i] = sobelGradients(channels[i]);
  }
  const auto [strict, lenient] = cannyEdgeMaps(gradients, {CannyThresholds{40, 110}, CannyThresholds{15, 45}});
  auto contoursOf = [&](const cv::Mat& edges, bool close) {
    cv::Mat traced;
    if (close)
      cv::dilate(edges, traced, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    else
      traced = edges.clone();
    std::vector<std::vector<cv::Point>> found, kept;
    cv::findContours(traced, found, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    for (auto& c : found) {
      if (c.size() >= 4 && std::abs(cv::contourArea(c)) >= minSmallArea) kept.push_back(std::move(c));
    }
    return kept;
  };

  std::vector<Candidate> candidates;
  // The edge maps trace most outlines more than once, often to the very same corners: those are
  // settled on the frame once.
  std::vector<std::pair<Quad, Refined>> settled;
  auto accept = [&](const Refined& r, double minConfidence) {
    const Quad& q = r.quad;
    const double top = length(q[1] - q[0]);
    const double bottom = length(q[2] - q[3]);
    const double left = length(q[3] - q[0]);
    const double right = length(q[2] - q[1]);
    const double horizontal = (top + bottom) / 2;
    const double vertical = (left + right) / 2;
    const double aspect = std::min(horizontal, vertical) / std::max(horizontal, vertical);
    if (aspect < settings_.minimumAspectRatio || aspect > settings_.maximumAspectRatio) return;
    if (std::min({top, bottom, left, right}) < minSide) return;
    // A tilted card foreshortens one side against the other, never to below this share.
    if (std::min(top, bottom) < kOppositeSides * std::max(top, bottom) ||
        std::min(left, right) < kOppositeSides * std::max(left, right)) {
      return;
    }
    // Every side must sit on an edge; three good sides and an invented fourth are no card.
    if (r.weakest() < kMinSideSupport || r.mean() < minConfidence) return;
    std::vector<cv::Point2d> pts(q.begin(), q.end());
    const cv::Rect2d box = cv::boundingRect(std::vector<cv::Point2f>(pts.begin(), pts.end()));
    // The two sides of one thick edge, the two edge maps, and an outline moved out from the
    // card's frame give the same card more than once. The outer one is the card's edge, the
    // frame lies inside it, unless it fits clearly worse (a shadow's soft outline); otherwise
    // keep the better fit.
    bool merged = false;
    const double area = quadArea(q);
    for (Candidate& c : candidates) {
      if (overlap(c.box, box) > 0.96) {
        const double other = quadArea(c.quad);
        const bool outer = area > 1.015 * other && r.mean() >= 0.9 * c.confidence;
        const bool inner = other > 1.015 * area && c.confidence >= 0.9 * r.mean();
        if (outer || (!inner && r.mean() > c.confidence))
          c = Candidate{q, r.mean(), box};
        merged = true;
        break;
      }
    }
    if (!merged) candidates.push_back(Candidate{q, r.mean(), box});
  };
  // Settles rough corners on the frame: the same for the same corners, wherever it runs.
  auto settle = [&](const Quad& quad) {
    Refined r = refine(blurredFrame, quad, radius);
    if (r.weakest() > 0) {
      // A second pass from the refined corners settles sides the first pass started off.
      const Refined again = refine(blurredFrame, r.quad, radius);
      if (again.mean() >= r.mean()) r = again;
    }
    // A moved side counts by how many samples agree on it: a black border on a dark table steps
    // too faintly for the fixed threshold. The wider outline is taken when it holds.
    auto widen = [&](const Quad& quad, std::array<double, 4> agreement) {
      Refined outer{quad, sideSupport(blurredFrame, quad)};
      for (int s = 0; s < 4; ++s) outer.support[s] = std::max(outer.support[s], agreement[s]);
      if (outer.weakest() >= kMinSideSupport && outer.mean() >= settings_.minimumConfidence) r = outer;
    };
    if (r.weakest() >= kMinSideSupport) {
      const Extension e = extendOutward(blurredFrame, r.quad);
      if (e.moved) widen(e.quad, e.agreement);
    } else if (std::count_if(r.support.begin(), r.support.end(),
                             [](double v) { return v < kMinSideSupport; }) == 1) {
      const int weak =
          static_cast<int>(std::min_element(r.support.begin(), r.support.end()) - r.support.begin());
      const Extension e = extendOutward(blurredFrame, r.quad);
      if (const auto found = reachWeakSide(blurredFrame, picture, e.quad, weak)) {
        std::array<double, 4> agreement = e.agreement;
        agreement[weak] = std::max(agreement[weak], found->second);
        widen(found->first, agreement);
      }
    }
    return r;
  };
  // The contours' corners are found and settled on spare cores, each once; they are then weighed
  // one after another in the contours' order, so the outcome does not depend on the cores.
  auto consider = [&](const std::vector<std::vector<cv::Point>>& contours, double minConfidence) {
    std::vector<std::optional<Quad>> quads(contours.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(contours.size())), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        auto& quad = quads[static_cast<std::size_t>(i)];
        quad = fitQuad(contours[static_cast<std::size_t>(i)]);
        if (quad)
          for (auto& p : *quad) p *= 1.0 / scale;
      }
    });
    auto known = [&](const Quad& quad) {
      return std::find_if(settled.begin(), settled.end(),
                          [&](const std::pair<Quad, Refined>& s) { return s.first == quad; });
    };
    const std::size_t before = settled.size();
    for (const auto& quad : quads) {
      if (quad && known(*quad) == settled.end()) settled.emplace_back(*quad, Refined{});
    }
    if (settled.size() > before) {
      blurred();
      cv::parallel_for_(cv::Range(static_cast<int>(before), static_cast<int>(settled.size())),
                        [&](const cv::Range& range) {
                          for (int i = range.start; i < range.end; ++i) {
                            auto& [quad, refined] = settled[static_cast<std::size_t>(i)];
                            refined = settle(quad);
                          }
                        });
    }
    for (const auto& quad : quads) {
      if (quad) accept(known(*quad)->second, minConfidence);
    }
  };
  consider(contoursOf(strict, true), settings_.minimumConfidence);
  consider(contoursOf(lenient, true), settings_.minimumConfidence);
  // Unclosed edges also give outlines of things that merely touch; what only this map finds
  // must sit on its edges firmly. It is tried while nothing that firm and that large was found:
  // closing also joins the edge of a card that fills much of the frame to the clutter beside
  // it, leaving only small pieces of its face (title bar, text box) as outlines.
  const double firm = std::max(0.8, double(settings_.minimumConfidence));
  const double held = bgr.rows / 3.0;  // a card held up to the camera is taller than this
  if (std::none_of(candidates.begin(), candidates.end(),
                   [&](const Candidate& c) { return c.confidence >= firm || c.box.height >= held; }))
    consider(contoursOf(strict, false), firm);
  else {
    // A firm outline may lie on the card's face (its art box, the frame inside its border) while
    // closing joined the card's own edge to the clutter around it. Outlines of the unclosed map
    // around the largest outline are then tried; only those clearly larger than it, holding it,
    // are kept, so a sleeve's edge just outside the card's does not come in this way.
    const Candidate largest = largestOf(candidates);
    auto around = contoursOf(strict, false);
    std::erase_if(around, [&](const std::vector<cv::Point>& c) {
      const cv::Rect r = cv::boundingRect(c);
      const cv::Rect2d box(r.x / scale - 2, r.y / scale - 2, r.width / scale + 4, r.height / scale + 4);
      return (box & largest.box).area() < 0.999 * largest.box.area() || box.area() < kAround * largest.box.area();
    });
    const std::size_t before = candidates.size();
    consider(around, firm);
    candidates.erase(std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(before), candidates.end(),
                                    [&](const Candidate& c) { return !holds(c, largest); }),
                     candidates.end());
  }
  // Still nothing around the largest firm outline: the card's edges may show as lines beside it
  // without closing into a contour of their own. Four such lines at a card's proportions around a
  // rectangle of its face are seldom anything else, and a finger over a corner takes some of
  // their fit, so they need a little less than the firm fit.
  if (!candidates.empty()) {
    const Candidate largest = largestOf(candidates);
    const bool enclosed =
        std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return holds(c, largest); });
    if (largest.confidence >= firm && !enclosed) {
      Quad inner = largest.quad;
      for (auto& p : inner) p *= scale;
      if (auto q = parallelOutline(strict, gradients, inner)) {
        for (auto& p : *q) p *= 1.0 / scale;
        blurred();
        constexpr double kBesideFit = 0.7;
        accept(settle(*q), std::min(firm, std::max(kBesideFit, double(settings_.minimumConfidence))));
      }
    }
  }

  dropStrayOutlines(candidates);
  if (candidates.size() >= 3) dropGroups(candidates);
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

std::optional<cv::Mat> CardDetector::perspectiveCorrect(const cv::Mat& frame, const CardOutline& outline,
                                                        bool enlargeSmall) {
  const std::optional<StraightenedCard> card = StraightenedCard::of(frame, outline, enlargeSmall);
  if (!card) return std::nullopt;
  cv::Mat out = card->whole();
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<StraightenedCard> StraightenedCard::of(const cv::Mat& frame, const CardOutline& outline,
                                                     bool enlargeSmall) {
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
  const double width = std::max(dist(src[0], src[1]), dist(src[3], src[2]));
  const double height = std::max(dist(src[0], src[3]), dist(src[1], src[2]));
  // A small card is straightened larger, smoothly: the reader separates type from its ground at
  // the size it is given, and the few pixels of each letter of a small card, left at that size
  // or enlarged only after a second resampling, lose their shapes.
  const double longest = std::max(width, height);
  const double enlarge = enlargeSmall && longest < kSmallCard ? std::min(kEnlargedCard / longest, kMostEnlarged) : 1.0;
  const int outW = static_cast<int>(std::lround(enlarge * width));
  const int outH = static_cast<int>(std::lround(enlarge * height));
  if (outW < 2 || outH < 2) return std::nullopt;
  const std::array<cv::Point2f, 4> dst{cv::Point2f(0, 0), cv::Point2f(float(outW), 0),
                                       cv::Point2f(float(outW), float(outH)), cv::Point2f(0, float(outH))};
  const cv::Mat m = cv::getPerspectiveTransform(src.data(), dst.data());
  if (m.empty()) return std::nullopt;
  StraightenedCard card;
  card.frame_ = frame;
  card.toCard_ = cv::Matx33d(m);
  card.size_ = cv::Size(outW, outH);
  card.interpolation_ = enlarge > 1 ? cv::INTER_CUBIC : cv::INTER_LINEAR;
  return card;
}

cv::Size StraightenedCard::size(int quarterTurns) const {
  return quarterTurns % 2 == 0 ? size_ : cv::Size(size_.height, size_.width);
}

cv::Mat StraightenedCard::part(const cv::Rect& area, int quarterTurns) const {
  // Card pixels to pixels of the card turned a quarter clockwise (as cv::rotate turns it), as
  // often as asked, then to the part's own.
  cv::Matx33d toPart = toCard_;
  cv::Size turned = size_;
  for (int q = 0; q < quarterTurns % 4; ++q) {
    toPart = cv::Matx33d(0, -1, turned.height - 1, 1, 0, 0, 0, 0, 1) * toPart;
    turned = cv::Size(turned.height, turned.width);
  }
  if (area.x != 0 || area.y != 0) toPart = cv::Matx33d(1, 0, -area.x, 0, 1, -area.y, 0, 0, 1) * toPart;
  cv::Mat out;
  if (area.width <= 0 || area.height <= 0) return out;
  cv::warpPerspective(frame_, out, toPart, area.size(), interpolation_, cv::BORDER_REPLICATE);
  return out;
}

cv::Mat StraightenedCard::overview(cv::Size size) const {
  // The frame around the card is first shrunk by area, by a whole factor that leaves the card
  // about twice the overview's size; the card is straightened from that at twice the size and
  // shrunk by area again. Each pixel then stands for all of its share, as when the whole card
  // is straightened and shrunk, for a fraction of the work.
  const cv::Matx33d toFrame = toCard_.inv();
  std::vector<cv::Point2d> corners;
  for (const cv::Point2d& c : {cv::Point2d(0, 0), cv::Point2d(size_.width, 0),
                               cv::Point2d(size_.width, size_.height), cv::Point2d(0, size_.height)}) {
    const cv::Vec3d p = toFrame * cv::Vec3d(c.x, c.y, 1);
    corners.emplace_back(p[0] / p[2], p[1] / p[2]);
  }
  const cv::Rect around = cv::boundingRect(std::vector<cv::Point>(corners.begin(), corners.end()));
  double side = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d d = corners[std::size_t(i)] - corners[std::size_t((i + 1) % 4)];
    side = std::max(side, std::hypot(d.x, d.y) / (i % 2 == 0 ? size.width : size.height));
  }
  const int factor = std::max(1, static_cast<int>(side / 2));
  // Whole multiples of the factor, inside the frame.
  const int x0 = std::clamp(around.x - factor, 0, frame_.cols) / factor * factor;
  const int y0 = std::clamp(around.y - factor, 0, frame_.rows) / factor * factor;
  const int x1 = x0 + (std::clamp(around.br().x + factor, 0, frame_.cols) - x0) / factor * factor;
  const int y1 = y0 + (std::clamp(around.br().y + factor, 0, frame_.rows) - y0) / factor * factor;
  if (x1 <= x0 || y1 <= y0) return {};
  cv::Mat gray;
  switch (frame_.channels()) {
    case 3:
      cv::cvtColor(frame_(cv::Rect(x0, y0, x1 - x0, y1 - y0)), gray, cv::COLOR_BGR2GRAY);
      break;
    case 4:
      cv::cvtColor(frame_(cv::Rect(x0, y0, x1 - x0, y1 - y0)), gray, cv::COLOR_BGRA2GRAY);
      break;
    default:
      gray = frame_(cv::Rect(x0, y0, x1 - x0, y1 - y0));
  }
  cv::Mat shrunk;
  cv::resize(gray, shrunk, cv::Size((x1 - x0) / factor, (y1 - y0) / factor), 0, 0, cv::INTER_AREA);
  // Shrunk pixels to frame pixels (each stands at the centre of the pixels it averages), frame to
  // card, card to twice the overview.
  const double centre = (factor - 1) / 2.0;
  const cv::Matx33d fromShrunk(factor, 0, x0 + centre, 0, factor, y0 + centre, 0, 0, 1);
  const cv::Size twice(2 * size.width, 2 * size.height);
  const cv::Matx33d toTwice(double(twice.width) / size_.width, 0, 0, 0, double(twice.height) / size_.height, 0,
                            0, 0, 1);
  cv::Mat straight, out;
  cv::warpPerspective(shrunk, straight, toTwice * toCard_ * fromShrunk, twice, cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  cv::resize(straight, out, size, 0, 0, cv::INTER_AREA);
  return out;
}

cv::Mat CardDetector::standUp(const cv::Mat& card) {
  if (card.empty() || card.cols <= card.rows) return card;
  cv::Mat turned;
  cv::rotate(card, turned, cv::ROTATE_90_CLOCKWISE);
  cv::Mat gray;
  if (turned.channels() == 1)
    gray = turned;
  else
    cv::cvtColor(turned, gray, turned.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  // Inside the border, away from the title and the bottom line.
  const int x0 = gray.cols / 8;
  const int width = gray.cols - 2 * x0;
  auto band = [&](double from, double to) {
    const int y0 = static_cast<int>(from * gray.rows);
    const int y1 = std::max(y0 + 1, static_cast<int>(to * gray.rows));
    return cv::mean(gray(cv::Rect(x0, y0, std::max(1, width), y1 - y0)))[0];
  };
  if (band(0.12, 0.5) > band(0.55, 0.9)) cv::rotate(turned, turned, cv::ROTATE_180);
  return turned;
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
