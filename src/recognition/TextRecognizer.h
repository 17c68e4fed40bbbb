#pragma once

#include "recognition/OcrEngine.h"

#include <QStringList>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

namespace qm {

// Reads the lines of text in a crop of a straightened card, top to bottom.
namespace TextRecognizer {

// Which crop is read; each gets the preprocessing and character set that suit it.
enum class Crop {
  Title,       // the title band: one name in bold type, mana symbols to its right
  BottomLeft,  // the corner with collector number, rarity, set code and language
  Any,
};

using Error = OcrError;

// One line per recognised line of text, the topmost first (lines whose lower edges are level
// keep the engine's order). Nothing is trimmed or corrected beyond dropping empty lines and
// marks that are not text: mana symbols and the title bar's ends at either end of a title line;
// a title line whose letters run on out of the crop's right side ends in "…".
// The bottom-left corner is read from its own last lines where they are found, with the
// capitals, digits and marks it can hold; the bullet between set code and language, which the
// engine has no glyph for, comes back as "•"; a reading that yields no collector number and set
// code is tried again at two other type sizes. An image without text
// gives an empty list. Throws Error for an image of other than 1, 3 or 4 channels, or when
// the engine cannot start or fails. The calling thread's engine is reused.
QStringList recognize(const cv::Mat& image, Crop crop = Crop::Any);

// The title crop read again line by line as the light type of an old frame: the rows where a
// line of type lies are cut out and each is read alone, so neither the art below nor the
// frame's texture sets the thresholds for its letters; each is read once more only enlarged,
// left to the engine's own thresholds. Its lines are often noise: a caller
// takes one only where it clearly names a card. Throws as `recognize`.
QStringList recognizeTitleLineByLine(const cv::Mat& image);

// The title crop read twice more, for a card whose readings named nothing: as the light type of
// an old frame with its faint letters told from the frame at a finer scale, then as the first
// reading reads it. Each line keeps what else the engine might have seen at every moment of it
// (see `OcrEngine::read`), for names to be weighed against. Throws as `recognize`.
std::vector<OcrEngine::Line> recognizeTitleAlternatives(const cv::Mat& image);

// The bottom-left corner read again, for a first reading that did not identify the card, with
// the small letters a collector number can end in ("157c") allowed as well: the first reading
// leaves them out, because blurred digits too often come back as small letters. Retried at
// other type sizes like `recognize`. Throws as `recognize`.
QStringList recognizeCornerAgain(const cv::Mat& image);

// The bottom-left corner read once, without retries, in one of `kCornerAttempts` ways worth
// trying in turn while the readings so far do not identify the card: 0 the corner's own last
// lines, found at the crop's foot, sharpened and scaled by their measured type (the whole crop
// when none is found), 1 and 2 the whole crop with the type taken a little smaller and larger
// than usual, 3 to 5 the own lines as they are and the same two with the small letters a
// collector number can end in, 6 and 7 the own lines sharpened and taken a little smaller and
// larger, 8 the own lines as they are, 9 the own lines with the camera's blur deconvolved out,
// 10 the same with a wider blur, 11 as 9 with the type taken larger (the own lines, where not
// found, are the whole crop in 0, 3 and 8, nothing in 6, 7 and 9 to 11). Throws as `recognize`.
inline constexpr int kCornerAttempts = 12;
QStringList readCornerOnce(const cv::Mat& image, int attempt);

// One card's bottom-left corner read in the ways of `readCornerOnce`. The ways that differ only
// in the characters allowed share one prepared image, made once. Shares the image's pixels,
// which must stay unchanged; `read` may be called from several threads at once.
class CornerReadings {
 public:
  explicit CornerReadings(const cv::Mat& image);
  ~CornerReadings();
  CornerReadings(const CornerReadings&) = delete;
  CornerReadings& operator=(const CornerReadings&) = delete;
  // As `readCornerOnce(image, attempt)`; nothing once `cancelled` turns true (a reading under
  // way stops before its next line). Throws as `recognize`.
  QStringList read(int attempt, const std::atomic<bool>* cancelled = nullptr);

 private:
  struct Ways;
  cv::Mat image_;
  std::unique_ptr<Ways> ways_;
};

// The image exactly as the engine gets it (8-bit gray, dark text on light), for debug output.
cv::Mat preprocess(const cv::Mat& image, Crop crop);

}  // namespace TextRecognizer
}  // namespace qm
