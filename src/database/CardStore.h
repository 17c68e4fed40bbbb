#pragma once

#include "database/BoxStore.h"
#include "database/Database.h"
#include "model/CardRow.h"
#include "model/PendingTile.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// The one object that issues SQL on the library table `cards`: committing scan batches,
// the library-row queries, single-row edits and the statistics.
//
// Thread-safe. Operations that write take the store's mutex, so two edits from this process
// never interleave; reads hold nothing and go straight to the pool, so the statistics
// screen's loads run side by side on separate connections. Every operation is synchronous
// and throws: the client's errors (pg::Error, pg::DecodeError) pass through unchanged.
class CardStore {
 public:
  // The store's own failures. It carries no text meant for users.
  class Error : public std::runtime_error {
   public:
    enum class Kind { insufficientQuantity, rowNotFound };

    // Declared for completeness; no operation raises it.
    static Error insufficientQuantity(std::int64_t have, std::int64_t requested);
    static Error rowNotFound();

    Kind kind() const { return kind_; }
    std::int64_t have() const { return have_; }
    std::int64_t requested() const { return requested_; }
    bool operator==(const Error& o) const {
      return kind_ == o.kind_ && have_ == o.have_ && requested_ == o.requested_;
    }

   private:
    Error(Kind kind, std::int64_t have, std::int64_t requested);
    Kind kind_;
    std::int64_t have_ = 0;
    std::int64_t requested_ = 0;
  };

  // One tile as the commit writes it: one value per inserted column.
  struct CommitRow {
    QUuid scryfallId;
    QString name;
    QString setCode;
    QString collectorNumber;
    QString rarity;
    std::int64_t quantity = 0;
    bool foilFlag = false;
    std::optional<QString> thumbnailPath;
    std::int64_t boxId = 0;
    bool needsReview = false;
    std::optional<QString> rawOcr;

    bool operator==(const CommitRow&) const = default;
  };

  // A catalogue printing as lookupPrinting returns it.
  struct ScryfallEntry {
    QUuid scryfallId;
    QString name;
    QString setCode;
    QString collectorNumber;
    QString rarity;
    std::optional<QString> imageUri;

    bool operator==(const ScryfallEntry&) const = default;
  };

  struct LibrarySummary {
    std::int64_t totalCards = 0;
    std::int64_t totalRows = 0;
    std::int64_t distinctNames = 0;
    double totalValueUSD = 0;

    bool operator==(const LibrarySummary&) const = default;
  };

  // One group of a distribution. displayName is set only for set buckets.
  struct Bucket {
    QString key;
    std::optional<QString> displayName;
    std::int64_t count = 0;
    double valueUSD = 0;

    bool operator==(const Bucket&) const = default;
  };

  // The groupings `buckets` offers. Key expressions are the application's own SQL, so no
  // caller's text ever reaches a statement.
  enum class BucketKey {
    Rarity,  // the row's stored rarity; the empty text for rows without one
    Color,   // "C" colourless or unknown, "M" two or more colours, else the one letter
    Type,    // the primary card type, "Other" when none or unknown
  };

  // `thumbnailsDir` is the folder whose files the store may delete with their rows.
  CardStore(std::shared_ptr<Database> database, std::shared_ptr<BoxStore> boxStore,
            QString thumbnailsDir = defaultThumbnailsDir());

  static QString defaultThumbnailsDir();
  // The folder given at construction: the only place a row's thumbnail may be read from or
  // deleted in, whatever path the row holds.
  const QString& thumbnailsDir() const { return thumbnailsDir_; }

  // --- Committing scans ---

  // Inserts every tile into the target location (the Unassigned one when none is given),
  // adding to the quantity of a row that already holds the printing there with the same
  // foil flag. All tiles of one call go in one transaction: every tile is stored or none.
  void commit(const std::vector<PendingTile>& tiles, std::optional<std::int64_t> targetBoxId);

  static CommitRow makeCommitRow(const PendingTile& tile, std::int64_t boxId);

  // The stand-in printing id of a card recognition did not match: the MD5 of
  // "unknown:" + lower-cased set code + "/" + collector number. When the set code and the
  // collector number are both empty, the lower-cased name is digested instead (under a
  // prefix of its own), so two unreadable cards with different names stay apart.
  static QUuid placeholderScryfallId(const QString& setCode, const QString& collectorNumber,
                                     const QString& name = {});

  // --- Library row queries ---

  // Rows whose lower-cased name contains the trimmed, lower-cased text: exact matches
  // first, then prefixes, then the rest. A blank text gives nothing and sends nothing.
  std::vector<CardRow> search(const QString& text);
  std::vector<CardRow> allRows();
  // Rows last scanned strictly after `since`, oldest first.
  std::vector<CardRow> rowsChanged(pg::Timestamp since);
  std::vector<CardRow> rowsInBox(std::int64_t boxId);
  std::vector<CardRow> recentRows(std::int64_t limit);
  std::vector<CardRow> reviewQueue(std::int64_t limit);
  // The catalogue printing with that set code (any case) and exactly that collector number.
  std::optional<ScryfallEntry> lookupPrinting(const QString& setCode, const QString& collectorNumber);
  // Lower-cased names of every row holding at least one copy.
  QSet<QString> ownedNames();
  // The printing ids of every row whose name equals `name` ignoring case.
  QSet<QUuid> ownedScryfallIds(const QString& name);

  // --- Row edits ---

  // Adds `quantity` copies of a printing to a location (merging into the row that holds it).
  void addCard(const QUuid& scryfallId, const QString& name, const QString& setCode,
               const QString& collectorNumber, const QString& rarity, std::int64_t quantity, bool foil,
               std::int64_t boxId);

  // Edits a row in place, or merges it into the row that already holds the new printing,
  // location and foil flag; returns that row's id when it merged. A quantity below 1 counts
  // as 1; no `boxId` keeps the row's location. Throws Error::rowNotFound for an unknown id.
  std::optional<std::int64_t> updateRow(std::int64_t id, const QUuid& scryfallId, const QString& name,
                                        const QString& setCode, const QString& collectorNumber,
                                        const QString& rarity, std::int64_t quantity, bool foil,
                                        bool needsReview, std::optional<std::int64_t> boxId);

  // Moves a row into another location (a new row id, or a merge into the row already there).
  void moveRow(std::int64_t id, std::int64_t targetBoxId);

  // Deletes a row and its thumbnail file; an unknown id is no error.
  void deleteRow(std::int64_t id);

  // The cloud-sync pull: writes a row, replacing the quantity and texts of the row that
  // already holds the printing in that location. A `boxId` of 0 means `fallbackBoxId`.
  void upsertReplacing(const CardRow& row, std::int64_t fallbackBoxId);

  // --- Statistics ---

  LibrarySummary librarySummary();
  std::vector<Bucket> bySet(std::int64_t limit);
  std::vector<Bucket> byColor();
  std::vector<Bucket> byType();
  std::vector<Bucket> byLocation();
  std::vector<Bucket> buckets(BucketKey key, std::optional<std::int64_t> limit = std::nullopt);
  bool typesNeedReimport();
  bool colorsNeedReimport();
  // The rows of highest value (quantity × unit price), highest first.
  std::vector<CardRow> topValuable(std::int64_t limit);
  double totalValueUSD();

 private:
  std::vector<Bucket> fetchBuckets(const std::string& sql, std::source_location where);
  std::vector<CardRow> queryRows(const std::string& sql, const std::vector<pg::Param>& params,
                                 std::source_location where);

  std::shared_ptr<Database> database_;
  std::shared_ptr<BoxStore> boxStore_;
  QString thumbnailsDir_;
  std::mutex writeMutex_;
};

}  // namespace qm
