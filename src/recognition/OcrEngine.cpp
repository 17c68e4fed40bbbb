#include "recognition/OcrEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QLoggingCategory>

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <omp.h>

#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcOcr, "brenvik.ocr")

// The engine hands each line it reads to its recognizer as a PNG image in memory, decoded again
// at once: the compression costs a twentieth of a reading. This stands in for the image
// library's writer in the whole process and keeps such gray images in the library's own
// serialized form, which its reader takes as well and copies back whole (PNM is read a byte at
// a time); every other image is written by the library's own writer.
extern "C" l_ok pixWriteMem(l_uint8** data, size_t* size, PIX* pix, l_int32 format) {
  if (format == IFF_PNG && pix && pixGetDepth(pix) == 8 && !pixGetColormap(pix)) {
    l_uint32* words = nullptr;
    const l_ok failed = pixSerializeToMemory(pix, &words, size);
    *data = reinterpret_cast<l_uint8*>(words);
    return failed;
  }
  using Write = l_ok (*)(l_uint8**, size_t*, PIX*, l_int32);
  static const auto library = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pixWriteMem"));
  return library ? library(data, size, pix, format) : 1;
}

// The engine's line network runs its four gates for every moment of a line as a parallel
// section, one team per moment. With parallel regions switched off (below) the runtime still
// builds a team of one for each and wakes its barrier with a system call when the team ends:
// thousands per line, a tenth of a reading. While they are off, these stand in for the runtime's
// section calls and run the sections in order on the calling thread, as the team of one would.
namespace {
struct InlineSections {
  bool active = false;
  unsigned next = 0;
  unsigned count = 0;
};
thread_local InlineSections inlineSections;

template <typename Function>
Function runtimeCall(const char* name, const char* version) {
  void* found = dlvsym(RTLD_NEXT, name, version);
  if (!found) found = dlsym(RTLD_NEXT, name);
  return reinterpret_cast<Function>(found);
}
}  // namespace

extern "C" void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned threads, unsigned count,
                                       unsigned flags) {
  if (omp_get_max_active_levels() == 0) {
    const InlineSections outer = inlineSections;
    inlineSections = {true, 1, count};
    fn(data);
    inlineSections = outer;
    return;
  }
  using Call = void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned);
  static const auto runtime = runtimeCall<Call>("GOMP_parallel_sections", "GOMP_4.0");
  const InlineSections outer = std::exchange(inlineSections, InlineSections{});
  runtime(fn, data, threads, count, flags);
  inlineSections = outer;
}

extern "C" unsigned GOMP_sections_next() {
  if (inlineSections.active) return inlineSections.next <= inlineSections.count ? inlineSections.next++ : 0;
  using Call = unsigned (*)();
  static const auto runtime = runtimeCall<Call>("GOMP_sections_next", "GOMP_1.0");
  return runtime();
}

extern "C" void GOMP_sections_end_nowait() {
  if (inlineSections.active) return;
  using Call = void (*)();
  static const auto runtime = runtimeCall<Call>("GOMP_sections_end_nowait", "GOMP_1.0");
  runtime();
}

namespace qm {

OcrEngine& OcrEngine::forCurrentThread() {
  thread_local std::unique_ptr<OcrEngine> engine;
  if (!engine) engine.reset(new OcrEngine());
  return *engine;
}

OcrEngine::OcrEngine() : api_(std::make_unique<tesseract::TessBaseAPI>()) {
  // The engine would start a team of threads for every line. Frames are read one at a time
  // on one thread, and on a busy machine the team costs far more than it saves, so its
  // parallel regions run on the calling thread alone.
  omp_set_max_active_levels(0);
  omp_set_num_threads(1);
  // Dictionaries off: card names are not dictionary words and must come back as printed.
  std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",   "load_unambig_dawg",
                                 "load_punc_dawg",   "load_number_dawg", "load_bigram_dawg"};
  std::vector<std::string> values(names.size(), "F");
  if (api_->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    api_.reset();
    throw OcrError("text recognition engine could not start (is tesseract-ocr-eng installed?)");
  }
  api_->SetVariable("debug_file", "/dev/null");
  // Card type is never set at a fixed pitch, and the line recognizer finds the words of a line
  // itself: the layout's search for a fixed pitch in every row only costs time.
  api_->SetVariable("textord_all_prop", "T");
  qCDebug(lcOcr) << "engine started";
}

OcrEngine::~OcrEngine() {
  if (api_) api_->End();
}

std::vector<OcrEngine::Line> OcrEngine::read(const cv::Mat& gray, const std::string& allowed,
                                             bool invertedToo, const std::function<bool()>& stop,
                                             bool alternatives) {
  if (gray.empty() || gray.type() != CV_8UC1) throw OcrError("text recognition needs an 8-bit gray image");
  api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  api_->SetVariable("tessedit_char_whitelist", allowed.c_str());
  api_->SetVariable("tessedit_do_invert", invertedToo ? "T" : "F");
  // The alternatives are the network's outputs kept as they are; the further searches for each
  // character's runners-up are not wanted.
  api_->SetVariable("lstm_choice_mode", alternatives ? "1" : "0");
  api_->SetVariable("lstm_choice_iterations", "0");
  api_->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
  api_->SetSourceResolution(300);
  // The engine asks its monitor before each line whether to go on.
  struct Asked {
    const std::function<bool()>& stop;
    bool stopped = false;
  } asked{stop};
  tesseract::ETEXT_DESC monitor;
  if (stop) {
    monitor.cancel = [](void* data, int) {
      auto* a = static_cast<Asked*>(data);
      return a->stopped = a->stop();
    };
    monitor.cancel_this = &asked;
  }
  if (api_->Recognize(stop ? &monitor : nullptr) != 0) {
    api_->Clear();
    if (asked.stopped) return {};
    throw OcrError("text recognition failed");
  }
  std::vector<Line> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  auto box = [&](tesseract::PageIteratorLevel level) {
    int l = 0, t = 0, r = 0, b = 0;
    if (!it->BoundingBox(level, &l, &t, &r, &b)) return cv::Rect();
    return cv::Rect(l, t, r - l, b - t);
  };
  if (it) {
    do {
      if (it->Empty(tesseract::RIL_WORD)) continue;
      if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        lines.push_back(Line{{}, box(tesseract::RIL_TEXTLINE), {}, {}});
      }
      const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!text) continue;
      lines.back().words.push_back(
          Word{QString::fromUtf8(text.get()), box(tesseract::RIL_WORD), it->Confidence(tesseract::RIL_WORD)});
      if (alternatives) {
        if (const auto* characters = it->GetRawLSTMTimesteps()) {
          for (const auto& character : *characters) {
            for (const auto& moment : character) {
              Moment kept;
              kept.reserve(moment.size());
              for (const auto& [choice, likelihood] : moment)
                kept.emplace_back(QString::fromUtf8(choice), likelihood);
              lines.back().moments.push_back(std::move(kept));
            }
          }
        }
      }
    } while (it->Next(tesseract::RIL_WORD));
  }
  api_->Clear();
  for (Line& line : lines) {
    QStringList words;
    for (const Word& w : line.words) words.append(w.text);
    line.text = words.join(QLatin1Char(' '));
  }
  return lines;
}

}  // namespace qm
