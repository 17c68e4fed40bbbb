#pragma once

#include "catalogue/ScryfallBulkCard.h"
#include "platform/pg/PgClient.h"

#include <QLoggingCategory>

#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

// How ScryfallBulkCardWriter writes: records per statement, and batches written at once, each
// on a connection of its own.
struct BulkWriteOptions {
  static constexpr std::size_t kDefaultBatchSize = 2000;
  static constexpr int kDefaultConnections = 4;
  std::size_t batchSize = kDefaultBatchSize;
  int connections = kDefaultConnections;
};

// Writes decoded bulk records into scryfall_cards. Each record inserts its printing or, when
// the Scryfall id is already there, replaces all ten other columns (nulls included), so a
// re-import overwrites every value. Rows are never deleted.
class ScryfallBulkCardWriter {
 public:
  using Options = BulkWriteOptions;

  // Called on the calling thread after each committed batch with the number of records
  // written so far.
  using Progress = std::function<void(std::int64_t written)>;

  // Writes the records in batches of one statement and one transaction each. The table ends
  // as if the records had been upserted one at a time in order: a later record with the same
  // id wins, also within one batch. Several batches run at once but commit strictly in
  // order, so a failure leaves exactly the batches before the failing one written; its error
  // is thrown and nothing after it is committed.
  static void upsertCards(pg::Client& client, const QLoggingCategory& log,
                          const std::vector<ScryfallBulkCard>& cards, const Progress& progress = {},
                          Options options = {});

  // The same result with one statement per record, each committed on its own. Far slower;
  // kept as the reference the batched form is measured and checked against.
  static void upsertCardsOneByOne(pg::Executor& db, const QLoggingCategory& log,
                                  const std::vector<ScryfallBulkCard>& cards);
};

}  // namespace qm
