#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace qm {

// A failure of the text-recognition engine (it could not start, or could not read an image).
class OcrError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One Tesseract engine (LSTM, English, dictionaries off). Starting one costs 100–150 ms, so
// each thread keeps its own, made on first use and reused for every later image.
class OcrEngine {
 public:
  struct Word {
    QString text;
    cv::Rect box;      // pixels of the image given to `read`
    float confidence;  // 0…100
  };
  // One moment of the engine's reading of a line: each character it may see there, with its
  // likelihood (0…1, those under 0.01 left out); the empty text is the pause between characters.
  using Moment = std::vector<std::pair<QString, float>>;
  struct Line {
    QString text;
    cv::Rect box;
    std::vector<Word> words;
    // With `alternatives` asked: the line's moments in order. The engine hands them over
    // character by character, and those of the line's last few characters, as many as it has
    // spaces, are missing.
    std::vector<Moment> moments;
  };

  // The calling thread's engine. Throws OcrError when the engine cannot start.
  static OcrEngine& forCurrentThread();

  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // Reads an 8-bit gray image as one block of lines. `allowed` limits the characters the
  // engine may answer with (empty: any). With `invertedToo` a line the engine is unsure of is
  // read again as light type on dark, the better reading kept; that costs a second reading of
  // the line and helps only where type may still be light. Lines in the engine's reading order.
  // `stop`, when given, is asked before each line: once it says yes the read ends there and gives
  // no lines, and the engine reads the next image as usual. With `alternatives` each line keeps
  // what else the engine might have seen at every moment of it. Throws OcrError.
  std::vector<Line> read(const cv::Mat& gray, const std::string& allowed, bool invertedToo = true,
                         const std::function<bool()>& stop = {}, bool alternatives = false);

 private:
  OcrEngine();
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace qm
