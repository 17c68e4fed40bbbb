// Frames per second of the scan screen's loop, end to end: a fake camera hands over raw
// generated scenes as fast as the loop takes them; each goes through the camera session's
// conversion, the real frame processor over a catalogue in PostgreSQL, and the pending batch.
// Runs once pinned to one core and once to two. Creates its own database and drops it; its
// catalogue holds --printings generated printings (default 100,000, as the other recognition
// tools), and the scenes show some of them.
//   bench_scan_loop [--host H --port P --user U --database D] [--frames N] [--hold K]
//                   [--printings N]
// --hold K shows each scene for K frames in a row, each with a camera's noise of its own, as a
// card held up to the camera for a moment (default 1: a new scene every frame).
// Last line: scanloop printings=… frames=… fps_1core=… fps_2core=… ms_1core=… ms_2core=…
// read_share=… pinned_1core=… pinned_2core=… (pinned 0: the system refused the pinning, and
// the run used every core it was given)

#include "RecognitionBench.h"
#include "cardgen/SceneRenderer.h"
#include "env/AppEnvironment.h"
#include "recognition/CardDetector.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/ui/ScanView.h"
#include "scanscreen/FakeCameraBackend.h"
#include "support/BenchDatabase.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>

#include <clocale>
#include <cstdio>
#include <random>

using namespace qm;

namespace {

// Pins every thread of the process, and so the threads they start, to the first `cores` CPUs
// the process was started with (`taskset` picks which, so runs side by side need not share).
bool pinToCores(int cores) {
  static const cpu_set_t given = [] {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) CPU_ZERO(&all);
    return all;
  }();
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (!CPU_ISSET(cpu, &given)) continue;
    CPU_SET(cpu, &set);
    ++taken;
  }
  if (taken < cores) return false;
  bool ok = true;
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    ok &= sched_setaffinity(task.toInt(), sizeof set, &set) == 0;
  return ok;
}

// Scenes of the sample cards, one in five without a card, as the camera would deliver them:
// raw BGR bytes that the session converts.
std::vector<QImage> scenes(int count, const std::vector<cardgen::CardFace>& faces) {
  std::mt19937 rng(11);
  std::vector<QImage> out;
  for (int i = 0; i < count; ++i) {
    cardgen::SceneSpec sceneSpec =
        cardgen::randomSceneSpec(cardgen::Difficulty::Medium, faces[std::size_t(i) % faces.size()],
                                 i % 5 == 4 ? cardgen::Placement::NoCard : cardgen::Placement::InZone, rng);
    const cv::Mat bgr = cardgen::renderScene(sceneSpec, rng).image;
    out.push_back(QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888).copy());
  }
  return out;
}

// The scenes as a camera held on each for `hold` frames delivers them: `count` frames, each
// with noise of its own.
std::vector<QImage> heldFrames(const std::vector<QImage>& scenes, int hold, int count) {
  std::vector<QImage> out;
  for (int j = 0; j < count; ++j) {
    const QImage& scene = scenes[std::size_t(j / hold) % scenes.size()];
    cv::Mat bgr(scene.height(), scene.width(), CV_8UC3, const_cast<uchar*>(scene.constBits()),
                std::size_t(scene.bytesPerLine()));
    cv::Mat noisy;
    bgr.convertTo(noisy, CV_16SC3);
    cv::Mat noise(noisy.size(), CV_16SC3);
    cv::theRNG().state = std::uint64_t(j + 1);
    cv::randn(noise, 0, 3);
    noisy += noise;
    noisy.convertTo(noisy, CV_8UC3);
    out.push_back(QImage(noisy.data, noisy.cols, noisy.rows, int(noisy.step), QImage::Format_BGR888).copy());
  }
  return out;
}

struct Run {
  double fps = 0;
  double msPerFrame = 0;
  double readShare = 0;  // frames that gave a recognised or unknown card
};

Run measure(app::AppEnvironment& env, const std::shared_ptr<FrameProcessor>& processor,
            const std::vector<QImage>& frames, int count) {
  auto camera = std::make_shared<test::FakeCameraLog>();
  int reads = 0;
  // A live camera always has a frame waiting: the next one is offered as soon as the loop takes
  // one, to process it or, taken by the processor while it reads one, to search it ahead. The
  // frames are offered and taken one after another, so none is skipped.
  int next = 0;
  auto offer = [&] {
    const QImage raw = frames[std::size_t(next++) % frames.size()];
    camera->deliver(raw.convertToFormat(QImage::Format_BGR888));
  };
  int takenAhead = 0;  // frames taken ahead and not processed yet: each was offered for when taken
  scan::ScanView::Options o;
  o.cameraBackend = std::make_unique<test::FakeCameraBackend>(std::vector{test::webcam()}, camera);
  o.process = [processor, &reads, &offer, &takenAhead](const QImage& frame,
                                                       const FrameProcessor::NextFrame& takeNext) {
    if (takenAhead > 0)
      --takenAhead;
    else
      offer();
    FrameProcessor::Result r = processor->process(frame, nullptr, [&] {
      std::optional<QImage> ahead = takeNext();
      if (ahead) {
        ++takenAhead;
        offer();
      }
      return ahead;
    });
    if (!std::holds_alternative<FrameProcessor::NoText>(r.outcome)) ++reads;
    return r;
  };
  o.playSound = [](scan::ScanSound) {};
  scan::ScanView view(env, std::move(o));
  view.show();
  bench::waitUntil([&] { return view.camera().isRunning(); });
  view.startScanningFromOverlay();

  int handled = 0;
  QObject::connect(&view, &scan::ScanView::frameHandled, [&] { ++handled; });
  // Warm-up: the first frames build the text engine of the worker thread.
  offer();
  bench::waitUntil([&] { return handled >= 3; });
  handled = 0;
  reads = 0;
  QElapsedTimer timer;
  timer.start();
  bench::waitUntil([&] { return handled >= count; });
  const double seconds = timer.nsecsElapsed() / 1e9;
  Run r;
  r.fps = count / seconds;
  r.msPerFrame = 1000.0 * seconds / count;
  r.readShare = double(reads) / count;
  // The frame still being processed uses this run's camera and counters: it ends here.
  view.hide();
  bench::waitUntil([&] { return !view.isProcessingFrame(); });
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // the figures keep their decimal point whatever the locale
  bench::quietLogs();
  QLoggingCategory::setFilterRules("brenvik.*=false\nping=false\nboot=false\nqt.*=false");
  const auto options = bench::parseOptions(argc, argv, "bench_scan_loop", "quiremark_bench_scanloop",
                                           {"frames", "hold", "printings"});
  if (!options) return 2;
  const int count = options->flag("frames", "60").toInt();
  const int hold = options->flag("hold", "1").toInt();
  const int printings = options->flag("printings", "100000").toInt();
  if (count <= 0 || hold <= 0 || printings <= 0) return 2;

  Run runs[2];
  bool pinned[2] = {false, false};
  try {
    bench::BenchDatabase db(*options);
    app::AppEnvironment::Options envOptions;
    envOptions.loadConfig = [config = db.config()] { return config; };
    app::AppEnvironment env(envOptions);
    const std::vector<ScryfallBulkCard> cards = bench::generatedCatalogue(printings, 7);
    const double importS = bench::importCatalogue(*env.database(), cards);
    std::printf("catalogue printings=%zu import_s=%.1f\n", cards.size(), importS);

    std::vector<QImage> frames = scenes(20, bench::printableFaces(cards, 16, 13));
    // Enough for the warm-up and the measured frames without wrapping round.
    if (hold > 1) frames = heldFrames(frames, hold, count + 2 * hold);
    QTemporaryDir scratch;
    auto debug = std::make_shared<RecognitionDebug>(scratch.path(), scratch.filePath("thumbs"));
    auto processor = std::make_shared<FrameProcessor>(env.scryfallIndex(), debug);

    for (int cores : {1, 2}) {
      pinned[cores - 1] = pinToCores(cores);
      if (!pinned[cores - 1]) std::fprintf(stderr, "could not pin to %d core(s)\n", cores);
      Run& r = runs[cores - 1];
      r = measure(env, processor, frames, count);
      std::printf("%d core(s): %.2f frames/s, %.1f ms per frame, %.0f%% read\n", cores, r.fps, r.msPerFrame,
                  100 * r.readShare);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_scan_loop: %s\n", e.what());
    return 1;
  }
  // Printed once the database is gone, so the headline is the last line.
  std::fflush(stderr);
  std::printf(
      "scanloop printings=%d frames=%d hold=%d fps_1core=%.2f fps_2core=%.2f ms_1core=%.1f ms_2core=%.1f "
      "read_share=%.2f pinned_1core=%d pinned_2core=%d\n",
      printings, count, hold, runs[0].fps, runs[1].fps, runs[0].msPerFrame, runs[1].msPerFrame,
      runs[1].readShare, int(pinned[0]), int(pinned[1]));
  return 0;
}
