/*
 * Drives PendingBatch with hand-made reads and checks how they gather into tiles: when a read
 * opens a tile, adds to its quantity, or only confirms the card still in view. The tile in view is
 * held in activeSessionTileId, and consecutiveMisses decides when it is let go, so the tests
 * alternate ingest calls with runs of misses. Recognised and unknown reads go into the same tile
 * list, and several tests follow an unknown tile until a better read replaces or fills it.
 */
#include "recognition/PendingBatch.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace std::chrono;

// The id is derived from name, set and number, so equal arguments give equal ids across calls.
// Foil is left out: a foil and a plain copy share one id and differ only in the flag.
RecognizedCard card(const char* name, const char* set = "khm", const char* number = "123",
                    bool foil = false) {
  RecognizedCard c;
  c.scryfallId = QUuid::createUuidV5(QUuid(), QString("%1/%2/%3").arg(name, set, number));
  c.name = name;
  c.setCode = set;
  c.collectorNumber = number;
  c.rarity = "rare";
  c.foil = foil;
  return c;
}

class PendingBatchTest : public ::testing::Test {
 protected:
  // Moves one second forward each time the batch asks for the time, so a later stamp is strictly
  // greater and can be compared without waiting.
  Timestamp clock = sys_days{2024y / 1 / 1};
  PendingBatch batch{[this] {
    clock += 1s;
    return clock;
  }};

  // Only the sixth miss in a row releases the tile. The counter is not reset here; an ingest does
  // that, so misses(5), a read, then misses(6) counts from zero again.
  void misses(int n) {
    // What the scan loop does for frames without a result.
    for (int i = 0; i < n; ++i)
      if (++batch.consecutiveMisses >= 6) batch.activeSessionTileId.reset();
  }
  std::int64_t qty(size_t i) const { return batch.tiles().at(i).quantity; }
};

TEST_F(PendingBatchTest, CountsACardOncePerAppearance) {
  const auto bolt = card("Lightning Bolt");
  batch.ingestRecognized(bolt, std::nullopt, std::nullopt, std::nullopt);
  // These five reads find the tile still active, so its quantity stays at 1.
  for (int i = 0; i < 5; ++i) batch.ingestRecognized(bolt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 1u);
  EXPECT_EQ(qty(0), 1);
  EXPECT_EQ(batch.activeSessionTileId, batch.tiles()[0].id);

  misses(5);
  batch.ingestRecognized(bolt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(qty(0), 1) << "five misses keep the card in view";
  misses(6);
  // Another printing of the same name counts into the first tile, which keeps its printing.
  batch.ingestRecognized(card("Lightning Bolt", "m10", "146"), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(qty(0), 2);
  EXPECT_EQ(batch.tiles()[0].kind.recognizedCard()->setCode, "khm");
  EXPECT_EQ(batch.consecutiveMisses, 0);
}

TEST_F(PendingBatchTest, AlternatingCardsAndFoilKeepSeparateTiles) {
  const auto a = card("Opt"), b = card("Shock");
  batch.ingestRecognized(a, std::nullopt, std::nullopt, std::nullopt);
  // A different card ends the appearance at once, with no misses between. Opt, Shock, Opt, Shock
  // therefore gives two tiles of quantity 2.
  batch.ingestRecognized(b, std::nullopt, std::nullopt, std::nullopt);
  batch.ingestRecognized(a, std::nullopt, std::nullopt, std::nullopt);
  batch.ingestRecognized(b, std::nullopt, std::nullopt, std::nullopt);
  // Same name, set, number and id as the first tile; the foil flag alone opens the third one.
  batch.ingestRecognized(card("Opt", "khm", "123", true), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 3u);
  EXPECT_EQ(qty(0), 2);
  EXPECT_EQ(qty(1), 2);
  EXPECT_TRUE(batch.tiles()[2].kind.recognizedCard()->foil);
}

TEST_F(PendingBatchTest, UnknownTileUpgradedBySetAndNumberKeepsQuantityAndThumbnail) {
  batch.ingestUnknown("Blurry", "KHM", "0123", "raw", QString("/thumbs/a.png"));
  misses(6);
  batch.ingestUnknown("Blurry", "KHM", "0123", "raw", QString("/thumbs/b.png"));
  ASSERT_EQ(qty(0), 2);
  // A copy, because the upgrade below gives the tile a new id and creation time.
  const auto before = batch.tiles()[0];
  misses(6);
  // No tile is active now and the names differ, so the match rests on set and number, with khm
  // meeting KHM. The upgrade itself adds nothing: the quantity stays 2, and the first thumbnail is
  // kept.
  batch.ingestRecognized(card("Clear Name"), QString("khm"), QString("0123"), std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 1u);
  const auto& after = batch.tiles()[0];
  EXPECT_TRUE(after.kind.isRecognized());
  EXPECT_EQ(after.quantity, 2);
  EXPECT_EQ(after.thumbnailPath, QString("/thumbs/a.png"));
  EXPECT_NE(after.id, before.id);
  EXPECT_GT(after.createdAt, before.createdAt);
  EXPECT_EQ(batch.activeSessionTileId, after.id);
}

TEST_F(PendingBatchTest, ActiveNameOnlyUnknownIsUpgradedOnlyWithAPair) {
  batch.ingestUnknown("Opt", "", "", "raw", std::nullopt);
  batch.ingestRecognized(card("Opt"), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(batch.tiles()[0].kind.isUnknown()) << "without a pair it is the same card in view";
  batch.ingestRecognized(card("Opt"), QString("khm"), QString("123"), std::nullopt);
  EXPECT_TRUE(batch.tiles()[0].kind.isRecognized());
  EXPECT_EQ(qty(0), 1);

  batch.clear();
  batch.ingestUnknown("Opt", "", "", "raw1", std::nullopt);
  // The names match without regard to case, so the open tile takes over the set and number and the
  // newer raw text instead of a second tile appearing.
  batch.ingestUnknown("opt", "KHM", "7", "raw2", std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 1u);
  EXPECT_EQ(batch.tiles()[0].kind.unknownCard()->setCode, "KHM");
  EXPECT_EQ(batch.tiles()[0].kind.unknownCard()->rawOcr, "raw2");
}

TEST_F(PendingBatchTest, UnknownKeysCountExactlyButStillInViewIgnoresCase) {
  batch.ingestUnknown("X", "KHM", "1", "", std::nullopt);
  batch.ingestUnknown("X", "khm", "1", "", std::nullopt);  // same card still in view
  EXPECT_EQ(batch.tiles().size(), 1u);
  misses(6);
  batch.ingestUnknown("X", "khm", "1", "", std::nullopt);  // a different key when counting
  EXPECT_EQ(batch.tiles().size(), 2u);
}

TEST_F(PendingBatchTest, UnknownReadOfARecognisedNameOnlyActivatesIt) {
  batch.ingestRecognized(card("Opt"), std::nullopt, std::nullopt, std::nullopt);
  batch.ingestRecognized(card("Shock"), std::nullopt, std::nullopt, std::nullopt);
  // The name matches Opt without regard to case. The read moves the active id back to that tile
  // but adds no copy, so the total stays 2.
  batch.ingestUnknown("OPT", "", "", "", std::nullopt);
  EXPECT_EQ(batch.tiles().size(), 2u);
  EXPECT_EQ(batch.activeSessionTileId, batch.tiles()[0].id);
  EXPECT_EQ(batch.totalQuantity(), 2);
}

TEST_F(PendingBatchTest, ConfidentReadInViewSettlesThePrinting) {
  batch.ingestRecognized(card("Opt", "xln", "65"), std::nullopt, std::nullopt, std::nullopt);
  // The pair names the card's printing with other case and a leading zero, and still replaces xln
  // 65 on the tile in view. It is the same appearance, so the quantity stays 1.
  batch.ingestRecognized(card("Opt", "khm", "123"), QString("KHM"), QString("0123"), std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 1u);
  EXPECT_EQ(qty(0), 1);
  EXPECT_EQ(batch.tiles()[0].kind.recognizedCard()->setCode, "khm");
}

TEST_F(PendingBatchTest, SetQuantityLabelsAndStaleActiveId) {
  batch.ingestUnknown("", "", "", "", std::nullopt);
  EXPECT_EQ(displayLabel(batch.tiles()[0]), "Needs review");
  const QUuid id = batch.tiles()[0].id;
  // A tile does not drop below one copy through this call.
  batch.setQuantity(id, 0);
  EXPECT_EQ(qty(0), 1);
  batch.setQuantity(id, 5);
  EXPECT_EQ(qty(0), 5);
  // An id that belongs to no tile changes nothing.
  batch.setQuantity(QUuid::createUuid(), 9);
  EXPECT_EQ(qty(0), 5);

  batch.clear();
  batch.ingestRecognized(card("Opt"), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_EQ(batch.tiles().size(), 1u);
  EXPECT_EQ(batch.activeSessionTileId, batch.tiles()[0].id);
}

}  // namespace
}  // namespace qm
