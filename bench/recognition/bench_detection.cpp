// Measures the card detector alone: how often it puts the card's four corners where they are.
//
//   bench_detection [--level easy|medium|hard|all] [--count N] [--seed N] [--nocard SHARE] [--out DIR]
//                   [--keep DIR]
//   bench_detection --images DIR [--keep DIR]     a folder written by the scene generator
//   bench_detection --photos DIR [--keep DIR]     any photographs, as they are and fitted into a
//                                                  1280 × 720 frame: found or not, and the box
//
// Without --images the scenes are rendered (--count per level, default 200; --nocard, default
// 0.1, is the share of frames without a card; --out keeps them, one folder per level). A card counts when its four corners are all
// within 6 px (and 12 px) of the truth; frames without a card count false detections. Timings
// are of detectCard alone, on one core. --keep saves each miss (or, for photos, every image)
// as a PNG with the truth in green and the found outline in red. Per level the last line is
//   detection level=… within6=…% within12=…% missed=…% median_ms=… p95_ms=…

#include "RecognitionBench.h"
#include "cardgen/Dataset.h"
#include "recognition/CardDetector.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Corners = std::array<cv::Point2d, 4>;

struct Row {
  QString image;
  bool hasCard = false;
  bool inZone = false;
  Corners corners{};
};

// scenes.csv: image,name,set,number,placement,zone_share, then the four corners' x and y.
// Names may be quoted, so the fields are taken from the end of the line.
std::vector<Row> readScenes(const QString& folder) {
  QFile file(QDir(folder).filePath(QStringLiteral("scenes.csv")));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read scenes.csv in " + folder.toStdString());
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  std::vector<Row> rows;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList f = lines[i].trimmed().split(QLatin1Char(','));
    if (f.size() < 14) continue;
    Row r;
    r.image = f.front();
    const qsizetype n = f.size();
    const QString placement = f[n - 10];
    r.hasCard = placement != QLatin1String("no_card");
    r.inZone = placement == QLatin1String("in_zone");
    for (int k = 0; k < 4; ++k) r.corners[k] = cv::Point2d(f[n - 8 + 2 * k].toDouble(), f[n - 7 + 2 * k].toDouble());
    rows.push_back(r);
  }
  return rows;
}

Corners pixelCorners(const CardOutline& o, cv::Size frame) {
  auto px = [&](const QPointF& p) { return cv::Point2d(p.x() * frame.width, (1 - p.y()) * frame.height); };
  return {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)};
}

// The worst corner's distance, under the best pairing of found and true corners (both run
// clockwise; which one is called top-left depends on the card's turn).
double cornerError(const Corners& found, const Corners& truth) {
  double best = 1e9;
  for (int shift = 0; shift < 4; ++shift) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) worst = std::max(worst, cv::norm(found[(i + shift) % 4] - truth[i]));
    best = std::min(best, worst);
  }
  return best;
}

void drawQuad(cv::Mat& img, const Corners& q, const cv::Scalar& colour) {
  std::vector<cv::Point> pts;
  for (const auto& p : q) pts.emplace_back(cvRound(p.x), cvRound(p.y));
  cv::polylines(img, pts, true, colour, 2, cv::LINE_AA);
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void evaluate(const QString& level, const QString& folder, const QString& keep) {
  const std::vector<Row> rows = readScenes(folder);
  const CardDetector detector;
  int cards = 0, within6 = 0, within12 = 0, missed = 0, empty = 0, falseFound = 0;
  std::vector<double> times, emptyTimes;
  for (const Row& row : rows) {
    const cv::Mat frame = cv::imread(QDir(folder).filePath(row.image).toStdString(), cv::IMREAD_COLOR);
    if (frame.empty()) {
      std::printf("%s unreadable\n", qPrintable(row.image));
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::optional<CardOutline> found = detector.detectCard(frame);
    times.push_back(elapsedMs(start));
    if (!row.hasCard) {
      ++empty;
      emptyTimes.push_back(times.back());
      falseFound += found.has_value();
      if (found) std::printf("%s false detection\n", qPrintable(row.image));
      continue;
    }
    if (!row.inZone) continue;
    ++cards;
    const double error = found ? cornerError(pixelCorners(*found, frame.size()), row.corners) : -1;
    if (!found) ++missed;
    within6 += found && error <= 6;
    within12 += found && error <= 12;
    if (!found || error > 6) {
      std::printf("%s %s error_px=%.1f\n", qPrintable(row.image), found ? "off" : "missed", error);
      if (!keep.isEmpty()) {
        cv::Mat shown = frame.clone();
        drawQuad(shown, row.corners, {0, 220, 0});
        if (found) drawQuad(shown, pixelCorners(*found, frame.size()), {0, 0, 255});
        cv::imwrite(QDir(keep).filePath(level + "_" + row.image + ".png").toStdString(), shown);
      }
    }
  }
  auto share = [&](int n) { return cards ? 100.0 * n / cards : 0.0; };
  std::printf("nocard level=%s frames=%d false=%d median_ms=%.1f\n", qPrintable(level), empty, falseFound,
              bench::median(emptyTimes));
  std::printf("detection level=%s within6=%.1f%% within12=%.1f%% missed=%.1f%% median_ms=%.1f p95_ms=%.1f\n",
              qPrintable(level), share(within6), share(within12), share(missed), bench::median(times),
              bench::percentile(times, 0.95));
}

// Each photograph as it is and scaled into the middle of a 1280 × 720 frame, as the camera
// would show it held in the hot zone.
void photos(const QString& folder, const QString& keep) {
  const QStringList files =
      QDir(folder).entryList({"*.jpg", "*.jpeg", "*.png", "*.JPG"}, QDir::Files, QDir::Name);
  const CardDetector detector;
  for (const QString& name : files) {
    const QImage image = bench::loadFrame(QDir(folder).filePath(name));
    if (image.isNull()) {
      std::printf("%s unreadable\n", qPrintable(name));
      continue;
    }
    for (const bool fitted : {false, true}) {
      const cv::Mat frame = matFromImage(fitted ? bench::fitIntoFrame(image) : image);
      const char* form = fitted ? "fit" : "full";
      const auto start = std::chrono::steady_clock::now();
      const std::optional<CardOutline> found = detector.detectCard(frame);
      const double ms = elapsedMs(start);
      if (!found) {
        std::printf("%s %s none ms=%.1f\n", qPrintable(name), form, ms);
      } else {
        const Corners q = pixelCorners(*found, frame.size());
        const double a = (cv::norm(q[1] - q[0]) + cv::norm(q[2] - q[3])) / 2;
        const double b = (cv::norm(q[3] - q[0]) + cv::norm(q[2] - q[1])) / 2;
        const QRectF& box = found->boundingBox;
        std::printf("%s %s found box=%.3f,%.3f,%.3f,%.3f aspect=%.3f confidence=%.2f ms=%.1f\n", qPrintable(name),
                    form, box.x(), box.y(), box.width(), box.height(), std::min(a, b) / std::max(a, b),
                    found->confidence, ms);
      }
      if (!keep.isEmpty()) {
        cv::Mat shown = frame.clone();
        if (found) drawQuad(shown, pixelCorners(*found, frame.size()), {0, 0, 255});
        const double fit = 1000.0 / std::max(shown.cols, shown.rows);
        if (fit < 1) cv::resize(shown, shown, cv::Size(), fit, fit, cv::INTER_AREA);
        cv::imwrite(QDir(keep).filePath(name + "_" + form + ".png").toStdString(), shown);
      }
    }
  }
}

int run(const std::map<std::string, std::string>& flags) {
  auto flag = [&](const char* name, const char* fallback) {
    const auto it = flags.find(name);
    return QString::fromStdString(it == flags.end() ? std::string(fallback) : it->second);
  };
  const QString keep = flag("keep", "");
  if (!keep.isEmpty() && !QDir().mkpath(keep)) throw std::runtime_error("cannot create --keep folder");
  const bool pinned = bench::pinToOneCore();
  if (!pinned) std::printf("(not pinned to one core)\n");

  if (!flag("photos", "").isEmpty()) {
    photos(flag("photos", ""), keep);
    return 0;
  }
  if (!flag("images", "").isEmpty()) {
    evaluate(QStringLiteral("given"), flag("images", ""), keep);
    return 0;
  }

  bool ok1 = true, ok2 = true, ok3 = true;
  const int count = flag("count", "200").toInt(&ok1);
  const unsigned seed = flag("seed", "1").toUInt(&ok2);
  const double noCard = flag("nocard", "0.1").toDouble(&ok3);
  const QString levelFlag = flag("level", "all");
  const std::map<QString, cardgen::Difficulty> known{{"easy", cardgen::Difficulty::Easy},
                                                     {"medium", cardgen::Difficulty::Medium},
                                                     {"hard", cardgen::Difficulty::Hard}};
  if (!ok1 || !ok2 || !ok3 || count < 1 || noCard < 0 || noCard > 1 ||
      (levelFlag != "all" && !known.count(levelFlag))) {
    std::fprintf(stderr, "--level is easy, medium, hard or all; --count and --seed positive; --nocard 0…1\n");
    return 2;
  }
  const QStringList levels = levelFlag == "all" ? QStringList{"easy", "medium", "hard"} : QStringList{levelFlag};

  const auto cards = bench::generatedCatalogue(2000, seed);
  const auto faces = bench::printableFaces(cards, std::max(count, 50), seed + 1);
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw std::runtime_error("no temporary folder");
  for (const QString& level : levels) {
    cardgen::DatasetOptions set;
    set.level = known.at(level);
    set.count = count;
    set.seed = seed;
    set.noCardShare = noCard;
    const QString folder = flag("out", "").isEmpty() ? scratch.filePath(level) : QDir(flag("out", "")).filePath(level);
    cardgen::writeDataset(folder, faces, set);
    evaluate(level, folder, keep);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::prepareTool();
  QGuiApplication app(argc, argv);  // the card renderer draws text
  std::map<std::string, std::string> flags;
  // The database flags every benchmark is given are accepted and ignored: detection needs none.
  const std::vector<std::string> known{"level", "count", "seed", "nocard", "images", "photos", "keep",
                                       "out",   "host",  "port", "user",   "database"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc ||
        std::find(known.begin(), known.end(), arg.substr(2)) == known.end()) {
      std::fprintf(stderr,
                   "usage: bench_detection [--level easy|medium|hard|all] [--count N] [--seed N] [--nocard SHARE]\n"
                   "                       [--out DIR] [--images DIR | --photos DIR] [--keep DIR]\n");
      return 2;
    }
    flags[arg.substr(2)] = argv[++i];
  }
  try {
    return run(flags);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_detection: %s\n", e.what());
    return 1;
  }
}
