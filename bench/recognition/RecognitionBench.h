#pragma once

#include "cardgen/CardFace.h"
#include "catalogue/ScryfallBulkCard.h"
#include "database/Database.h"
#include "recognition/FrameProcessor.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qm::bench {

// One row of a labels file: the image and what it shows. Several names may be given ("|"),
// any of them counts; set and number may be empty.
struct Label {
  QString image;
  QStringList names;
  QString set;
  QString number;
};

// Before the application object: offscreen drawing unless a platform is set, figures
// line-buffered so they stay after log lines in a shared pipe, no per-statement log.
void prepareTool();

// Reads "image,name,set,number" (a header line first; fields may be quoted). Throws
// std::runtime_error when the file cannot be read or has no such header.
std::vector<Label> readLabels(const QString& path);

enum class Verdict { Right, Named, Wrong, Unknown, NoText };
const char* verdictName(Verdict v);

// Right: the labelled printing recognised (a labelled name, and set and number when the label
// gives them, leading zeros ignored). Named: for a label without a set, a review outcome that
// carries a labelled name. Wrong: another printing recognised, or for a label without a set an
// outcome that carries another name. Unknown: any other unknown outcome. NoText: noText.
Verdict judge(const Label& label, const FrameProcessor::Outcome& outcome);

// A generated catalogue shaped like Scryfall's default_cards (real card names, several
// printings per name), `printings` records, with one extra printing for every name in
// `mustHold` the draw missed.
std::vector<ScryfallBulkCard> generatedCatalogue(int printings, unsigned seed,
                                                 const QStringList& mustHold = {});
// Adds to `cards` every labelled printing (first name, set and number) it lacks, so images can
// be judged on their printing: a generated card of another name in the labelled set and number
// takes the labelled name, and a name labelled with a set alone gets a printing in that set if
// it has none. Returns how many printings were added or renamed.
int addLabelledPrintings(std::vector<ScryfallBulkCard>& cards, const std::vector<Label>& labels);

// Writes the records into the database's catalogue table; returns the seconds it took.
double importCatalogue(Database& database, const std::vector<ScryfallBulkCard>& cards);

// Card faces to render from catalogue printings whose set code and number a card can print.
std::vector<cardgen::CardFace> printableFaces(const std::vector<ScryfallBulkCard>& cards, int count,
                                              unsigned seed);

// The image scaled into the middle of a 1280 × 720 frame so that it lies inside the hot zone;
// the rest of the frame continues the image's edges, so no frame line is drawn around it.
QImage fitIntoFrame(const QImage& image);

// Loads an image as a camera frame (orientation applied, 32-bit RGB); null when unreadable.
QImage loadFrame(const QString& path);

// Keeps this thread, and the threads it starts from now on, on one processor core, so timings
// read as one core's. False when the system does not allow it.
bool pinToOneCore();

// Nearest-rank percentile (p in 0…1) and the median; 0 for no values.
double percentile(std::vector<double> values, double p);
double median(std::vector<double> values);

// Text for the outcome kinds as the tools print them.
const char* outcomeName(const FrameProcessor::Outcome& outcome);

}  // namespace qm::bench
