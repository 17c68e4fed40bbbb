#include "catalogue/ScryfallBulkCardWriter.h"

#include "catalogue/CatalogueIndexes.h"

#include <QSet>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qm {

namespace {

constexpr const char* kColumns =
    "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, price_usd,"
    " price_usd_foil, set_name, color_identity, type_line)";

constexpr const char* kConflictUpdate =
    " ON CONFLICT (scryfall_id) DO UPDATE SET set_code = EXCLUDED.set_code,"
    " collector_number = EXCLUDED.collector_number, name = EXCLUDED.name, rarity = EXCLUDED.rarity,"
    " image_uri = EXCLUDED.image_uri, price_usd = EXCLUDED.price_usd, price_usd_foil = "
    "EXCLUDED.price_usd_foil,"
    " set_name = EXCLUDED.set_name, color_identity = EXCLUDED.color_identity, type_line = EXCLUDED.type_line";

const std::string kOneRowSql =
    std::string(kColumns) + " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)" + kConflictUpdate;

// The arrays travel as text parameters in PostgreSQL's array literal form and are cast on the
// server, so every value is still a bound parameter.
constexpr const char* kUnnest =
    " unnest($1::uuid[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[],"
    " $8::text[], $9::text[], $10::text[], $11::text[])";

const std::string kBatchSql = std::string(kColumns) + " SELECT * FROM" + kUnnest + kConflictUpdate;

// One statement cannot upsert the same row twice: a batch that repeats an id keeps only the
// last record of each id, the value a record-by-record upsert would have left.
const std::string kBatchWithRepeatsSql =
    std::string(kColumns) +
    " SELECT DISTINCT ON (r.id) r.id, r.s, r.cn, r.n, r.r, r.i, r.u, r.uf, r.sn, r.ci, r.tl FROM" + kUnnest +
    " WITH ORDINALITY AS r(id, s, cn, n, r, i, u, uf, sn, ci, tl, ord) ORDER BY r.id, r.ord DESC" +
    kConflictUpdate;

// For rows known to be new: COPY skips the conflict check of every row and parses plain lines
// instead of array literals.
constexpr const char* kCopySql =
    "COPY scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, price_usd,"
    " price_usd_foil, set_name, color_identity, type_line) FROM STDIN";

// Text parameters end at a NUL byte and the server refuses NUL in text anyway; fail as the
// server would rather than send a silently shortened value.
void refuseNul(const ScryfallBulkCardBatch& batch) {
  if (batch.holdsNul) throw pg::Error("22021", "invalid byte sequence for encoding \"UTF8\": 0x00");
}

void copyFreshBatch(pg::Session& session, const QLoggingCategory& log, const ScryfallBulkCardBatch& batch) {
  refuseNul(batch);
  session.copyIn(log, kCopySql, batch.copyRows);
}

void writeBatch(pg::Executor& db, const QLoggingCategory& log, const ScryfallBulkCardBatch& batch) {
  refuseNul(batch);
  std::vector<pg::Param> params;
  params.reserve(ScryfallBulkCardBatch::kColumns);
  for (const std::string& column : batch.columns) params.push_back(pg::Param{pg::Oid::Text, column});
  db.execute(log, batch.repeatsAnId ? kBatchWithRepeatsSql : kBatchSql, params);
}

// Tells which batches hold only ids the table cannot have: the table was empty when the import
// locked it, and no batch written before holds them.
class FreshIds {
 public:
  bool allFresh(const ScryfallBulkCardBatch& batch) const {
    if (batch.repeatsAnId) return false;
    for (const QUuid& id : batch.ids)
      if (written_.contains(id)) return false;
    return true;
  }
  void add(const ScryfallBulkCardBatch& batch) {
    for (const QUuid& id : batch.ids) written_.insert(id);
  }

 private:
  QSet<QUuid> written_;
};

}  // namespace

void ScryfallBulkCardWriter::writeBatches(pg::Client& client, const QLoggingCategory& log,
                                          const std::vector<ScryfallBulkCardBatch>& batches,
                                          const Progress& progress) {
  // One batch after another, each one statement and so written whole or not at all. Batches
  // written at once on several connections were measured slower: they contend for the same
  // index pages.
  const std::int64_t total = batches.empty() ? 0 : static_cast<std::int64_t>(batches.back().endRecord());
  for (const ScryfallBulkCardBatch& batch : batches) {
    writeBatch(client, log, batch);
    if (progress) progress(static_cast<std::int64_t>(batch.endRecord()), total);
  }
}

std::int64_t ScryfallBulkCardWriter::importFile(pg::Client& client, const QLoggingCategory& log,
                                                const QString& path, const Progress& progress,
                                                std::size_t batchSize, const Finish& finish) {
  // Decoded batches wait here for the writer, which runs on the calling thread. The decoder
  // keeps at most a few ahead, so a slow server never has the whole file held in memory; once
  // the writer has failed, the rest is only checked, not kept.
  constexpr std::size_t kMostAhead = 2;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ScryfallBulkCardBatch> ready;
  bool decoded = false;
  bool stopDecoding = false;
  bool discard = false;
  std::optional<std::int64_t> total;
  std::exception_ptr decodeFailure;
  struct Stopped {};

  std::thread decoder([&] {
    try {
      ScryfallBulkCardBatch::decodeFile(
          path, batchSize,
          [&](ScryfallBulkCardBatch&& batch) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready.size() < kMostAhead || stopDecoding || discard; });
            if (stopDecoding) throw Stopped{};
            if (discard) return;
            ready.push_back(std::move(batch));
            changed.notify_all();
          },
          [&](std::size_t records) {
            std::lock_guard lock(mutex);
            total = static_cast<std::int64_t>(records);
          });
    } catch (const Stopped&) {
    } catch (...) {
      std::lock_guard lock(mutex);
      decodeFailure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    decoded = true;
    changed.notify_all();
  });
  // However the writer ends, the decoder is stopped and joined.
  struct Joiner {
    std::thread& t;
    std::mutex& m;
    bool& stop;
    std::condition_variable& cv;
    ~Joiner() {
      {
        std::lock_guard lock(m);
        stop = true;
        cv.notify_all();
      }
      t.join();
    }
  } joiner{decoder, mutex, stopDecoding, changed};

  auto next = [&]() -> std::optional<ScryfallBulkCardBatch> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !ready.empty() || decoded; });
    if (ready.empty()) return std::nullopt;
    ScryfallBulkCardBatch batch = std::move(ready.front());
    ready.pop_front();
    changed.notify_all();
    return batch;
  };
  // Nothing may commit before the last record has been checked.
  auto allRecordsChecked = [&] {
    std::unique_lock lock(mutex);
    discard = true;
    ready.clear();
    changed.notify_all();
    changed.wait(lock, [&] { return decoded; });
    if (decodeFailure) std::rethrow_exception(decodeFailure);
  };

  std::exception_ptr writeFailure;
  std::int64_t written = 0;
  client.transaction(log, [&](pg::Session& session) {
    // Filling an empty catalogue (the first run) builds the secondary indexes once at the end
    // rather than maintaining them row by row, which costs most of the server's time. Dropping
    // them locks the table until the commit; only a first run can afford that, when nothing
    // reads the catalogue yet. A later import keeps them so readers carry on meanwhile.
    auto isEmpty = [&] {
      return session.query(log, "SELECT NOT EXISTS (SELECT 1 FROM scryfall_cards)")
          .scalar<bool>()
          .value_or(false);
    };
    const bool rebuildIndexes = isEmpty();
    bool fromEmpty = false;
    if (rebuildIndexes) {
      // No other session reads or writes the table until the commit. Whether it is still empty
      // is asked again under the lock: a row added in between rules out COPY.
      session.execute(log, "LOCK TABLE scryfall_cards IN ACCESS EXCLUSIVE MODE");
      fromEmpty = isEmpty();
      CatalogueIndexes::drop(session, log);
    }
    FreshIds fresh;
    while (auto batch = next()) {
      try {
        if (fromEmpty && fresh.allFresh(*batch))
          copyFreshBatch(session, log, *batch);
        else
          writeBatch(session, log, *batch);
      } catch (...) {
        // The transaction is lost; the rest of the file is still checked, so that a bad
        // record is what the caller hears of.
        writeFailure = std::current_exception();
        break;
      }
      if (fromEmpty) fresh.add(*batch);
      written = static_cast<std::int64_t>(batch->endRecord());
      if (progress) {
        std::unique_lock lock(mutex);
        const auto known = total;
        lock.unlock();
        progress(written, known);
      }
    }
    allRecordsChecked();
    if (writeFailure) std::rethrow_exception(writeFailure);
    if (rebuildIndexes) CatalogueIndexes::create(session, log);
    if (finish) finish(session, written);
  });
  return written;
}

void ScryfallBulkCardWriter::upsertCards(pg::Client& client, const QLoggingCategory& log,
                                         const std::vector<ScryfallBulkCard>& cards, const Progress& progress,
                                         std::size_t batchSize) {
  if (cards.empty()) return;
  writeBatches(client, log,
               ScryfallBulkCardBatch::fromCards(cards, batchSize ? batchSize : kDefaultBatchSize), progress);
}

void ScryfallBulkCardWriter::upsertCardsOneByOne(pg::Executor& db, const QLoggingCategory& log,
                                                 const std::vector<ScryfallBulkCard>& cards) {
  for (const ScryfallBulkCard& card : cards) {
    db.execute(log, kOneRowSql,
               {pg::bind(card.id), pg::bind(card.set), pg::bind(card.collector_number), pg::bind(card.name),
                pg::bind(card.rarity), pg::bind(card.imageUri()), pg::bind(card.priceUsd()),
                pg::bind(card.priceUsdFoil()), pg::bind(card.set_name), pg::bind(card.joinedColorIdentity()),
                pg::bind(card.type_line)});
  }
}

}  // namespace qm
