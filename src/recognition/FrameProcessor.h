#pragma once

#include "model/RecognizedCard.h"
#include "recognition/BottomLeftParser.h"
#include "recognition/CardDetector.h"
#include "recognition/OcrEngine.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace qm {

class ScryfallIndex;
class RecognitionDebug;
class CatalogueNames;

// Turns one camera frame into what card it shows, if any, and where the card lies: finds the
// outline, tests it against the hot zone, straightens the card, reads its title band and
// bottom-left corner, parses set code and collector number and matches the reads against the
// catalogue. Doubtful captures leave a thumbnail behind. One call at a time (own mutex).
class FrameProcessor {
 public:
  // Where the card outline lies: normalised 0…1 on both axes, origin at the frame's lower-left
  // corner.
  struct Detection {
    QRectF boundingBox;
    float confidence = 0.0f;
    bool inZone = false;
    bool operator==(const Detection&) const = default;
  };

  // A card that needs the user's review: a doubtful name match or a printing the catalogue
  // does not hold.
  struct Unknown {
    QString name;
    QString setCode;
    QString collectorNumber;
    QString rawOcr;
    std::optional<QString> capturedImagePath;  // absent when the thumbnail could not be written
    bool operator==(const Unknown&) const = default;
  };
  // A confident identification of one catalogue printing, with what the bottom line read.
  struct Recognized {
    RecognizedCard card;
    std::optional<QString> parsedSet;
    std::optional<QString> parsedCollectorNumber;
    bool operator==(const Recognized&) const = default;
  };
  // Nothing usable in this frame.
  struct NoText {
    bool operator==(const NoText&) const = default;
  };
  using Outcome = std::variant<Unknown, Recognized, NoText>;

  struct Result {
    Outcome outcome;
    std::optional<Detection> detection;  // absent when no card was found or straightened
    bool operator==(const Result&) const = default;
  };

  // The best printing among rows of one name, with how well it is tied to the bottom line.
  struct Pick {
    RecognizedCard card;
    int score = 1;  // 3: set and number agree, 2: set agrees, 1: name only
    QString source;
    bool isFuzzy() const { return source.contains(QStringLiteral("fuzzy")); }
  };

  // What one frame went through, for measuring tools: how the outcome was decided and how long
  // each stage took.
  struct Trace {
    QString source;  // the pick's source, "(set,num) only", "lookup miss", or empty
    QStringList titleLines;
    QStringList bottomLines;
    double detectMs = 0;
    double straightenMs = 0;
    double titleTextMs = 0;
    double bottomTextMs = 0;
    double lookupMs = 0;
    bool reused = false;  // the card was held still: its last outcome was given again, unread
  };

  // The recognition zone of the preview, normalised with the origin at the lower-left corner.
  static constexpr QRectF hotZone{0.12, 0.10, 0.76, 0.80};
  static constexpr double inZoneShare = 0.65;
  static constexpr int nameLookupLimit = 10;

  // Writes debug output and thumbnails through `debug`; by default the process's own
  // locations ("/tmp" and "Brenvik/thumbs" in the application-support folder).
  explicit FrameProcessor(std::shared_ptr<ScryfallIndex> scryfall,
                          std::shared_ptr<RecognitionDebug> debug = nullptr);
  ~FrameProcessor();
  FrameProcessor(const FrameProcessor&) = delete;
  FrameProcessor& operator=(const FrameProcessor&) = delete;

  // Takes the frame that follows the one being processed, if one waits.
  using NextFrame = std::function<std::optional<QImage>()>;

  // One camera frame (any QImage format). A card that lies where the last card read lay and
  // looks the same is not read again: its last outcome is given with the new detection, or,
  // when it looks the same without being searched for (it has not moved), with the detection
  // it was read with. Throws
  // only when the lookup by set code and collector number fails (the catalogue's error,
  // unchanged).
  // With a core to spare, a frame whose card is read asks `next` for the frame that follows and
  // searches it for its card meanwhile, and when it shows none, asks for the one after it too;
  // the frames taken, processed next in the order taken, are not searched again. Their outcomes
  // are the same as without the search made ahead: the card held is still weighed only once the
  // frame before is done. `next` is not asked once this call has returned.
  Result process(const QImage& frame, Trace* trace = nullptr, const NextFrame& next = {});

  // Picks among `rows` (non-empty, one name) the printing that the parsed bottom line ties to.
  // Collector numbers that differ only in leading zeros of their digits are the same.
  static Pick choosePrinting(const std::vector<RecognizedCard>& rows,
                             const std::optional<BottomLeftParser::Parsed>& parsed);
  // Among `printings` (non-empty, all of one name's) the one whose set code and collector
  // number best explain everything the corner read: every token that can be a set code or a
  // number, look-alike glyphs, leading zeros and the set's total after a slash aside. Score 3
  // when it explains both, at most one glyph of doubt in each, clearly better than any other
  // printing (a rival of another rarity than the letter read stands a glyph further off); score
  // 2 when only its set is read, exactly, and the name has no other printing in that set;
  // otherwise score 1 and review.
  static Pick bestExplained(const std::vector<RecognizedCard>& printings, const QStringList& bottomLines,
                            const std::optional<BottomLeftParser::Parsed>& parsed);
  // At most 5 name candidates from the first 8 title lines, in line order.
  static QStringList titleCandidates(const QStringList& lines);
  // The runs of words from a line's start that may be a name with the frame's texture read as
  // stray words after it, the longest first. Stray words are fewer letters than the name: more
  // are the rest of a longer name ("Wee Bear" of "You Hear Something on Watch" is no Werebear).
  static QStringList nameStarts(const QString& line);
  // The lines of a corner's several readings weighed together: those two ways or more read alike.
  // A line only one way gave is as likely that way's own misreading, and pooled with the others'
  // pieces it names printings by chance ("91 U" of one way beside "DO • EN" of others for rdo/91).
  static QStringList pooledCornerLines(const QList<QStringList>& readings);

  // The largest card-like outline in the frame, or nothing.
  std::optional<CardOutline> detectCard(const cv::Mat& frame) const;
  // The card straightened from the outline's four corners, or nothing.
  std::optional<cv::Mat> perspectiveCorrect(const cv::Mat& frame, const CardOutline& outline,
                                            bool enlargeSmall = true) const;

  // Whether a normalised bounding box lies in the hot zone (at least 65% of its area).
  static bool isInZone(const QRectF& boundingBox);

  // The two crops of a straightened card that are read, as `process` cuts them (a crop that
  // cannot be cut is the whole card): the title band and the bottom-left corner.
  static cv::Mat titleCrop(const cv::Mat& corrected);
  static cv::Mat bottomLeftCrop(const cv::Mat& corrected);

  // Steps after straightening, for a card in the zone, given the lines already read. Exposed
  // so the decision can be exercised without the text recognizer.
  Result decide(const QStringList& titleLines, const QStringList& bottomLines, const cv::Mat& corrected,
                const Detection& detection, bool debugFrame, Trace* trace = nullptr);

 private:
  // A tentative decision writes no debug lines and no thumbnail; an unknown card then carries
  // no image path.
  Result decideLocked(const QStringList& titleLines, const QStringList& bottomLines, const cv::Mat& corrected,
                      const Detection& detection, bool debugFrame, Trace* trace, bool tentative = false);
  // The printing with the parsed set code and collector number, also when the card prints
  // leading zeros the catalogue does not hold. Throws the catalogue's error.
  std::optional<RecognizedCard> lookupByPair(const BottomLeftParser::Parsed& pair) const;
  // The one catalogue name the candidates stand for, read with a few wrong letters, or nothing
  // (none close enough, or candidates that stand for different names).
  std::optional<QString> tolerantName(const QStringList& candidates) const;
  // Whether a line read from a title, long enough to tell, is a catalogue name give or take the
  // matcher's few wrong letters.
  bool clearlyNames(const QString& line) const;
  // Whether another card's name holds `name` as words of its own, a face's name among them.
  bool partOfLongerName(const QString& name) const;
  // The name a title line read with its alternatives stands for (see `NameMatcher::matchMoments`).
  std::optional<QString> nameOfMoments(const OcrEngine::Line& line) const;
  // exactName for every candidate at once; the lists in the order the lookups finished.
  std::vector<std::vector<RecognizedCard>> exactLookups(const QStringList& candidates) const;
  // The catalogue's exactName and ocrTolerantName, answered again from what this frame has
  // already been told.
  std::vector<RecognizedCard> printingsNamed(const QString& name, std::int64_t limit) const;
  std::vector<RecognizedCard> tolerantPrintings(const QString& name, std::int64_t limit) const;

  // The card last read in the zone with an outcome, so a card held still is read once rather
  // than every frame: where its corners lay and what it looked like when it was read.
  struct Held {
    CardOutline outline;
    cv::Mat look;
    Result result;
    QString source;
  };

  class ReadingThread;

  // What a card search found: the outline or none; nothing searched when the frame still showed
  // the card being read, as it lay (such a frame is mostly given that card's outcome unsearched).
  struct Found {
    bool searched = false;
    std::optional<CardOutline> outline;
  };
  // A frame that follows the one being read, searched ahead on a spare thread.
  struct Ahead {
    QImage image;  // owns the pixels `frame` may only view
    cv::Mat frame;
    Found found;
  };
  // Asks `next` for the frame that follows the one whose card, found at `outline` and known by
  // `look`, is being read, and searches it; when it shows no card, the frame after it too.
  std::future<std::vector<Ahead>> searchAhead(const NextFrame& next, const CardOutline& outline,
                                              const cv::Mat& look);

  // What the catalogue answered while the frame being processed is read: every reading of its
  // corner is decided with the same names read from its title, whose printings are looked up
  // once. Set only inside `process`; answers that failed are not kept.
  struct Answers;
  Answers* answers_ = nullptr;

  std::shared_ptr<ScryfallIndex> scryfall_;
  std::shared_ptr<RecognitionDebug> debug_;
  std::unique_ptr<CatalogueNames> names_;
  CardDetector detector_;
  std::optional<Held> held_;
  std::deque<Ahead> ahead_;  // in the order the frames were taken
  // Made on first use, so they run where the caller does; they end before the detector.
  std::unique_ptr<ReadingThread> reader_;
  std::unique_ptr<ReadingThread> searcher_;
  std::mutex mutex_;
};

// The other ways a set code read off a card may be printed, one look-alike glyph swapped for
// another ("BUS": "BU5", "8US", "8U5"); at most 16, none when the code has too many such glyphs.
QStringList lookAlikeReadings(const QString& setCode);
// Collector numbers equal up to leading zeros of their digits ("0123" = "123", "★045a" = "★45a").
bool sameCollectorNumber(const QString& a, const QString& b);

// The collector numbers and set codes that can be made out of the bottom-left lines token by
// token, whether or not the lines parse; what follows a language code (the artist) is left
// out. Numbers keep their star and letter (lower case), with "O", "I", "l", "S" and "B" among
// their digits read as 0, 1, 5 and 8; set codes are upper case. The rarity is the letter read
// right after a number ("C", "U", "R" or "M"), empty when none is or the readings disagree.
struct CornerFragments {
  QStringList numbers;
  QStringList setCodes;
  QString rarity;
};
CornerFragments cornerFragments(const QStringList& lines);

// How many glyphs a set code read from the corner is away from a printing's, look-alike glyphs
// counting as equal ("US" is one away from "bu5"); a reading of one glyph is never close.
int setCodeDistance(const QString& setCode, const QString& reading);
// How many glyphs a number read from the corner is away from a printing's, leading zeros and
// case aside ("0410P" is "410p", "400" one away from "410"). A number read as four digits
// with a leading zero was printed padded to four: a printing's number is compared padded too
// ("0325" is two away from 32, whose card prints "0032").
int collectorNumberDistance(const QString& number, const QString& reading);

}  // namespace qm
