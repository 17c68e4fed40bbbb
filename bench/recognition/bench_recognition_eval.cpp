// Runs the real frame processor over labelled images and counts how many it gets right.
//
//   bench_recognition_eval --catalogue BULK.json --images DIR [--labels FILE.csv] [--fit]
//   bench_recognition_eval [--level easy|medium|hard] [--count N] [--printings N] [--out DIR]
//   (either form) [--frames DIR]: keeps every frame as processed, the card's box drawn on it
//   (either form) [--crops DIR]: keeps each straightened card, its title and bottom-left crops and
//   the images the text engine was given for them, for tuning the reader
//
// The first form imports the given bulk file and reads DIR/labels.csv (or --labels): columns
// image,name,set,number, set and number may be empty, several names separated by "|". --fit
// scales each image into the middle of a 1280 × 720 frame, inside the hot zone. Without
// --catalogue the catalogue is generated (--printings, default 100,000, real card names,
// plus every labelled name); without --images a set of camera-like scenes of the given level
// (default medium, --count 200) is rendered from that catalogue. Every run has a database of
// its own (--host --port --user --database), dropped at the end. Every labelled printing
// (name, set and number) the catalogue lacks is added to it, so images are judged on their
// printing. One line per image, then the summary as the last line, stage times as medians.

#include "RecognitionBench.h"
#include "cardgen/Dataset.h"
#include "catalogue/ScryfallIndex.h"
#include "recognition/CardDetector.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/TextRecognizer.h"
#include "support/BenchDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

using namespace qm;

namespace {

QString quotedText(const QString& s) {
  return QLatin1Char('"') + QString(s).replace('"', "'") + QLatin1Char('"');
}

struct Printed {
  QString name, set, number;
};

Printed carried(const FrameProcessor::Outcome& outcome) {
  if (const auto* r = std::get_if<FrameProcessor::Recognized>(&outcome))
    return {r->card.name, r->card.setCode, r->card.collectorNumber};
  if (const auto* u = std::get_if<FrameProcessor::Unknown>(&outcome))
    return {u->name, u->setCode, u->collectorNumber};
  return {};
}

// The straightened card's two crops as the frame processor cuts them, and the engine's input.
void keepCrops(const QImage& frame, const QString& stem) {
  const cv::Mat mat = matFromImage(frame);
  const auto outline = CardDetector().detectCard(mat);
  if (!outline) return;
  const auto straight = CardDetector::perspectiveCorrect(mat, *outline);
  if (!straight) return;
  const cv::Mat card = CardDetector::standUp(*straight);
  imageFromMat(card).save(stem + "_card.png");
  struct Part {
    const char* name;
    cv::Mat piece;
    TextRecognizer::Crop crop;
  };
  for (const Part& part :
       {Part{"title", FrameProcessor::titleCrop(card), TextRecognizer::Crop::Title},
        Part{"bottom", FrameProcessor::bottomLeftCrop(card), TextRecognizer::Crop::BottomLeft}}) {
    imageFromMat(part.piece).save(stem + "_" + part.name + ".png");
    const cv::Mat prepared = TextRecognizer::preprocess(part.piece, part.crop);
    if (!prepared.empty()) imageFromMat(prepared).save(stem + "_" + part.name + "_engine.png");
  }
}

void keepFrame(const QImage& frame, const std::optional<FrameProcessor::Detection>& detection,
               const QString& path) {
  QImage shown = frame.copy();
  if (detection) {
    QPainter painter(&shown);
    painter.setPen(QPen(detection->inZone ? Qt::green : Qt::red, 3));
    const QRectF b = detection->boundingBox;
    painter.drawRect(QRectF(b.x() * shown.width(), (1 - b.y() - b.height()) * shown.height(),
                            b.width() * shown.width(), b.height() * shown.height()));
  }
  shown.save(path);
}

std::optional<cardgen::Difficulty> levelNamed(const QString& name) {
  if (name == "easy") return cardgen::Difficulty::Easy;
  if (name == "medium") return cardgen::Difficulty::Medium;
  if (name == "hard") return cardgen::Difficulty::Hard;
  return std::nullopt;
}

int run(const bench::BenchOptions& options, bool fit) {
  const QString catalogueFile = options.flag("catalogue");
  QString imagesDir = options.flag("images");
  QString labelsFile = options.flag("labels");
  const auto level = levelNamed(options.flag("level", "medium"));
  bool ok = true;
  const int count = options.flag("count", "200").toInt(&ok);
  bool ok2 = true;
  const int printings = options.flag("printings", "100000").toInt(&ok2);
  bool ok3 = true;
  const unsigned seed = options.flag("seed", "1").toUInt(&ok3);
  if (!level || !ok || !ok2 || !ok3 || count < 1 || printings < 1) {
    std::fprintf(stderr,
                 "--level is easy, medium or hard; --count, --printings and --seed are positive numbers\n");
    return 2;
  }
  const QString framesDir = options.flag("frames");
  if (!framesDir.isEmpty() && !QDir().mkpath(framesDir))
    throw std::runtime_error("cannot create --frames folder");
  const QString cropsDir = options.flag("crops");
  if (!cropsDir.isEmpty() && !QDir().mkpath(cropsDir))
    throw std::runtime_error("cannot create --crops folder");
  if (!imagesDir.isEmpty() && labelsFile.isEmpty()) labelsFile = QDir(imagesDir).filePath("labels.csv");

  std::vector<bench::Label> labels;
  QStringList labelledNames;
  if (!imagesDir.isEmpty()) {
    labels = bench::readLabels(labelsFile);
    // A face's own name given beside the whole name ("A // B|A") is no card of its own.
    for (const auto& l : labels) {
      for (const QString& name : l.names) {
        const bool face = std::any_of(l.names.begin(), l.names.end(), [&](const QString& whole) {
          return whole != name && whole.split(QStringLiteral(" // ")).contains(name);
        });
        if (!face) labelledNames += name;
      }
    }
  }

  bench::BenchDatabase db(options);
  std::vector<ScryfallBulkCard> cards;
  if (!catalogueFile.isEmpty()) {
    cards = ScryfallBulkCard::decodeFile(catalogueFile);
  } else {
    cards = bench::generatedCatalogue(printings, seed, labelledNames);
  }
  const int addedPrintings = bench::addLabelledPrintings(cards, labels);
  const double importS = bench::importCatalogue(*db.database(), cards);
  std::printf("catalogue printings=%zu import_s=%.1f labelled_added=%d%s\n", cards.size(), importS,
              addedPrintings, catalogueFile.isEmpty() ? " (generated)" : "");

  QTemporaryDir scratch;
  if (!scratch.isValid()) throw std::runtime_error("no temporary folder");
  const bool generated = imagesDir.isEmpty();
  if (generated) {
    imagesDir = options.flag("out", scratch.filePath("scenes"));
    cardgen::DatasetOptions set;
    set.level = *level;
    set.count = count;
    set.seed = seed;
    const auto faces = bench::printableFaces(cards, std::max(count, 50), seed + 1);
    cardgen::writeDataset(imagesDir, faces, set);
    labelsFile = QDir(imagesDir).filePath("labels.csv");
    labels = bench::readLabels(labelsFile);
    std::printf("rendered %d %s scenes into %s\n", count, qPrintable(options.flag("level", "medium")),
                qPrintable(imagesDir));
  }

  // Thumbnails and debug images of the run stay in its own folder, not the user's.
  auto debug = std::make_shared<RecognitionDebug>(scratch.filePath("debug"), scratch.filePath("thumbs"));
  QDir().mkpath(scratch.filePath("debug"));
  FrameProcessor processor(std::make_shared<ScryfallIndex>(db.database()), debug);
  // The text engine starts on first use (100–150 ms); that is not a frame's cost.
  TextRecognizer::recognize(cv::Mat(40, 200, CV_8UC3, cv::Scalar::all(255)), TextRecognizer::Crop::Title);
  const bool pinned = bench::pinToOneCore();

  int verdicts[5] = {0, 0, 0, 0, 0};
  int unreadable = 0;
  std::vector<double> times;
  std::vector<double> stages[5];  // detect, straighten, title text, bottom text, lookups
  for (const bench::Label& label : labels) {
    QImage frame = bench::loadFrame(QDir(imagesDir).filePath(label.image));
    if (frame.isNull()) {
      std::printf("%s unreadable verdict=unreadable\n", qPrintable(label.image));
      ++unreadable;
      continue;
    }
    if (fit) frame = bench::fitIntoFrame(frame);
    FrameProcessor::Trace trace;
    FrameProcessor::Outcome outcome = FrameProcessor::NoText{};
    QString card = QStringLiteral("none");
    std::optional<FrameProcessor::Detection> detection;
    const auto start = std::chrono::steady_clock::now();
    try {
      const FrameProcessor::Result result = processor.process(frame, &trace);
      outcome = result.outcome;
      detection = result.detection;
      if (detection) card = detection->inZone ? QStringLiteral("in_zone") : QStringLiteral("outside");
    } catch (const std::exception& e) {
      // The scan loop counts a failed frame as one without text.
      trace.source = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!framesDir.isEmpty()) keepFrame(frame, detection, QDir(framesDir).filePath(label.image + ".png"));
    if (!cropsDir.isEmpty())
      keepCrops(frame, QDir(cropsDir).filePath(QFileInfo(label.image).completeBaseName()));
    times.push_back(ms);
    const double stageMs[5] = {trace.detectMs, trace.straightenMs, trace.titleTextMs, trace.bottomTextMs,
                               trace.lookupMs};
    for (int i = 0; i < 5; ++i) stages[i].push_back(stageMs[i]);
    const bench::Verdict verdict = bench::judge(label, outcome);
    ++verdicts[static_cast<int>(verdict)];
    const Printed p = carried(outcome);
    std::printf(
        "%s %s name=%s set=%s number=%s source=%s ms=%.1f verdict=%s expected=%s/%s/%s card=%s read=%s\n",
        qPrintable(label.image), bench::outcomeName(outcome), qPrintable(quotedText(p.name)),
        qPrintable(p.set), qPrintable(p.number), qPrintable(quotedText(trace.source)), ms,
        bench::verdictName(verdict), qPrintable(quotedText(label.names.join('|'))), qPrintable(label.set),
        qPrintable(label.number), qPrintable(card),
        qPrintable(quotedText((trace.titleLines + trace.bottomLines).join(" | "))));
  }

  using bench::Verdict;
  auto tally = [&](Verdict v) { return verdicts[static_cast<int>(v)]; };
  const int images = static_cast<int>(labels.size());
  auto share = [&](int n) { return images ? 100.0 * n / images : 0.0; };
  std::printf(
      "%s images: right %.1f%%, named %.1f%%, wrong %.1f%%, unknown %.1f%%, no text %.1f%%, unreadable "
      "%d%s\n",
      generated ? "generated" : "given", share(tally(Verdict::Right)), share(tally(Verdict::Named)),
      share(tally(Verdict::Wrong)), share(tally(Verdict::Unknown)), share(tally(Verdict::NoText)), unreadable,
      pinned ? "; timed on one core" : "");
  std::printf(
      "summary images=%d right=%d named=%d wrong=%d unknown=%d notext=%d unreadable=%d median_ms=%.1f "
      "p95_ms=%.1f detect_ms=%.1f straighten_ms=%.1f title_ms=%.1f bottom_ms=%.1f lookup_ms=%.1f "
      "images_from=%s\n",
      images, tally(Verdict::Right), tally(Verdict::Named), tally(Verdict::Wrong), tally(Verdict::Unknown),
      tally(Verdict::NoText), unreadable, bench::median(times), bench::percentile(times, 0.95),
      bench::median(stages[0]), bench::median(stages[1]), bench::median(stages[2]), bench::median(stages[3]),
      bench::median(stages[4]), generated ? "generated" : "files");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::prepareTool();
  QGuiApplication app(argc, argv);  // the card renderer draws text

  // --fit takes no value; the shared parser takes flags with one value each.
  std::vector<char*> args;
  bool fit = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--fit")
      fit = true;
    else
      args.push_back(argv[i]);
  }
  auto options = bench::parseOptions(
      static_cast<int>(args.size()), args.data(), "bench_recognition_eval", "brenvik_bench_recognition_eval",
      {"catalogue", "images", "labels", "level", "count", "printings", "seed", "out", "frames", "crops"});
  if (!options) {
    std::fprintf(stderr, "       [--fit]\n");
    return 2;
  }
  try {
    return run(*options, fit);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_recognition_eval: %s\n", e.what());
    return 1;
  }
}
