#pragma once

#include "catalogue/ScryfallBulkCard.h"
#include "catalogue/ScryfallBulkCardBatch.h"
#include "platform/pg/PgClient.h"

#include <QLoggingCategory>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

// Writes bulk records into scryfall_cards. Each record inserts its printing or, when the
// Scryfall id is already there, replaces all ten other columns (nulls included), so a
// re-import overwrites every value. Rows are never deleted.
class ScryfallBulkCardWriter {
 public:
  // Large enough that a statement's fixed costs vanish, small enough that the decoder keeps
  // only a few MB waiting for the server.
  static constexpr std::size_t kDefaultBatchSize = 4000;

  // Called after each written batch with the number of records written so far and, once it
  // is known, the number of records in all.
  using Progress = std::function<void(std::int64_t written, std::optional<std::int64_t> total)>;

  // Writes the batches in order, each with one statement in a transaction of its own. The
  // table ends as if the records had been upserted one at a time in order: a later record
  // with the same id wins, also within one batch. The first failing batch throws its error;
  // the batches before it stay written and the ones after it are not attempted.
  static void writeBatches(pg::Client& client, const QLoggingCategory& log,
                           const std::vector<ScryfallBulkCardBatch>& batches, const Progress& progress = {});

  // Runs inside the import's transaction once every record is written, with their number;
  // what it writes commits with them or not at all.
  using Finish = std::function<void(pg::Session&, std::int64_t records)>;

  // Decodes a bulk file and writes it, the batches going to the server while later records
  // are still being decoded, all in one transaction that commits only once every record has
  // been checked and written, and `finish` has run: any failure (a bad record anywhere as
  // DecodingError, a refused batch, a lost connection) leaves the table as it was. A bad
  // record wins over a failed write. Returns the number of records. Until the commit, readers
  // see the table as it was; when it starts empty they wait instead, because its secondary
  // indexes are dropped and built again at the end (CatalogueIndexes).
  static std::int64_t importFile(pg::Client& client, const QLoggingCategory& log, const QString& path,
                                 const Progress& progress = {}, std::size_t batchSize = kDefaultBatchSize,
                                 const Finish& finish = {});

  // The same for decoded records, cut into batches of `batchSize`.
  static void upsertCards(pg::Client& client, const QLoggingCategory& log,
                          const std::vector<ScryfallBulkCard>& cards, const Progress& progress = {},
                          std::size_t batchSize = kDefaultBatchSize);

  // The same result with one statement per record, each committed on its own. Far slower;
  // kept as the reference the batched form is measured and checked against.
  static void upsertCardsOneByOne(pg::Executor& db, const QLoggingCategory& log,
                                  const std::vector<ScryfallBulkCard>& cards);
};

}  // namespace qm
