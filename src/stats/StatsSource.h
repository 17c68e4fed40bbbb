#pragma once

#include "database/CardStore.h"
#include "model/CardRow.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm::stats {

// The nine reads of the statistics screen. The program reads the card store; tests give a
// double that holds each call until released. Every call may run on its own worker at once.
class StatsSource {
 public:
  virtual ~StatsSource() = default;
  virtual CardStore::LibrarySummary librarySummary() = 0;
  virtual std::vector<CardStore::Bucket> byRarity() = 0;
  virtual std::vector<CardStore::Bucket> bySet(std::int64_t limit) = 0;
  virtual std::vector<CardStore::Bucket> byLocation() = 0;
  virtual std::vector<CardStore::Bucket> byColor() = 0;
  virtual std::vector<CardStore::Bucket> byType() = 0;
  virtual bool colorsNeedReimport() = 0;
  virtual bool typesNeedReimport() = 0;
  virtual std::vector<CardRow> topValuable(std::int64_t limit) = 0;
};

// The source over the card store (a serialising object whose calls share its connection pool).
std::shared_ptr<StatsSource> cardStoreStatsSource(std::shared_ptr<CardStore> store);

}  // namespace qm::stats
