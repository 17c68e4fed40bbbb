/*
 * Turns scan tiles, manual additions, edits, moves, deletions and pulled rows into changes of the
 * cards table. The unique key of printing, location and foil flag steers the writes: one that
 * would produce a second row with the same key lands on the existing row, where quantities are
 * added, or replaced in upsertReplacing. Each public write takes writeMutex_ before its client.
 * updateRow, moveRow and deleteRow change cloud_links in the same transaction as the row, and
 * thumbnail files go only after that transaction, because a removed file cannot be rolled back.
 */
#include "database/CardStore.h"

#include "database/CardStoreThumbnails.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCardStore, "brenvik.cardstore")

namespace qm {

namespace {

// The commit's insert: a new row, or more copies on the row holding the same printing in
// the same location with the same foil flag.
constexpr std::string_view kCommitInsert =
    "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity,\n"
    "                   quantity, foil_flag, thumbnail_path, box_id,\n"
    "                   needs_review, raw_ocr)\n"
    "VALUES ($1, $2, $3, $4,\n"
    "        $5, $6, $7, $8,\n"
    "        $9, $10, $11)\n"
    "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
    "    quantity = cards.quantity + EXCLUDED.quantity,\n"
    "    last_scanned_at = NOW()";

// EXCLUDED is the row that was offered for insertion: adding 3 copies where 2 are held leaves 5.
// An existing row keeps its texts, thumbnail and review flag; a new one gets the table's defaults
// for the columns not listed.
constexpr std::string_view kAddCard =
    "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity,\n"
    "                   quantity, foil_flag, box_id)\n"
    "VALUES ($1, $2, $3, $4, $5,\n"
    "        $6, $7, $8)\n"
    "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
    "    quantity = cards.quantity + EXCLUDED.quantity,\n"
    "    last_scanned_at = NOW()";

// The two reads of updateRow lock the rows they read until the edit commits: the merge
// writes a quantity computed from its reading, which a concurrent writer of the target row
// (a deck materialized into the location) would otherwise see overwritten.
constexpr std::string_view kUpdateReadRow =
    "SELECT box_id, thumbnail_path, needs_review FROM cards WHERE id = $1\n"
    "FOR UPDATE";

// Without the id test, an edit that leaves printing, location and foil flag alone would find its
// own row, merge it into itself and then delete it.
constexpr std::string_view kUpdateFindOther =
    "SELECT id, quantity FROM cards\n"
    "WHERE scryfall_id = $1\n"
    "  AND box_id = $2\n"
    "  AND foil_flag = $3\n"
    "  AND id <> $4\n"
    "LIMIT 1\n"
    "FOR UPDATE";

// $1 is the finished sum, not an increment, so it is only right while the target row stays locked
// from the read on.
constexpr std::string_view kUpdateMergeQuantity =
    "UPDATE cards SET\n"
    "    quantity = $1,\n"
    "    last_scanned_at = NOW()\n"
    "WHERE id = $2";

// last_scanned_at is not set here, so an edit in place does not count as a new scan.
constexpr std::string_view kUpdateInPlace =
    "UPDATE cards SET\n"
    "    scryfall_id = $1,\n"
    "    name = $2,\n"
    "    set_code = $3,\n"
    "    collector_number = $4,\n"
    "    rarity = $5,\n"
    "    quantity = $6,\n"
    "    foil_flag = $7,\n"
    "    needs_review = $8,\n"
    "    box_id = $9,\n"
    "    thumbnail_path = $10\n"
    "WHERE id = $11";

constexpr std::string_view kDeleteRow = "DELETE FROM cards WHERE id = $1";

// The insert reads from the delete's RETURNING rows, so an unknown id inserts nothing and returns
// no id. A move to a free place keeps both scan times. Moving 2 copies onto a row of 3 makes that
// row 5, and RETURNING then gives the id of the row that was already there.
constexpr std::string_view kMoveRow =
    "WITH src AS (DELETE FROM cards WHERE id = $1 RETURNING *)\n"
    "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity,\n"
    "                   quantity, foil_flag, thumbnail_path, box_id,\n"
    "                   first_scanned_at, last_scanned_at, needs_review, raw_ocr)\n"
    "SELECT scryfall_id, name, set_code, collector_number, rarity,\n"
    "       quantity, foil_flag, thumbnail_path, $2,\n"
    "       first_scanned_at, last_scanned_at, needs_review, raw_ocr\n"
    "FROM src\n"
    "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
    "    quantity = cards.quantity + EXCLUDED.quantity,\n"
    "    last_scanned_at = NOW()\n"
    "RETURNING id";

// Cloud-sync links follow a row that merges or moves, and let go of one deleted here.
constexpr std::string_view kRepointLinks = "UPDATE cloud_links SET row_id = $1 WHERE row_id = $2";
// The link row itself stays, with no library row attached.
constexpr std::string_view kReleaseLinks = "UPDATE cloud_links SET row_id = NULL WHERE row_id = $1";

constexpr std::string_view kDeleteReadPath = "SELECT thumbnail_path FROM cards WHERE id = $1";

// The quantity is replaced, not added, so pulling the same row twice gives the same count: a row
// of 4 that receives 2 becomes 2, where kAddCard would make it 6. COALESCE keeps the stored
// thumbnail path when the incoming row has none.
constexpr std::string_view kUpsertReplacing =
    "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity,\n"
    "                   quantity, foil_flag, thumbnail_path, box_id,\n"
    "                   needs_review, raw_ocr)\n"
    "VALUES ($1, $2, $3,\n"
    "        $4, $5, $6,\n"
    "        $7, $8, $9,\n"
    "        $10, $11)\n"
    "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
    "    quantity = EXCLUDED.quantity,\n"
    "    name = EXCLUDED.name,\n"
    "    set_code = EXCLUDED.set_code,\n"
    "    collector_number = EXCLUDED.collector_number,\n"
    "    rarity = EXCLUDED.rarity,\n"
    "    thumbnail_path = COALESCE(EXCLUDED.thumbnail_path, cards.thumbnail_path),\n"
    "    needs_review = EXCLUDED.needs_review,\n"
    "    last_scanned_at = NOW()";

const char* errorText(CardStore::Error::Kind kind) {
  switch (kind) {
    case CardStore::Error::Kind::insufficientQuantity:
      return "CardStore.Error.insufficientQuantity";
    case CardStore::Error::Kind::rowNotFound:
      return "CardStore.Error.rowNotFound";
  }
  return "CardStore.Error";
}

}  // namespace

CardStore::Error::Error(Kind kind, std::int64_t have, std::int64_t requested)
    : std::runtime_error(errorText(kind)), kind_(kind), have_(have), requested_(requested) {}

CardStore::Error CardStore::Error::insufficientQuantity(std::int64_t have, std::int64_t requested) {
  return Error(Kind::insufficientQuantity, have, requested);
}

CardStore::Error CardStore::Error::rowNotFound() { return Error(Kind::rowNotFound, 0, 0); }

CardStore::CardStore(std::shared_ptr<Database> database, std::shared_ptr<BoxStore> boxStore,
                     QString thumbnailsDir)
    : database_(std::move(database)),
      boxStore_(std::move(boxStore)),
      thumbnailsDir_(std::move(thumbnailsDir)) {}

QString CardStore::defaultThumbnailsDir() { return cardstore::defaultThumbnailsDir(); }

// --- Committing scans ---

QUuid CardStore::placeholderScryfallId(const QString& setCode, const QString& collectorNumber,
                                       const QString& name) {
  // The two prefixes differ in their eighth byte, so no name can digest like a set code
  // and collector number.
  const QString text =
      setCode.isEmpty() && collectorNumber.isEmpty()
          ? QStringLiteral("unknown-name:") + name.toLower()
          : QStringLiteral("unknown:") + setCode.toLower() + QLatin1Char('/') + collectorNumber;
  // The digest's sixteen bytes in order, version and variant bits left as they fall.
  return QUuid::fromRfc4122(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5));
}

// A recognised card is copied with its real printing id and needs no review. Any other tile gets a
// placeholder id, rarity "unknown", no foil flag, and needs_review set, which puts it in the
// review queue.
CardStore::CommitRow CardStore::makeCommitRow(const PendingTile& tile, std::int64_t boxId) {
  if (const RecognizedCard* card = tile.kind.recognizedCard()) {
    return CommitRow{card->scryfallId,
                     card->name,
                     card->setCode,
                     card->collectorNumber,
                     card->rarity,
                     tile.quantity,
                     card->foil,
                     tile.thumbnailPath,
                     boxId,
                     false,
                     std::nullopt};
  }
  // This relies on a tile that is not recognised being an unknown one; a further kind of tile
  // needs its own branch above.
  const PendingTile::Unknown& unknown = *tile.kind.unknownCard();
  // With no name read, one is made from the printing: set code "abc" and number "12" give "Unknown
  // — ABC 12". Only this label is upper-cased; the stored set code stays as read.
  const QString name = unknown.name.isEmpty()
                           ? QStringLiteral("Unknown \u2014 ") + unknown.setCode.toUpper() +
                                 QLatin1Char(' ') + unknown.collectorNumber
                           : unknown.name;
  // The id depends only on what was read, so a second scan with the same reading meets the same
  // key and adds to the first row's quantity. It is digested from the original name, not from the
  // label made above.
  return CommitRow{placeholderScryfallId(unknown.setCode, unknown.collectorNumber, unknown.name),
                   name,
                   unknown.setCode,
                   unknown.collectorNumber,
                   QStringLiteral("unknown"),
                   tile.quantity,
                   false,
                   tile.thumbnailPath,
                   boxId,
                   true,
                   unknown.rawOcr};
}

void CardStore::commit(const std::vector<PendingTile>& tiles, std::optional<std::int64_t> targetBoxId) {
  if (tiles.empty()) return;
  std::lock_guard lock(writeMutex_);
  // Resolved before this method takes its own client, so the lookup's connection is not held next
  // to it. The store's mutex is taken inside writeMutex_; BoxStore must not call back into this
  // class, or the two locks could deadlock.
  const std::int64_t boxId = targetBoxId ? *targetBoxId : boxStore_->unassignedBoxId();
  auto client = database_->client();
  // The scan screen keeps a failed batch and sends it again, so a partial commit would
  // count the first tiles twice: all tiles go in, or none.
  client->transaction(lcCardStore, [&](pg::Session& s) {
    for (const PendingTile& tile : tiles) {
      const CommitRow row = makeCommitRow(tile, boxId);
      s.execute(
          lcCardStore, kCommitInsert,
          {pg::bind(row.scryfallId), pg::bind(row.name), pg::bind(row.setCode), pg::bind(row.collectorNumber),
           pg::bind(row.rarity), pg::bind(row.quantity), pg::bind(row.foilFlag), pg::bind(row.thumbnailPath),
           pg::bind(row.boxId), pg::bind(row.needsReview), pg::bind(row.rawOcr)});
    }
  });
}

// --- Row edits ---

void CardStore::addCard(const QUuid& scryfallId, const QString& name, const QString& setCode,
                        const QString& collectorNumber, const QString& rarity, std::int64_t quantity,
                        bool foil, std::int64_t boxId) {
  std::lock_guard lock(writeMutex_);
  database_->client()->execute(
      lcCardStore, kAddCard,
      {pg::bind(scryfallId), pg::bind(name), pg::bind(setCode), pg::bind(collectorNumber), pg::bind(rarity),
       pg::bind(quantity), pg::bind(foil), pg::bind(boxId)});
}

std::optional<std::int64_t> CardStore::updateRow(std::int64_t id, const QUuid& scryfallId,
                                                 const QString& name, const QString& setCode,
                                                 const QString& collectorNumber, const QString& rarity,
                                                 std::int64_t quantity, bool foil, bool needsReview,
                                                 std::optional<std::int64_t> boxId) {
  // A quantity of 0 or -3 is stored as 1, and a merge adds that 1; removing a row is left to
  // deleteRow.
  const std::int64_t q = std::max<std::int64_t>(quantity, 1);
  std::lock_guard lock(writeMutex_);
  auto client = database_->client();
  // Files go only once the transaction has committed.
  std::optional<QString> fileToRemove;
  // Either the row is rewritten and the result is empty, or its copies go to another row and that
  // row's id comes back. After a merge the edited id no longer exists, so the caller has to go on
  // with the returned one.
  const std::optional<std::int64_t> mergedInto =
      client->transaction(lcCardStore, [&](pg::Session& s) -> std::optional<std::int64_t> {
        const auto current = s.query(lcCardStore, kUpdateReadRow, {pg::bind(id)})
                                 .decode<std::int64_t, std::optional<QString>, bool>();
        if (current.empty()) throw Error::rowNotFound();
        const auto& [currentBox, currentPath, currentReview] = current.back();

        // The picture is dropped only when this edit takes the review flag from true to false. A
        // row that was not under review keeps its path.
        const bool clearingReview = currentReview && !needsReview && currentPath.has_value();
        const std::optional<QString> pathToWrite = clearingReview ? std::nullopt : currentPath;
        const std::int64_t target = boxId.value_or(currentBox);

        // The search uses the new printing, location and foil flag, since that is the key the row
        // would have after the edit. If nothing is found there is no row to lock; should another
        // connection insert one meanwhile, the unique key refuses the update below.
        const auto other = s.query(lcCardStore, kUpdateFindOther,
                                   {pg::bind(scryfallId), pg::bind(target), pg::bind(foil), pg::bind(id)})
                               .decode<std::int64_t, std::int64_t>();
        if (!other.empty()) {
          const auto& [otherId, otherQuantity] = other.front();
          std::int64_t sum = 0;
          // Signed overflow is undefined in C++, so the sum is checked: 9223372036854775807 held
          // plus 1 throws. Nothing has been written at this point.
          if (__builtin_add_overflow(otherQuantity, q, &sum))
            throw std::overflow_error("merged quantity out of range");
          s.execute(lcCardStore, kUpdateMergeQuantity, {pg::bind(sum), pg::bind(otherId)});
          // The links move while the old id is still known; the row is deleted next. The target
          // keeps its own name, thumbnail and review flag, and the edited texts are not used.
          s.execute(lcCardStore, kRepointLinks, {pg::bind(otherId), pg::bind(id)});
          s.execute(lcCardStore, kDeleteRow, {pg::bind(id)});
          // The merged row is gone, so its file goes whether or not the review flag changed.
          fileToRemove = currentPath;
          return otherId;
        }

        s.execute(lcCardStore, kUpdateInPlace,
                  {pg::bind(scryfallId), pg::bind(name), pg::bind(setCode), pg::bind(collectorNumber),
                   pg::bind(rarity), pg::bind(q), pg::bind(foil), pg::bind(needsReview), pg::bind(target),
                   pg::bind(pathToWrite), pg::bind(id)});
        if (clearingReview) fileToRemove = currentPath;
        return std::nullopt;
      });
  // An exception from the transaction skips this line, so a failed edit keeps its picture.
  if (fileToRemove) cardstore::removeThumbnail(*fileToRemove, thumbnailsDir_);
  return mergedInto;
}

void CardStore::moveRow(std::int64_t id, std::int64_t targetBoxId) {
  // One statement, so the delete and the insert stand or fall together; the links follow
  // in the same transaction.
  std::lock_guard lock(writeMutex_);
  database_->client()->transaction(lcCardStore, [&](pg::Session& s) {
    const auto moved =
        s.query(lcCardStore, kMoveRow, {pg::bind(id), pg::bind(targetBoxId)}).decode<std::int64_t>();
    // An empty result means no row had the id, and the move ends without an error or a change to
    // the links.
    if (!moved.empty())
      s.execute(lcCardStore, kRepointLinks, {pg::bind(std::get<0>(moved.front())), pg::bind(id)});
  });
}

void CardStore::deleteRow(std::int64_t id) {
  std::lock_guard lock(writeMutex_);
  auto client = database_->client();
  // The path is read before the delete, as it goes with the row. It stays empty for an unknown id
  // and for a row without a thumbnail, and then no file is touched.
  const std::optional<QString> path = client->transaction(lcCardStore, [&](pg::Session& s) {
    std::optional<QString> found;
    for (const auto& [p] :
         s.query(lcCardStore, kDeleteReadPath, {pg::bind(id)}).decode<std::optional<QString>>()) {
      if (p) found = p;
    }
    s.execute(lcCardStore, kReleaseLinks, {pg::bind(id)});
    s.execute(lcCardStore, kDeleteRow, {pg::bind(id)});
    return found;
  });
  if (path) cardstore::removeThumbnail(*path, thumbnailsDir_);
}

void CardStore::upsertReplacing(const CardRow& row, std::int64_t fallbackBoxId) {
  // 0 stands for "no location given", so it is never written as a location unless the fallback is
  // 0 too.
  const std::int64_t boxId = row.boxId == 0 ? fallbackBoxId : row.boxId;
  std::lock_guard lock(writeMutex_);
  database_->client()->execute(
      lcCardStore, kUpsertReplacing,
      {pg::bind(row.scryfallId), pg::bind(row.name), pg::bind(row.setCode), pg::bind(row.collectorNumber),
       pg::bind(row.rarity), pg::bind(row.quantity), pg::bind(row.foil), pg::bind(row.thumbnailPath),
       pg::bind(boxId), pg::bind(row.needsReview), pg::bind(row.rawOcr)});
}

}  // namespace qm
