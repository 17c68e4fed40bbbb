/*
 * Groundwork for benchmarks of card recognition: it makes the catalogue and the pictures a run
 * needs and scores what comes out. Labels read from a CSV file can be merged into a generated
 * catalogue, which is then written to the database; the same records also supply the faces to
 * draw. Merging has to come before the import, since it changes only the records in memory. Images
 * are brought to the frame format, and each outcome is judged against its label. The functions
 * share no changing state, and random choices come from the caller's seed, except for the fresh
 * ids of added cards.
 */
#include "RecognitionBench.h"

#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "support/BenchDatabase.h"

#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QHash>
#include <QSet>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#ifdef __linux__
#include <sched.h>
#endif

Q_LOGGING_CATEGORY(lcRecognitionBench, "bench.recognition")

namespace qm::bench {

namespace {

// Splits one CSV line into fields; quoted fields may hold commas and doubled quotes.
QStringList csvFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  // One pass with a single flag for being inside quotes: a,"b ""c"", d",e gives the three fields
  // a, then b "c", d, then e.
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the single one, or the first of the pair would
      // close the field.
      if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(',')) {
      fields.append(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is added here. An empty line gives one empty
  // field, and "a," gives two.
  fields.append(field);
  return fields;
}

// The key under which names are compared and stored, so both sides of a comparison must go through
// it.
QString folded(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

void prepareTool() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The buffering mode can only be set before anything is written to stdout.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  quietLogs();
}

std::vector<Label> readLabels(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (lines.isEmpty() || !lines.front().trimmed().startsWith(QStringLiteral("image,name,set,number")))
    throw std::runtime_error(path.toStdString() + ": the first line must be image,name,set,number");
  std::vector<Label> labels;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) continue;
    // value() gives an empty string for a field that is not there, so a row such as a.jpg,Opt is a
    // label without set and number.
    const QStringList f = csvFields(line);
    Label label;
    label.image = f.value(0).trimmed();
    for (const QString& name : f.value(1).split(QLatin1Char('|'), Qt::SkipEmptyParts))
      if (!name.trimmed().isEmpty()) label.names.append(name.trimmed());
    label.set = f.value(2).trimmed();
    label.number = f.value(3).trimmed();
    labels.push_back(label);
  }
  return labels;
}

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Right:
      return "right";
    case Verdict::Named:
      return "named";
    case Verdict::Wrong:
      return "wrong";
    case Verdict::Unknown:
      return "unknown";
    // Leaves the switch for the last return, so the function has a result on every path while each
    // verdict is still listed.
    case Verdict::NoText:
      break;
  }
  return "notext";
}

const char* outcomeName(const FrameProcessor::Outcome& outcome) {
  if (std::holds_alternative<FrameProcessor::Recognized>(outcome)) return "recognized";
  if (std::holds_alternative<FrameProcessor::Unknown>(outcome)) return "unknown";
  return "noText";
}

// There are two scales. Without a set only the name counts: for the label Opt, a recognised Opt is
// Right, an unknown outcome carrying Opt is Named, and either one carrying Shock is Wrong. With a
// set the printing itself has to match.
Verdict judge(const Label& label, const FrameProcessor::Outcome& outcome) {
  auto labelled = [&](const QString& name) {
    return std::any_of(label.names.begin(), label.names.end(),
                       [&](const QString& n) { return folded(n) == folded(name); });
  };
  if (std::holds_alternative<FrameProcessor::NoText>(outcome)) return Verdict::NoText;
  const auto* recognized = std::get_if<FrameProcessor::Recognized>(&outcome);
  const auto* unknown = std::get_if<FrameProcessor::Unknown>(&outcome);

  if (label.set.isEmpty()) {
    // The placeholder of a lookup miss without a title read names no card.
    std::optional<QString> carried;
    if (recognized) carried = recognized->card.name;
    if (unknown && unknown->name != QStringLiteral("Unknown") && !unknown->name.isEmpty())
      carried = unknown->name;
    if (!carried) return Verdict::Unknown;
    if (!labelled(*carried)) return Verdict::Wrong;
    return recognized ? Verdict::Right : Verdict::Named;
  }
  // With a set in the label, an unknown outcome stays Unknown even if it carries the right name.
  if (!recognized) return Verdict::Unknown;
  const RecognizedCard& card = recognized->card;
  const bool right = labelled(card.name) && card.setCode.toLower() == label.set.toLower() &&
                     (label.number.isEmpty() || sameCollectorNumber(card.collectorNumber, label.number));
  return right ? Verdict::Right : Verdict::Wrong;
}

std::vector<ScryfallBulkCard> generatedCatalogue(int printings, unsigned seed, const QStringList& mustHold) {
  test::BulkFileOptions options;
  options.seed = seed;
  test::BulkFileGenerator generator(options);
  std::vector<ScryfallBulkCard> cards;
  // Room for the worst case, in which each wanted name has to be added.
  cards.reserve(static_cast<std::size_t>(printings) + static_cast<std::size_t>(mustHold.size()));
  QSet<QString> names;
  for (int i = 0; i < printings; ++i) {
    cards.push_back(generator.next().expected);
    names.insert(folded(cards.back().name));
  }
  std::mt19937 rng(seed);
  for (const QString& name : mustHold) {
    if (names.contains(folded(name))) continue;
    // An extra card is a copy of a drawn one with a new id, name and number, so its other fields
    // stay plausible. The remainder needs at least one card, so `printings` must be above zero
    // when names are wanted.
    ScryfallBulkCard card = cards[rng() % cards.size()];
    card.id = QUuid::createUuid();
    card.name = name;
    // The number grows with the vector: after 2000 drawn cards the first extra gets 3000 and the
    // next 3001, so no two extras share one.
    card.collector_number = QString::number(1000 + cards.size());
    cards.push_back(card);
    // Noted at once, so a name listed twice, or in another case, is added a single time.
    names.insert(folded(name));
  }
  return cards;
}

int addLabelledPrintings(std::vector<ScryfallBulkCard>& cards, const std::vector<Label>& labels) {
  // New printings are made from the first card, so without one there is nothing to copy.
  if (cards.empty()) return 0;
  // Printings by set and number, and the sets each name is printed in.
  QHash<QString, std::size_t> held;
  QSet<QString> namedInSet;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The map holds positions, not pointers, because the vector may move its cards when it grows.
    // Where two cards share set and number, the later one is kept.
    held.insert(cards[i].set.toLower() + '/' + cards[i].collector_number, i);
    namedInSet.insert(folded(cards[i].name) + '/' + cards[i].set.toLower());
  }
  int added = 0;
  for (const Label& label : labels) {
    if (label.set.isEmpty() || label.names.isEmpty()) continue;
    const QString set = label.set.toLower();
    const QString name = label.names.front();
    if (label.number.isEmpty()) {
      // Only the set was read off the image: the name gets a printing in that set if it has
      // none, so a card read by its name alone is not judged against a made-up printing only.
      if (namedInSet.contains(folded(name) + '/' + set)) continue;
    }
    ScryfallBulkCard card = cards.front();
    card.id = QUuid::createUuid();
    card.name = name;
    card.set = set;
    card.collector_number = label.number.isEmpty() ? QString::number(1000 + cards.size()) : label.number;
    const QString key = set + '/' + card.collector_number;
    const auto it = held.constFind(key);
    // The labelled printing is already there under this name, so neither the cards nor the count
    // change.
    if (it != held.constEnd() && folded(cards[*it].name) == folded(name)) continue;
    namedInSet.insert(folded(name) + '/' + set);
    ++added;
    if (it != held.constEnd()) {
      cards[*it] = card;  // a generated card of another name in the labelled place gives way
    } else {
      // The size before the push is the position the new card is about to take, so the map entry
      // has to be made first.
      held.insert(key, cards.size());
      cards.push_back(card);
    }
  }
  return added;
}

double importCatalogue(Database& database, const std::vector<ScryfallBulkCard>& cards) {
  // The steady clock is not moved when the system time is set, so the difference is true elapsed
  // time.
  const auto start = std::chrono::steady_clock::now();
  ScryfallBulkCardWriter::upsertCards(*database.client(), lcRecognitionBench(), cards);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<cardgen::CardFace> printableFaces(const std::vector<ScryfallBulkCard>& cards, int count,
                                              unsigned seed) {
  // Three to five lower-case letters and digits, with the lookahead asking for at least one
  // letter: m21 passes, 2024 does not.
  static const QRegularExpression setForm(QStringLiteral("^(?=.*[a-z])[a-z0-9]{3,5}$"));
  // Digits with at most one letter after them: 123 and 123a pass, A-12 does not.
  static const QRegularExpression numberForm(QStringLiteral("^\\d+[a-z]?$"));
  // These point into `cards`, which stays unchanged for the whole call; the faces returned hold
  // copied values.
  std::vector<const ScryfallBulkCard*> printable;
  for (const ScryfallBulkCard& c : cards) {
    if (setForm.match(c.set).hasMatch() && numberForm.match(c.collector_number).hasMatch())
      printable.push_back(&c);
  }
  if (printable.empty()) throw std::runtime_error("the catalogue has no printable card");
  std::mt19937 rng(seed);
  const char* costs[] = {"{G}", "{1}{U}", "{2}{R}{R}", "{W}{W}", "{3}{B}", "{1}", "{4}{G}{G}", "{X}{R}", ""};
  const char* texts[] = {"Flying", "When this enters, draw a card.",
                         "Target creature gets +2/+2 until end of turn.", "Destroy target artifact.",
                         "{T}: Add one mana of any color."};
  std::vector<cardgen::CardFace> faces;
  for (int i = 0; i < count; ++i) {
    // Drawn with replacement, so `count` may exceed the number of printable cards and a card can
    // come up twice. Each face takes four draws in a fixed order (card, cost, text, year), so a
    // draw added or moved changes the faces a seed gives.
    const ScryfallBulkCard& c = *printable[rng() % printable.size()];
    cardgen::CardFace f;
    // A card of two faces prints its front face's name.
    f.name = c.name.section(QStringLiteral(" // "), 0, 0);
    // Set only when the printed name is shorter than the catalogue's: Fire // Ice prints Fire and
    // keeps the full name here for later comparison.
    if (f.name != c.name) f.catalogueName = c.name;
    f.setCode = c.set;
    f.collectorNumber = c.collector_number;
    f.rarity = c.rarity;
    f.typeLine = c.type_line.value_or(QStringLiteral("Creature — Elf"));
    f.manaCost = QString::fromLatin1(costs[rng() % std::size(costs)]);
    f.oracleText = QString::fromUtf8(texts[rng() % std::size(texts)]);
    if (c.color_identity)
      for (const QString& letter : *c.color_identity) f.colors += letter;
    f.artist = QStringLiteral("Mira Valtonen");
    f.year = 2015 + static_cast<int>(rng() % 10);
    faces.push_back(f);
  }
  return faces;
}

QImage fitIntoFrame(const QImage& image) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 720;
  const QRectF zone(FrameProcessor::hotZone.x() * kWidth, FrameProcessor::hotZone.y() * kHeight,
                    FrameProcessor::hotZone.width() * kWidth, FrameProcessor::hotZone.height() * kHeight);
  // A little inside the zone, so the whole image counts as in it.
  const double scale = 0.96 * std::min(zone.width() / image.width(), zone.height() / image.height());
  // At least one pixel, so that a very long, thin image does not scale away to nothing.
  const int w = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
  const QImage scaled = image.convertToFormat(QImage::Format_RGB888)
                            .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The matrix uses the memory of `scaled` without copying, so `scaled` must outlive it; the
  // const_cast holds because the border call only reads. The line length is passed on because
  // QImage pads rows to four bytes: 501 pixels take 1503 bytes but fill 1504.
  const cv::Mat view(scaled.height(), scaled.width(), CV_8UC3, const_cast<uchar*>(scaled.constBits()),
                     static_cast<size_t>(scaled.bytesPerLine()));
  // Rounded down, with the far side taking the rest, so the sum is exact: a width of 501 leaves
  // 389 pixels on the left and 390 on the right.
  const int left = (kWidth - w) / 2;
  const int top = (kHeight - h) / 2;
  cv::Mat frame;
  cv::copyMakeBorder(view, frame, top, kHeight - h - top, left, kWidth - w - left, cv::BORDER_REPLICATE);
  // The first QImage only borrows the pixels of `frame`, which are freed on return. The conversion
  // to another format makes an image with its own memory, so it is needed for more than the
  // format.
  return QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

QImage loadFrame(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

bool pinToOneCore() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  // Takes the first core the thread may already use, since core 0 can be outside its set: with
  // cores 4 to 7 allowed, it pins to 4.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
#endif
  // Reached on other systems, or when no allowed core was found.
  return false;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least p of the values at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  // Ranks count from 1, hence the minus one. The clamp lets p = 0 give the smallest value; with
  // ten values, p = 0.95 makes 9.5, rounded up to rank 10, the largest.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The values come in as a copy, so sorting leaves the caller's order alone.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace qm::bench
