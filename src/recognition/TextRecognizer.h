#pragma once

#include "recognition/OcrEngine.h"

#include <QStringList>

#include <opencv2/core.hpp>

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
// keep the engine's order). No line is trimmed or filtered beyond dropping empty ones; marks
// that are not letters (mana symbols) are left out of the title. An image without text gives an
// empty list. Throws Error when the engine cannot start or fails on the image. The calling
// thread's engine is reused.
QStringList recognize(const cv::Mat& image, Crop crop = Crop::Any);

// The image exactly as the engine gets it (8-bit gray, dark text on light), for debug output.
cv::Mat preprocess(const cv::Mat& image, Crop crop);

}  // namespace TextRecognizer
}  // namespace qm
