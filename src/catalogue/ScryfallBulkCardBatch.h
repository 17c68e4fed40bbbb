#pragma once

#include "catalogue/ScryfallBulkCard.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// Consecutive bulk records in the forms the writer sends them: one PostgreSQL array literal per
// catalogue column for the upsert, and COPY lines for rows that are new to the table. Built
// while the file is decoded; compact (the UTF-8 texts and nothing else) and ready to send, so
// the import keeps no per-record objects.
struct ScryfallBulkCardBatch {
  // scryfall_id, set_code, collector_number, name, rarity, image_uri, price_usd,
  // price_usd_foil, set_name, color_identity, type_line.
  static constexpr std::size_t kColumns = 11;

  std::array<std::string, kColumns> columns;  // "{...}" each
  // The same records as input of "COPY scryfall_cards (<the columns>) FROM STDIN", one line
  // each, ordered by id (rows in key order fill the primary key's pages one after another).
  std::string copyRows;
  std::vector<QUuid> ids;       // the records' ids in file order
  std::size_t firstRecord = 0;  // index of the batch's first record in the file
  bool repeatsAnId = false;     // an id occurs more than once in the batch
  bool holdsNul = false;        // a text holds U+0000, which PostgreSQL refuses

  std::size_t size() const { return ids.size(); }
  std::size_t endRecord() const { return firstRecord + ids.size(); }

  // Decodes a whole bulk file into batches of `batchSize` records, checking every record
  // first: one bad record throws (DecodingError) and no batch is returned. A file that cannot
  // be read throws std::system_error.
  static std::vector<ScryfallBulkCardBatch> decodeFile(const QString& path, std::size_t batchSize);
  // The same, handing each batch to `deliver` in file order as soon as it is decoded, on the
  // calling thread. A bad record throws after the batches before it were delivered.
  // `counted` hears the number of records as soon as the file has been split.
  static void decodeFile(const QString& path, std::size_t batchSize,
                         const std::function<void(ScryfallBulkCardBatch&&)>& deliver,
                         const std::function<void(std::size_t records)>& counted = {});
  // The same batches for records already decoded.
  static std::vector<ScryfallBulkCardBatch> fromCards(const std::vector<ScryfallBulkCard>& cards,
                                                      std::size_t batchSize);
};

}  // namespace qm
