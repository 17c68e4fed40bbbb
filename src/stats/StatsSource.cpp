/*
 * Adapts a CardStore to the StatsSource interface: each read goes straight to the store and its
 * result comes back unchanged. Nothing is cached, and an exception from the store passes through
 * to the caller.
 */
#include "stats/StatsSource.h"

namespace qm::stats {
namespace {

class CardStoreSource final : public StatsSource {
 public:
  explicit CardStoreSource(std::shared_ptr<CardStore> store) : store_(std::move(store)) {}
  CardStore::LibrarySummary librarySummary() override { return store_->librarySummary(); }
  std::vector<CardStore::Bucket> byRarity() override { return store_->buckets(CardStore::BucketKey::Rarity); }
  std::vector<CardStore::Bucket> bySet(std::int64_t limit) override { return store_->bySet(limit); }
  std::vector<CardStore::Bucket> byLocation() override { return store_->byLocation(); }
  std::vector<CardStore::Bucket> byColor() override { return store_->byColor(); }
  std::vector<CardStore::Bucket> byType() override { return store_->byType(); }
  bool colorsNeedReimport() override { return store_->colorsNeedReimport(); }
  bool typesNeedReimport() override { return store_->typesNeedReimport(); }
  std::vector<CardRow> topValuable(std::int64_t limit) override { return store_->topValuable(limit); }

 private:
  // Shared ownership keeps the store alive while a worker still holds the source, even after the
  // view that started the read is gone.
  std::shared_ptr<CardStore> store_;
};

}  // namespace

std::shared_ptr<StatsSource> cardStoreStatsSource(std::shared_ptr<CardStore> store) {
  return std::make_shared<CardStoreSource>(std::move(store));
}

}  // namespace qm::stats
