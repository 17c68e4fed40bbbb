// Times the frame processor per frame on one core: frames with a card in the hot zone and
// frames without a card, rendered camera-like scenes of medium difficulty over a generated
// catalogue (--printings, default 100,000), and the tolerant name match over the catalogue's
// names. Prints the median of every stage, then
//   frame in_zone_median_ms=… no_card_median_ms=… name_match_median_us=…
// Has a database of its own (--host --port --user --database), dropped at the end.

#include "RecognitionBench.h"
#include "cardgen/SceneRenderer.h"
#include "catalogue/ScryfallIndex.h"
#include "recognition/CardDetector.h"
#include "recognition/NameMatcher.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/TextRecognizer.h"
#include "support/BenchDatabase.h"

#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

using namespace qm;

namespace {

// With three rounds, 20 scenes give 60 timed frames for each of the two kinds.
constexpr int kScenes = 20;
constexpr int kRounds = 3;

// The vectors run in parallel: one frame adds one entry to each, at the same index. Medians are
// taken per vector, so the stage medians need not add up to the total median.
struct Figures {
  std::vector<double> total, detect, straighten, titleText, bottomText, lookup;
  int recognized = 0;

  // Takes failed frames too, so the frame count stays scenes × rounds and recognized can be read
  // against it. The bool adds 0 or 1.
  void add(double ms, const FrameProcessor::Trace& t, bool wasRecognized) {
    total.push_back(ms);
    detect.push_back(t.detectMs);
    straighten.push_back(t.straightenMs);
    titleText.push_back(t.titleTextMs);
    bottomText.push_back(t.bottomTextMs);
    lookup.push_back(t.lookupMs);
    recognized += wasRecognized;
  }
  void print(const char* what) const {
    std::printf(
        "%s frames=%zu recognized=%d median_ms total=%.1f detect=%.1f straighten=%.1f title_text=%.1f "
        "bottom_text=%.1f lookup=%.1f p95_total_ms=%.1f\n",
        what, total.size(), recognized, bench::median(total), bench::median(detect),
        bench::median(straighten), bench::median(titleText), bench::median(bottomText), bench::median(lookup),
        bench::percentile(total, 0.95));
  }
};

int run(const bench::BenchOptions& options) {
  bool ok = true;
  // toInt clears ok on text that is not a number or does not fit an int; zero and negative values
  // parse, so they need the second test.
  const int printings = options.flag("printings", "100000").toInt(&ok);
  if (!ok || printings < 1) {
    std::fprintf(stderr, "--printings is a positive number\n");
    return 2;
  }
  // Declared before everything that uses the database, so it is destroyed last, after the
  // processor and its index.
  bench::BenchDatabase db(options);
  const std::vector<ScryfallBulkCard> cards = bench::generatedCatalogue(printings, 7);
  const double importS = bench::importCatalogue(*db.database(), cards);
  std::printf("catalogue printings=%zu import_s=%.1f\n", cards.size(), importS);

  // The tolerant name match on its own: the index over the catalogue's distinct names, and
  // lookups of names read with one or two wrong letters.
  QSet<QString> distinct;
  for (const ScryfallBulkCard& c : cards) distinct.insert(c.name);
  // A set has no fixed order, so a position in names says nothing about the catalogue's order, and
  // the same random index may pick another name in another run.
  const QStringList names(distinct.begin(), distinct.end());
  const auto buildStart = std::chrono::steady_clock::now();
  const NameMatcher matcher(names);
  const double buildMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();
  std::vector<double> matchUs;
  int matched = 0;
  std::mt19937 misreads(5);
  for (int i = 0; i < 2000; ++i) {
    QString read = names[static_cast<qsizetype>(misreads() % static_cast<unsigned>(names.size()))];
    // The draw modulo 2 gives 0 or 1, so one or two letters are overwritten. Both may fall on the
    // same position, or on a letter that is already x, so fewer can really change. The isEmpty
    // test keeps the modulo below from dividing by zero.
    for (int k = 0, wrong = 1 + static_cast<int>(misreads() % 2); k < wrong && !read.isEmpty(); ++k)
      read[static_cast<qsizetype>(misreads() % static_cast<unsigned>(read.size()))] = QLatin1Char('x');
    const auto start = std::chrono::steady_clock::now();
    // Counts lookups that return a name, without comparing it with the one picked.
    matched += matcher.match(read).has_value();
    matchUs.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("names distinct=%lld build_ms=%.0f lookups=2000 matched=%d median_us=%.0f p95_us=%.0f\n",
              static_cast<long long>(names.size()), buildMs, matched, bench::median(matchUs),
              bench::percentile(matchUs, 0.95));

  // One generator feeds every scene's layout and rendering in turn, so an added, removed or
  // reordered draw changes all the scenes after it.
  std::mt19937 rng(11);
  const auto faces = bench::printableFaces(cards, kScenes, 13);
  std::vector<QImage> inZone, noCard;
  for (int i = 0; i < kScenes; ++i) {
    const auto sceneSpec = cardgen::randomSceneSpec(
        cardgen::Difficulty::Medium, faces[static_cast<std::size_t>(i)], cardgen::Placement::InZone, rng);
    // Converted here, so this conversion stays out of the frame times.
    inZone.push_back(
        imageFromMat(cardgen::renderScene(sceneSpec, rng).image).convertToFormat(QImage::Format_RGB32));
    const auto empty = cardgen::randomSceneSpec(
        cardgen::Difficulty::Medium, faces[static_cast<std::size_t>(i)], cardgen::Placement::NoCard, rng);
    noCard.push_back(
        imageFromMat(cardgen::renderScene(empty, rng).image).convertToFormat(QImage::Format_RGB32));
  }

  QTemporaryDir scratch;
  auto debug = std::make_shared<RecognitionDebug>(scratch.path(), scratch.filePath("thumbs"));
  FrameProcessor processor(std::make_shared<ScryfallIndex>(db.database()), debug);
  // A blank white image starts the text engine now; otherwise its start-up would count in the
  // first timed frame.
  TextRecognizer::recognize(cv::Mat(40, 200, CV_8UC3, cv::Scalar::all(255)), TextRecognizer::Crop::Title);
  const bool pinned = bench::pinToOneCore();

  Figures withCard, withoutCard;
  // Rounds are the outer loop and the two kinds alternate inside, so a machine that slows down or
  // warms up during the run affects both alike.
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kScenes; ++i) {
      for (auto* figures : {&withCard, &withoutCard}) {
        const QImage& frame =
            figures == &withCard ? inZone[static_cast<std::size_t>(i)] : noCard[static_cast<std::size_t>(i)];
        // New for each frame, so one that throws early cannot report the previous frame's stage
        // times.
        FrameProcessor::Trace trace;
        bool recognized = false;
        const auto start = std::chrono::steady_clock::now();
        // A throw leaves recognized false, and the time spent until then is still recorded.
        try {
          recognized =
              std::holds_alternative<FrameProcessor::Recognized>(processor.process(frame, &trace).outcome);
        } catch (const std::exception&) {
        }
        figures->add(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            trace, recognized);
      }
    }
  }
  std::printf("%s\n", pinned ? "timed on one core" : "could not keep to one core; timed on all");
  withCard.print("in_zone");
  withoutCard.print("no_card");
  std::printf("frame in_zone_median_ms=%.1f no_card_median_ms=%.1f name_match_median_us=%.0f\n",
              bench::median(withCard.total), bench::median(withoutCard.total), bench::median(matchUs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::prepareTool();
  QGuiApplication app(argc, argv);  // the card renderer draws text
  auto options = bench::parseOptions(argc, argv, "bench_frame", "brenvik_bench_frame", {"printings"});
  if (!options) return 2;
  // Catching here unwinds run first, so its database object is destroyed on failure too. Exit
  // codes: 2 for bad options, 1 for a failed run.
  try {
    return run(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_frame: %s\n", e.what());
    return 1;
  }
}
