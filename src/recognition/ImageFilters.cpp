/*
 * Smooths an 8-bit colour image, takes 3×3 gradients of one channel, and turns the gradients of
 * several channels into two Canny edge maps, one for each pair of thresholds. The last step takes
 * its input in the form the gradient step returns and relies on its range: values from 8-bit
 * pixels are small enough for 16-bit arithmetic throughout. Each channel is thinned to ridges once
 * for both pairs, then linked into edges, and the channels' maps are joined last. Working buffers
 * are local and results are newly allocated images, so calls share no state and the inputs stay
 * unchanged.
 */
#include "recognition/ImageFilters.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

// Weights each pixel's 3×3 neighbourhood by [1 2 1] both ways, first down the columns into `sums`,
// then along the row. The input must hold three 8-bit values per pixel, since rows are walked as
// plain bytes.
cv::Mat blurLightly(const cv::Mat& bgr) {
  const int rows = bgr.rows;
  const int width = 3 * bgr.cols;  // values per row
  cv::Mat out(bgr.size(), CV_8UC3);
  // A row's vertical sums with three values (one pixel) of room at both ends for the mirrored ones.
  std::vector<std::uint16_t> sums(static_cast<std::size_t>(width) + 6);
  std::uint16_t* v = sums.data() + 3;
  for (int y = 0; y < rows; ++y) {
    // The row beyond an edge is the one just inside it, without repeating the edge row: with five
    // rows, row 0 uses row 1 as its upper neighbour and row 4 uses row 3 as its lower one. A
    // single row stands in for both of its neighbours.
    const int up = rows == 1 ? 0 : y == 0 ? 1 : y - 1;
    const int down = rows == 1 ? 0 : y == rows - 1 ? rows - 2 : y + 1;
    const uchar* a = bgr.ptr<uchar>(up);
    const uchar* b = bgr.ptr<uchar>(y);
    const uchar* c = bgr.ptr<uchar>(down);
    // At most 4 × 255 = 1020, well within 16 bits.
    for (int i = 0; i < width; ++i) v[i] = static_cast<std::uint16_t>(a[i] + 2 * b[i] + c[i]);
    // The same mirroring sideways, a whole pixel at a time so the channels stay aligned: with four
    // pixels (width 12), the values after the end come from v[6] to v[8], the third pixel. An
    // image one pixel wide repeats that pixel.
    for (int k = 0; k < 3; ++k) {
      v[k - 3] = width > 3 ? v[3 + k] : v[k];
      v[width + k] = width > 3 ? v[width - 6 + k] : v[width - 3 + k];
    }
    uchar* o = out.ptr<uchar>(y);
    // Neighbours of the same channel lie three values apart. The weights add up to 16, so adding 8
    // before the shift rounds to nearest; all-white input gives (4080 + 8) >> 4 = 255, which still
    // fits a byte.
    for (int i = 0; i < width; ++i) o[i] = static_cast<uchar>((v[i - 3] + 2 * v[i] + v[i + 3] + 8) >> 4);
  }
  return out;
}

// Returns the horizontal and vertical Sobel gradients of one 8-bit channel, unscaled: a clean step
// from 0 to 255 between columns gives 1020 in dx. Both stay within ±1020.
std::pair<cv::Mat, cv::Mat> sobelGradients(const cv::Mat& channel) {
  const int rows = channel.rows;
  const int cols = channel.cols;
  cv::Mat dx(rows, cols, CV_16S), dy(rows, cols, CV_16S);
  // Per row, [1 2 1] down (for dx) and the step down (for dy), with a value of room at both ends
  // for the replicated border.
  std::vector<short> smooth(static_cast<std::size_t>(cols) + 2), step(static_cast<std::size_t>(cols) + 2);
  short* s = smooth.data() + 1;
  short* d = step.data() + 1;
  for (int y = 0; y < rows; ++y) {
    // Clamping repeats the edge row, so an image of one row gets a dy of zero.
    const uchar* a = channel.ptr<uchar>(std::max(y - 1, 0));
    const uchar* b = channel.ptr<uchar>(y);
    const uchar* c = channel.ptr<uchar>(std::min(y + 1, rows - 1));
    for (int x = 0; x < cols; ++x) {
      s[x] = static_cast<short>(a[x] + 2 * b[x] + c[x]);
      d[x] = static_cast<short>(c[x] - a[x]);
    }
    s[-1] = s[0];
    s[cols] = s[cols - 1];
    d[-1] = d[0];
    d[cols] = d[cols - 1];
    short* gx = dx.ptr<short>(y);
    short* gy = dy.ptr<short>(y);
    for (int x = 0; x < cols; ++x) {
      gx[x] = static_cast<short>(s[x + 1] - s[x - 1]);
      gy[x] = static_cast<short>(d[x - 1] + 2 * d[x] + d[x + 1]);
    }
  }
  return {dx, dy};
}

// The channels are taken on spare cores; within one, the loops run eight pixels at a time where
// the processor can, with the same arithmetic.
std::array<cv::Mat, 2> cannyEdgeMaps(const std::vector<std::pair<cv::Mat, cv::Mat>>& gradients,
                                     const std::array<CannyThresholds, 2>& pairs) {
  // There must be at least one channel, and all must have the size of the first: the buffers and
  // the loops are laid out from it.
  const int rows = gradients.front().first.rows;
  const int cols = gradients.front().first.cols;
  const int step = cols + 2;  // the magnitudes and maps carry a border of one pixel
  const std::size_t padded = static_cast<std::size_t>(step) * (rows + 2);
  // Canny's test of the gradient's direction, in its fixed point: tan 22.5° scaled by 2^15.
  constexpr int kShift = 15;
  constexpr int kTan22 = static_cast<int>(0.4142135623730950488016887242097 * (1 << kShift) + 0.5);
  // Neither pair can keep a pixel at or below the smaller low threshold, so one peak test above
  // this gate serves both; each pair's own thresholds are applied afterwards.
  const int gate = std::min(pairs[0].low, pairs[1].low);
  std::vector<std::array<cv::Mat, 2>> perChannel(gradients.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(gradients.size())), [&](const cv::Range& range) {
    // Magnitudes of 8-bit images' 3×3 Sobel gradients stay below 2 × 4 × 255.
    std::vector<short> mag(padded, 0);
    // The border of 1s is never rewritten, so linking stops at the image's edge without bounds
    // checks. Inner pixels are all set again for each channel, which lets one range reuse the
    // buffers.
    std::array<std::vector<uchar>, 2> maps{std::vector<uchar>(padded, 1), std::vector<uchar>(padded, 1)};
    std::array<std::vector<uchar*>, 2> stacks;
    for (int c = range.start; c < range.end; ++c) {
      const cv::Mat& dx = gradients[static_cast<std::size_t>(c)].first;
      const cv::Mat& dy = gradients[static_cast<std::size_t>(c)].second;
      // Magnitudes are finished for the whole channel first, because thinning a row also reads the
      // row below it. Their border stays zero.
      for (int y = 0; y < rows; ++y) {
        const short* gx = dx.ptr<short>(y);
        const short* gy = dy.ptr<short>(y);
        short* m = mag.data() + static_cast<std::size_t>(y + 1) * step + 1;
        for (int x = 0; x < cols; ++x) m[x] = static_cast<short>(std::abs(gx[x]) + std::abs(gy[x]));
      }
      // 1: no edge; 0: an edge if joined to one above `high`; 2: an edge (and on the stack).
      stacks[0].clear();
      stacks[1].clear();
      for (int y = 0; y < rows; ++y) {
        const short* gx = dx.ptr<short>(y);
        const short* gy = dy.ptr<short>(y);
        const short* here = mag.data() + static_cast<std::size_t>(y + 1) * step + 1;
        const short* above = here - step;
        const short* below = here + step;
        std::array<uchar*, 2> row{maps[0].data() + static_cast<std::size_t>(y + 1) * step + 1,
                                  maps[1].data() + static_cast<std::size_t>(y + 1) * step + 1};
        int x = 0;
#if defined(__SSE2__)
        // Eight pixels at a time in 16 bits. Canny's tests |dy|·2^15 < |dx|·tan22 and
        // |dy|·2^15 > |dx|·(tan22 + 2^16) hold, for a pixel above the gate (so not both zero),
        // exactly when |dy| <= ⌊|dx|·tan22 / 2^15⌋ and |dy| > 2|dx| + ⌊|dx|·tan22 / 2^15⌋: tan22
        // is odd, so |dx|·tan22 / 2^15 is no whole number unless |dx| is 0.
        const __m128i tan22 = _mm_set1_epi16(static_cast<short>(kTan22));
        // Thresholds are compared as signed 16-bit values here, so they must fit a short.
        const __m128i gateV = _mm_set1_epi16(static_cast<short>(gate));
        const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2);
        const __m128i lowV[2] = {_mm_set1_epi16(static_cast<short>(pairs[0].low)),
                                 _mm_set1_epi16(static_cast<short>(pairs[1].low))};
        const __m128i highV[2] = {_mm_set1_epi16(static_cast<short>(pairs[0].high)),
                                  _mm_set1_epi16(static_cast<short>(pairs[1].high))};
        auto load = [](const short* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto abs16 = [](__m128i v) {
          const __m128i sign = _mm_srai_epi16(v, 15);
          return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
        };
        auto select = [](__m128i mask, __m128i a, __m128i b) {  // a where mask, else b
          return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
        };
        for (; x + 8 <= cols; x += 8) {
          const __m128i m = load(here + x);
          const __m128i gate8 = _mm_cmpgt_epi16(m, gateV);
          // With no pixel above the gate, all eight are marked as no edge in both maps and the
          // direction work is skipped.
          if (_mm_movemask_epi8(gate8) == 0) {
            const __m128i none = _mm_packus_epi16(one, one);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row[0] + x), none);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row[1] + x), none);
            continue;
          }
          const __m128i sx = load(gx + x), sy = load(gy + x);
          const __m128i ax = abs16(sx), ay = abs16(sy);
          // Doubling |dx| and keeping the high 16 bits of the product amounts to a shift by 15.
          // For |dx| = 100, 200 × 13573 >> 16 gives 41, so |dy| up to 41 counts as across and from
          // 242 on as down.
          const __m128i t22 = _mm_mulhi_epu16(_mm_add_epi16(ax, ax), tan22);
          const __m128i across = _mm_xor_si128(_mm_cmpgt_epi16(ay, t22), _mm_set1_epi16(-1));
          const __m128i down = _mm_cmpgt_epi16(ay, _mm_add_epi16(_mm_add_epi16(ax, ax), t22));
          // All ones where the gradients have opposite signs; the diagonal then runs from above
          // right to below left, otherwise from above left to below right.
          const __m128i negative = _mm_srai_epi16(_mm_xor_si128(sx, sy), 15);
          const __m128i diagonalAbove = select(negative, load(above + x + 1), load(above + x - 1));
          const __m128i diagonalBelow = select(negative, load(below + x - 1), load(below + x + 1));
          // m > a and m >= b, the latter as not b > m.
          auto peakOver = [&](__m128i a, __m128i b) {
            return _mm_andnot_si128(_mm_cmpgt_epi16(b, m), _mm_cmpgt_epi16(m, a));
          };
          const __m128i alongRow = peakOver(load(here + x - 1), load(here + x + 1));
          const __m128i alongColumn = peakOver(load(above + x), load(below + x));
          // Strict on both sides, unlike the row and column tests, so two equal diagonal
          // neighbours are both dropped.
          const __m128i alongDiagonal =
              _mm_and_si128(_mm_cmpgt_epi16(m, diagonalAbove), _mm_cmpgt_epi16(m, diagonalBelow));
          const __m128i peak =
              _mm_and_si128(gate8, select(across, alongRow, select(down, alongColumn, alongDiagonal)));
          // Pixels that are no peak become 0.
          const __m128i kept = _mm_and_si128(peak, m);
          for (std::size_t k = 0; k < 2; ++k) {
            // The marks below come out right only while low does not exceed high: a value above
            // high must also be above low to give 1 − 1 + 2 = 2.
            const __m128i strong = _mm_cmpgt_epi16(kept, highV[k]);
            // 1, less one above low, plus two above high.
            const __m128i value =
                _mm_add_epi16(_mm_add_epi16(one, _mm_cmpgt_epi16(kept, lowV[k])), _mm_and_si128(strong, two));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row[k] + x), _mm_packus_epi16(value, value));
            if (_mm_movemask_epi8(strong)) {
              for (int i = 0; i < 8; ++i)
                if (row[k][x + i] == 2) stacks[k].push_back(row[k] + x + i);
            }
          }
        }
#endif
        // Finishes the columns left over from the blocks of eight (the last 4 of 20), or the whole
        // row where SSE2 is absent. Both loops must decide alike, or edges would depend on a
        // pixel's column.
        for (; x < cols; ++x) {
          const int m = here[x];
          bool peak = false;
          if (m > gate) {
            const int xs = gx[x];
            const int ys = gy[x];
            const int ax = std::abs(xs);
            const int ay = std::abs(ys) << kShift;
            const int tg22x = ax * kTan22;
            if (ay < tg22x) {
              // One strict and one loose comparison keep exactly one pixel of two equal neighbours
              // on a ridge, here the left one.
              peak = m > here[x - 1] && m >= here[x + 1];
            } else {
              // tan 67.5° is tan 22.5° + 2, hence the shift by one more bit.
              const int tg67x = tg22x + (ax << (kShift + 1));
              if (ay > tg67x) {
                peak = m > above[x] && m >= below[x];
              } else {
                const int s = (xs ^ ys) < 0 ? -1 : 1;
                peak = m > above[x - s] && m > below[x + s];
              }
            }
          }
          const int kept = peak ? m : 0;
          for (std::size_t k = 0; k < 2; ++k) {
            row[k][x] = kept > pairs[k].high ? 2 : kept > pairs[k].low ? 0 : 1;
            if (row[k][x] == 2) stacks[k].push_back(row[k] + x);
          }
        }
      }
      for (std::size_t k = 0; k < maps.size(); ++k) {
        uchar* map = maps[k].data();
        auto& stack = stacks[k];
        // Spreads from the strong pixels through the eight neighbours. A candidate is marked 2
        // before it is pushed, so it is pushed only once; candidates still 0 at the end touch no
        // strong chain and are dropped.
        while (!stack.empty()) {
          uchar* m = stack.back();
          stack.pop_back();
          for (const std::ptrdiff_t d : {std::ptrdiff_t(-1), std::ptrdiff_t(1), -std::ptrdiff_t(step) - 1,
                                         -std::ptrdiff_t(step), -std::ptrdiff_t(step) + 1, std::ptrdiff_t(step) - 1,
                                         std::ptrdiff_t(step), std::ptrdiff_t(step) + 1}) {
            if (!m[d]) {
              m[d] = 2;
              stack.push_back(m + d);
            }
          }
        }
        // A new image for each map, as the buffer beneath is overwritten by the next channel.
        cv::Mat edges(rows, cols, CV_8U);
        for (int y = 0; y < rows; ++y) {
          const uchar* row = map + static_cast<std::size_t>(y + 1) * step + 1;
          uchar* e = edges.ptr<uchar>(y);
          int x = 0;
#if defined(__SSE2__)
          for (; x + 16 <= cols; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(e + x), _mm_cmpeq_epi8(v, _mm_set1_epi8(2)));
          }
#endif
          // Turns 2 into 255 and both 0 and 1 into 0, as the comparison above does for sixteen
          // pixels.
          for (; x < cols; ++x) e[x] = static_cast<uchar>(-(row[x] >> 1));
        }
        // Each channel writes only its own slot, so the threads need no lock.
        perChannel[static_cast<std::size_t>(c)][k] = edges;
      }
    }
  });
  // A pixel is an edge if any channel makes it one. Linking is already done by then, so a weak
  // pixel in one channel is not rescued by a strong one in another.
  std::array<cv::Mat, 2> out = perChannel.front();
  for (std::size_t c = 1; c < perChannel.size(); ++c) {
    for (std::size_t k = 0; k < out.size(); ++k) out[k] |= perChannel[c][k];
  }
  return out;
}

}  // namespace qm
