#include "CardStoreFixture.h"

#include "platform/pg/PgTypes.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using Bucket = CardStore::Bucket;

std::vector<Bucket> byKey(std::vector<Bucket> buckets) {
  std::sort(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.key < b.key; });
  return buckets;
}

class CardStoreStatisticsTest : public CardStoreTest {
 protected:
  // A small library over a catalogue with every kind of price: good, foil-only, malformed,
  // empty and missing; colour identities and type lines of each bucket.
  void fill() {
    const QUuid golem = uuid(1), aura = uuid(2), land = uuid(3), odd = uuid(4), siege = uuid(5);
    addPrinting(golem, "lea", "1", "Golem", "1.50", "3.00", "Artifact Creature — Golem", "G",
                "Limited Edition Alpha");
    addPrinting(aura, "lea", "2", "Aura", "0.10", nullptr, "Legendary Enchantment", "w",
                "Limited Edition Alpha");
    addPrinting(land, "ice", "3", "Land", "abc", nullptr, "Artifact Land", "W,U", "");
    addPrinting(odd, "ice", "4", "Odd", "1,50", nullptr, nullptr, nullptr, nullptr);
    addPrinting(siege, "sld", "5", "Siege", "5.00", nullptr, "Battle — Siege", "", "Secret Lair");
    a = unassigned();
    b = newBox("Binder");
    c = newBox("Deck box");
    newBox("Empty");
    addRow(golem, "Golem", 3, a, false, "lea", "1", "rare");  // 4.50
    addRow(golem, "golem", 1, b, true, "LEA", "1", "rare");   // foil price 3.00
    for (std::int64_t box : {a, b, c})
      addRow(aura, "Aura", 1, box, false, "lea", "2", "uncommon");  // 3 × 0.10
    addRow(land, "Land", 2, a, false, "ice", "3", "common");        // malformed price
    addRow(odd, "Odd", 1, a, false, "ice", "4", "common");          // comma price
    addRow(siege, "Siege", 1, a, true, "sld", "5", "rare");         // foil without a foil price
    addRow(CardStore::placeholderScryfallId("mh2", "9"), "Bolt", 2, a, false, "mh2", "9",
           "");  // no catalogue row
  }
  std::int64_t a = 0, b = 0, c = 0;
};

TEST_F(CardStoreStatisticsTest, AnEmptyLibraryGivesZerosAndEmptyLists) {
  EXPECT_EQ(store->librarySummary(), (CardStore::LibrarySummary{0, 0, 0, 0.0}));
  EXPECT_EQ(store->totalValueUSD(), 0.0);
  EXPECT_TRUE(store->bySet(12).empty());
  EXPECT_TRUE(store->byColor().empty());
  EXPECT_TRUE(store->byType().empty());
  EXPECT_TRUE(store->byLocation().empty());
  EXPECT_TRUE(store->buckets(CardStore::BucketKey::Rarity).empty());
  EXPECT_TRUE(store->topValuable(10).empty());
  EXPECT_FALSE(store->typesNeedReimport());
  EXPECT_FALSE(store->colorsNeedReimport());
}

TEST_F(CardStoreStatisticsTest, SummaryCountsCopiesRowsAndNamesAndSumsExactDecimals) {
  fill();
  // 4.50 + 3.00 + 0.10 × 3; malformed, missing and foil-less prices count as nothing.
  EXPECT_EQ(store->librarySummary(), (CardStore::LibrarySummary{13, 9, 6, 7.8}));
  // A number too long for NUMERIC is no price either, rather than a failed statement.
  db().exec("UPDATE scryfall_cards SET price_usd = repeat('9', 140000) WHERE name = 'Land'");
  EXPECT_EQ(store->librarySummary(), (CardStore::LibrarySummary{13, 9, 6, 7.8}));
  EXPECT_EQ(store->topValuable(1).size(), 1u);
}

TEST_F(CardStoreStatisticsTest, BucketsGroupByTheirKeysWithExactValues) {
  fill();
  struct Case {
    const char* what;
    std::vector<Bucket> actual;
    std::vector<Bucket> expected;
  };
  const Case cases[] = {
      {"colour",
       byKey(store->byColor()),
       {{"C", {}, 4, 0.0}, {"G", {}, 4, 7.5}, {"M", {}, 2, 0.0}, {"W", {}, 3, 0.3}}},
      {"type",
       byKey(store->byType()),
       {{"Battle", {}, 1, 0.0},
        {"Creature", {}, 4, 7.5},
        {"Enchantment", {}, 3, 0.3},
        {"Land", {}, 2, 0.0},
        {"Other", {}, 3, 0.0}}},
      {"rarity",
       byKey(store->buckets(CardStore::BucketKey::Rarity)),
       {{"", {}, 2, 0.0}, {"common", {}, 3, 0.0}, {"rare", {}, 5, 7.5}, {"uncommon", {}, 3, 0.3}}},
      // The empty location has no bucket.
      {"location",
       byKey(store->byLocation()),
       {{"Binder", {}, 2, 3.1}, {"Deck box", {}, 1, 0.1}, {"Unassigned", {}, 10, 4.6}}},
      // Set codes fold to upper case; an empty or missing set name gives no display name.
      {"set",
       store->bySet(12),
       {{"LEA", QString("Limited Edition Alpha"), 7, 7.8},
        {"ICE", {}, 3, 0.0},
        {"MH2", {}, 2, 0.0},
        {"SLD", QString("Secret Lair"), 1, 0.0}}},
      {"set, limited",
       store->bySet(2),
       {{"LEA", QString("Limited Edition Alpha"), 7, 7.8}, {"ICE", {}, 3, 0.0}}},
      {"rarity, limited", store->buckets(CardStore::BucketKey::Rarity, 1), {{"rare", {}, 5, 7.5}}},
      {"set, limit 0", store->bySet(0), {}},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.what;
  EXPECT_THROW(store->bySet(-1), pg::Error);
}

TEST_F(CardStoreStatisticsTest, TopValuableRanksRowsByValueWithTheirCatalogueValues) {
  fill();
  const std::vector<CardRow> top = store->topValuable(3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].name, "Golem");
  EXPECT_EQ(top[0].priceUSD, 1.5);
  EXPECT_EQ(top[0].typeLine, QString("Artifact Creature — Golem"));
  EXPECT_EQ(top[1].name, "golem");
  EXPECT_EQ(top[1].priceUSD, 3.0);
  EXPECT_EQ(top[2].name, "Aura");
  EXPECT_EQ(store->topValuable(100).size(), 9u);
}

// The statistics screen's loads go straight to the pool: a write of the store that waits for
// the database (here on a table lock another session holds) does not hold them up.
TEST_F(CardStoreStatisticsTest, LoadsRunWhileAWriteOfTheStoreWaits) {
  fill();
  const PendingTile tile{
      QUuid::createUuid(),
      1,
      std::nullopt,
      {},
      {},
      PendingTile::Kind::recognized(RecognizedCard{uuid(9), "New", "new", "1", "rare", false})};
  CardStore::LibrarySummary during;
  bool loadsFinished = false;
  database->client()->withSession([&](pg::Session& other) {
    other.execute(log(), "BEGIN");
    other.execute(log(), "LOCK TABLE cards IN SHARE MODE");  // reads pass, inserts wait
    auto write = std::async(std::launch::async, [&] { store->commit({tile}, a); });
    EXPECT_TRUE(sawLockWaiter());
    auto loads = std::async(std::launch::async, [&] {
      auto summary = std::async(std::launch::async, [&] { return store->librarySummary(); });
      auto sets = std::async(std::launch::async, [&] { return store->bySet(12); });
      auto top = std::async(std::launch::async, [&] { return store->topValuable(10); });
      EXPECT_EQ(sets.get().size(), 4u);
      EXPECT_EQ(top.get().size(), 9u);
      return summary.get();
    });
    // Only a guard against hanging: were the loads queued behind the write, they would never
    // finish while this session keeps its lock.
    loadsFinished = loads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    other.execute(log(), "COMMIT");
    during = loads.get();
    write.get();
  });
  EXPECT_TRUE(loadsFinished);
  EXPECT_EQ(during.totalCards, 13);
  EXPECT_EQ(store->librarySummary().totalCards, 14);
}

TEST_F(CardStoreStatisticsTest, ReimportProbesLookOnlyForMissingValues) {
  addPrinting(uuid(1), "tst", "1", "A", nullptr, nullptr, "", "");
  EXPECT_FALSE(store->typesNeedReimport());
  EXPECT_FALSE(store->colorsNeedReimport());
  addPrinting(uuid(2), "tst", "2", "B", nullptr, nullptr, nullptr, "");
  EXPECT_TRUE(store->typesNeedReimport());
  EXPECT_FALSE(store->colorsNeedReimport());
  addPrinting(uuid(3), "tst", "3", "C", nullptr, nullptr, "", nullptr);
  EXPECT_TRUE(store->colorsNeedReimport());
}

}  // namespace
}  // namespace qm::test
