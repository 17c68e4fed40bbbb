#include "catalogue/ScryfallBulkCardWriter.h"

#include <QHash>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <array>
#include <string>

namespace qm {

namespace {

constexpr const char* kConflictUpdate =
    " ON CONFLICT (scryfall_id) DO UPDATE SET set_code = EXCLUDED.set_code,"
    " collector_number = EXCLUDED.collector_number, name = EXCLUDED.name, rarity = EXCLUDED.rarity,"
    " image_uri = EXCLUDED.image_uri, price_usd = EXCLUDED.price_usd, price_usd_foil = "
    "EXCLUDED.price_usd_foil,"
    " set_name = EXCLUDED.set_name, color_identity = EXCLUDED.color_identity, type_line = EXCLUDED.type_line";

constexpr const char* kColumns =
    "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, price_usd,"
    " price_usd_foil, set_name, color_identity, type_line)";

const std::string kOneRowSql =
    std::string(kColumns) + " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)" + kConflictUpdate;

// The arrays travel as text parameters in PostgreSQL's array literal form and are cast on the
// server, so every value is still a bound parameter.
const std::string kBatchSql = std::string(kColumns) +
                              " SELECT * FROM unnest($1::uuid[], $2::text[], $3::text[], $4::text[], "
                              "$5::text[], $6::text[], $7::text[],"
                              " $8::text[], $9::text[], $10::text[], $11::text[])" +
                              kConflictUpdate;

constexpr int kColumnCount = 11;

// Builds one array literal element by element: {"a","b",NULL}.
class ArrayLiteral {
 public:
  void add(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // Text parameters end at a NUL byte, and the server refuses NUL in text anyway; say so
    // as the server would rather than send a silently shortened value.
    if (utf8.contains('\0')) throw pg::Error("22021", "invalid byte sequence for encoding \"UTF8\": 0x00");
    separate();
    text_ += '"';
    for (char c : utf8) {
      if (c == '"' || c == '\\') text_ += '\\';
      text_ += c;
    }
    text_ += '"';
  }
  void add(const std::optional<QString>& value) {
    if (value) {
      add(*value);
    } else {
      separate();
      text_ += "NULL";
    }
  }
  std::string finish() {
    text_ += '}';
    return std::move(text_);
  }

 private:
  void separate() { text_ += text_.size() == 1 ? "" : ","; }
  std::string text_ = "{";
};

void writeBatch(pg::Executor& db, const QLoggingCategory& log,
                const std::vector<const ScryfallBulkCard*>& batch) {
  std::array<ArrayLiteral, kColumnCount> columns;
  for (const ScryfallBulkCard* card : batch) {
    columns[0].add(card->id.toString(QUuid::WithoutBraces));
    columns[1].add(card->set);
    columns[2].add(card->collector_number);
    columns[3].add(card->name);
    columns[4].add(card->rarity);
    columns[5].add(card->imageUri());
    columns[6].add(card->priceUsd());
    columns[7].add(card->priceUsdFoil());
    columns[8].add(card->set_name);
    columns[9].add(card->joinedColorIdentity());
    columns[10].add(card->type_line);
  }
  std::vector<pg::Param> params;
  params.reserve(kColumnCount);
  for (auto& column : columns) params.push_back(pg::bind(column.finish()));
  db.execute(log, kBatchSql, params);
}

}  // namespace

namespace {

struct Batch {
  std::vector<const ScryfallBulkCard*> cards;
  std::size_t endIndex = 0;  // records of the input written once this batch commits
  // Shares an id with an earlier batch: it starts only once every earlier batch has
  // committed, so the later record wins and no two open transactions hold the same row.
  bool waitsForAllEarlier = false;
};

std::vector<Batch> cutIntoBatches(const std::vector<ScryfallBulkCard>& cards, std::size_t batchSize) {
  std::vector<Batch> batches;
  QHash<QUuid, std::size_t> batchOfId;  // the last batch that holds each id
  QHash<QUuid, std::size_t> slotOfId;
  for (std::size_t start = 0; start < cards.size(); start += batchSize) {
    const std::size_t end = std::min(cards.size(), start + batchSize);
    Batch batch;
    batch.endIndex = end;
    slotOfId.clear();
    for (std::size_t i = start; i < end; ++i) {
      const QUuid& id = cards[i].id;
      // One statement cannot upsert the same row twice, so a repeated id keeps only its last
      // record in the batch: the value a record-by-record upsert would have left.
      if (auto slot = slotOfId.constFind(id); slot != slotOfId.constEnd()) {
        batch.cards[*slot] = &cards[i];
        continue;
      }
      slotOfId.insert(id, batch.cards.size());
      batch.cards.push_back(&cards[i]);
      auto earlier = batchOfId.find(id);
      if (earlier != batchOfId.end()) {
        batch.waitsForAllEarlier = true;
        *earlier = batches.size();
      } else {
        batchOfId.insert(id, batches.size());
      }
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

// Thrown inside a batch's transaction when an earlier batch failed: rolls it back quietly.
struct Abandoned {};

}  // namespace

void ScryfallBulkCardWriter::upsertCards(pg::Client& client, const QLoggingCategory& log,
                                         const std::vector<ScryfallBulkCard>& cards, const Progress& progress,
                                         Options options) {
  if (cards.empty()) return;
  const std::vector<Batch> batches =
      cutIntoBatches(cards, options.batchSize ? options.batchSize : Options::kDefaultBatchSize);

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextToStart = 0;
  std::size_t committed = 0;  // batches 0 .. committed-1 are committed
  std::optional<std::size_t> failedAt;
  std::exception_ptr failure;
  int running = 0;

  // An earlier failure, or the batch's turn; called with the lock held.
  auto mustStop = [&](std::size_t k) { return failedAt && *failedAt < k; };

  auto worker = [&] {
    std::unique_lock lock(mutex);
    while (nextToStart < batches.size() && !failedAt) {
      const std::size_t k = nextToStart++;
      const Batch& batch = batches[k];
      if (batch.waitsForAllEarlier) changed.wait(lock, [&] { return committed == k || mustStop(k); });
      if (mustStop(k)) break;
      lock.unlock();
      try {
        client.transaction(log, [&](pg::Session& session) {
          writeBatch(session, log, batch.cards);
          std::unique_lock turn(mutex);
          changed.wait(turn, [&] { return committed == k || mustStop(k); });
          if (mustStop(k)) throw Abandoned{};
        });
        lock.lock();
        committed = k + 1;
      } catch (const Abandoned&) {
        lock.lock();
      } catch (...) {
        lock.lock();
        if (!failedAt || k < *failedAt) {
          failedAt = k;
          failure = std::current_exception();
        }
      }
      changed.notify_all();
    }
    --running;
    changed.notify_all();
  };

  const int threads =
      static_cast<int>(std::min<std::size_t>(std::max(options.connections, 1), batches.size()));
  std::vector<std::thread> pool;
  running = threads;
  for (int i = 0; i < threads; ++i) pool.emplace_back(worker);

  // Progress is reported here, on the caller's thread, as the committed prefix grows.
  {
    std::unique_lock lock(mutex);
    std::size_t reported = 0;
    for (;;) {
      changed.wait(lock, [&] { return committed > reported || running == 0; });
      while (reported < committed) {
        const auto written = static_cast<std::int64_t>(batches[reported++].endIndex);
        if (progress) {
          lock.unlock();
          progress(written);
          lock.lock();
        }
      }
      if (running == 0) break;
    }
  }
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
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
