/*
 * Checks how DeckAnalyzer turns DeckCardFacts into a mana curve and a role breakdown, how it picks
 * the role of a single card, and how DeckRole values read as text and JSON. The larger tests feed
 * a table of named rows to the static calls one by one, with the row name in the trace so that a
 * failure points at its input. The tests share constants and the fact helper but no changing
 * state, so they don't depend on their order.
 */
#include "decks/services/DeckAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm {
namespace {

DeckCardFacts fact(const char* name, std::int64_t quantity, std::optional<double> cmc,
                   std::optional<QString> typeLine = std::nullopt,
                   std::optional<QString> oracle = std::nullopt) {
  return {QString::fromUtf8(name), quantity, cmc, std::move(typeLine), std::move(oracle)};
}

const QString kCreature = QStringLiteral("Creature — Human Wizard");
const QString kSorcery = QStringLiteral("Sorcery");

// Adding even one card to this count would overflow a signed 64-bit integer, so rows that use it
// show that totals stop at the limit.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

TEST(DeckAnalysis, ManaCurve) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<DeckCardFacts> facts;
    std::array<std::int64_t, 8> buckets;
    std::int64_t nonLand;
    std::int64_t lands;
    // Taken from the unrounded mana values, and 0 when no nonland card has a usable one. With the
    // largest counts, dividing the uncapped sum of about 4 * kMost by the capped total would give
    // 4, not 2.
    double average;
  };
  // The rounded mana value picks the bucket, capped at 7: 0.5 goes to bucket 1, 6.5 and 15 to
  // bucket 7 and -0.4 to bucket 0, while -0.6 would round to -1 and is skipped. A quantity below
  // one counts as one card. The letters land anywhere in the type line, even within Islander, keep
  // a card out of the buckets and the average.
  const std::vector<Case> cases = {
      {"empty", {}, {}, 0, 0, 0.0},
      {"two threes and a one",
       {fact("A", 2, 3.0, kSorcery), fact("B", 1, 1.0, kSorcery)},
       {0, 1, 0, 2, 0, 0, 0, 0},
       3,
       0,
       7.0 / 3.0},
      {"quantities below one count once",
       {fact("A", 0, 2.0), fact("B", -2, 2.0), fact("Forest", 0, 0.0, QStringLiteral("Basic Land — Forest"))},
       {0, 0, 2, 0, 0, 0, 0, 0},
       2,
       1,
       2.0},
      {"lands count only as lands",
       {fact("Dryad Arbor", 3, 0.0, QStringLiteral("Land Creature — Forest Dryad")),
        fact("Islander", 1, 2.0, QStringLiteral("Creature — Islander"))},
       {},
       0,
       4,
       0.0},
      {"unknown mana values are skipped",
       {fact("A", 4, std::nullopt, kSorcery), fact("B", 1, nan), fact("C", 1, inf), fact("D", 1, -0.6),
        fact("E", 1, 4.0)},
       {0, 0, 0, 0, 1, 0, 0, 0},
       1,
       0,
       4.0},
      {"halves round away from zero, seven and more share a bucket",
       {fact("A", 1, 0.5), fact("B", 1, 6.5), fact("C", 1, 15.0), fact("D", 1, 1000000.0), fact("E", 1, 2.4),
        fact("F", 1, -0.4)},
       {1, 1, 1, 0, 0, 0, 0, 3},
       6,
       0,
       (0.5 + 6.5 + 15 + 1000000 + 2.4 - 0.4) / 6},
      {"counts beyond a whole number stop at the largest",
       {fact("A", kMost, 2.0), fact("B", kMost, 2.0), fact("C", 1, 4.0),
        fact("Forest", kMost, 0.0, QStringLiteral("Basic Land")),
        fact("Island", kMost, 0.0, QStringLiteral("Land"))},
       {0, 0, kMost, 0, 1, 0, 0, 0},
       kMost,
       kMost,
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ManaCurve curve = DeckAnalyzer::manaCurve(c.facts);
    EXPECT_EQ(curve.buckets, c.buckets);
    EXPECT_EQ(curve.nonLandTotal, c.nonLand);
    EXPECT_EQ(curve.landTotal, c.lands);
    EXPECT_DOUBLE_EQ(curve.averageCMC, c.average);
  }
  // Index 5 is the row about halves, whose fullest bucket is the last one with 3 cards. A row
  // inserted before it would shift the index.
  EXPECT_EQ(DeckAnalyzer::maxOf(DeckAnalyzer::manaCurve(cases[5].facts).buckets), 3);
  EXPECT_EQ(DeckAnalyzer::maxOf({}), 0);
}

TEST(DeckAnalysis, RoleOfOneCard) {
  struct Case {
    const char* name;
    const char16_t* typeLine;
    const char16_t* oracle;
    DeckRole role;
  };
  // Where a card fits several roles, the order of the checks decides. Land beats the mana text of
  // Command Tower, ramp beats the destroy and draw texts of Far Apart and Big Score, removal beats
  // the creature type of Acidic Slime, and threat beats the draw text of Elf. Wording counts
  // literally: Prey with fight is removal, Brawl with fights is not.
  const std::vector<Case> cases = {
      {"Command Tower", u"Land", u"{T}: Add one mana of any color in your commander's color identity.",
       DeckRole::land},
      {"Urza's Saga", u"Enchantment Land — Urza's Saga", nullptr, DeckRole::land},
      {"Islandwalker", u"Creature — Scoutlander", nullptr, DeckRole::land},  // "land" inside a word
      {"SOL RING", nullptr, nullptr, DeckRole::ramp},
      {"Chrome Mox", u"Artifact", u"Imprint", DeckRole::ramp},
      {"Cultivate", u"Sorcery", u"Search your library for up to two basic land cards", DeckRole::ramp},
      {"Far Apart", u"Sorcery", u"Add one black mana. Later, destroy all creatures.", DeckRole::ramp},
      {"Spread", u"Sorcery", u"Add two. Draw. Lose mana later.", DeckRole::ramp},
      {"Big Score", u"Instant", u"Draw two cards and create two Treasure tokens.", DeckRole::ramp},
      {"Wrath", u"Sorcery", u"Destroy all creatures. Then draw a card.", DeckRole::wipe},
      {"Sweep", u"Sorcery", u"Sweep deals 2 damage to each creature.", DeckRole::wipe},
      {"Shrink", u"Sorcery", u"Each creature gets -2/-2 until end of turn.", DeckRole::wipe},
      {"Murder", u"Instant", u"Destroy target creature.", DeckRole::removal},
      {"Acidic Slime", u"Creature — Ooze", u"When it enters, destroy target artifact.", DeckRole::removal},
      {"Bounce", u"Instant", u"Return target creature to its owner's hand.", DeckRole::removal},
      {"Half Bounce", u"Instant", u"Return target creature card from your graveyard.", DeckRole::other},
      {"Bolt", u"Instant", u"Bolt deals 3 damage to any target.", DeckRole::removal},
      {"Brawl", u"Sorcery", u"Target creature you control fights target creature.", DeckRole::other},
      {"Prey", u"Sorcery", u"Target creature you control fight target creature.", DeckRole::removal},
      {"Elf", u"Creature — Elf", u"When it enters, draw a card.", DeckRole::threat},
      {"Jace", u"Legendary Planeswalker — Jace", u"+1: Draw a card.", DeckRole::threat},
      {"Divination", u"Sorcery", u"Draw two cards.", DeckRole::draw},
      {"Harmonize", u"Sorcery", u"draw three cards.", DeckRole::draw},
      {"Unknown", nullptr, nullptr, DeckRole::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer has to become nullopt here, since fromUtf16 would turn it into a present but
    // null string.
    const DeckCardFacts f{QString::fromUtf8(c.name), 1, std::nullopt,
                          c.typeLine ? std::optional(QString::fromUtf16(c.typeLine)) : std::nullopt,
                          c.oracle ? std::optional(QString::fromUtf16(c.oracle)) : std::nullopt};
    EXPECT_EQ(DeckAnalyzer::role(f), c.role);
  }
}

TEST(DeckAnalysis, RoleBreakdownKeepsDeclarationOrder) {
  const std::vector<DeckCardFacts> facts = {
      fact("Murder", 1, 3.0, QStringLiteral("Instant"), QStringLiteral("Destroy target creature.")),
      fact("Bear", 0, std::nullopt, kCreature),
      fact("Mystery", 2, std::nullopt),
      fact("Island", 30, 0.0, QStringLiteral("Basic Land — Island")),
      fact("Murder", -1, 3.0, QStringLiteral("Instant"), QStringLiteral("Destroy target creature.")),
      fact("Sol Ring", 1, 1.0, QStringLiteral("Artifact")),
  };
  const DeckRoleBreakdown b = DeckAnalyzer::roleBreakdown(facts);
  // Buckets follow the order of kDeckRoles, not of the input, and roles without cards are left
  // out. Murder at 1 and -1 adds up to 2 and is named twice, and Bear at 0 counts once, so the
  // total is 30 + 1 + 2 + 1 + 2 = 36.
  const DeckRoleBreakdown expected{
      {{DeckRole::land, 30, {QStringLiteral("Island")}},
       {DeckRole::ramp, 1, {QStringLiteral("Sol Ring")}},
       {DeckRole::removal, 2, {QStringLiteral("Murder"), QStringLiteral("Murder")}},
       {DeckRole::threat, 1, {QStringLiteral("Bear")}},
       {DeckRole::other, 2, {QStringLiteral("Mystery")}}},
      36};
  EXPECT_EQ(b, expected);
  ASSERT_NE(b.bucket(DeckRole::removal), nullptr);
  EXPECT_EQ(b.bucket(DeckRole::removal)->count, 2);
  EXPECT_EQ(b.bucket(DeckRole::wipe), nullptr);
  EXPECT_EQ(DeckAnalyzer::roleBreakdown({}), DeckRoleBreakdown{});
  // Both sums must stop at kMost: Bear and Elk overflow the threat bucket, and Mystery then adds
  // one more to a total that is already full.
  const DeckRoleBreakdown most =
      DeckAnalyzer::roleBreakdown({fact("Bear", kMost, 2.0, kCreature), fact("Elk", kMost, 2.0, kCreature),
                                   fact("Mystery", 1, std::nullopt)});
  EXPECT_EQ(most.bucket(DeckRole::threat)->count, kMost);
  EXPECT_EQ(most.total, kMost);
}

TEST(DeckAnalysis, RoleTextsRangesAndJson) {
  QStringList rows;
  for (DeckRole r : kDeckRoles) {
    const auto [low, high] = targetRange(r);
    // The two-string arg fills %1 and %2 in one pass, then the numbers take %3 and %4. Comparing
    // the whole list also fixes the order and number of roles, so a new role needs a row below.
    rows << QStringLiteral("%1 %2 %3-%4").arg(rawValue(r), title(r)).arg(low).arg(high);
    EXPECT_EQ(decodeJson<DeckRole>(toJson(r)), r);
  }
  EXPECT_EQ(rows, (QStringList{QStringLiteral("land Lands 36-38"), QStringLiteral("ramp Ramp 10-12"),
                               QStringLiteral("removal Removal 8-10"), QStringLiteral("wipe Wipes 2-4"),
                               QStringLiteral("draw Card draw 8-12"), QStringLiteral("threat Threats 20-30"),
                               QStringLiteral("other Other 0-100")}));
  EXPECT_EQ(toJson(DeckRole::wipe), nlohmann::json("wipe"));
  // The texts are valid JSON, so the exception has to come from decoding: a role must match its
  // raw value exactly, case included.
  for (const char* bad : {"\"Land\"", "\"lands\"", "\"\"", "1", "null"})
    EXPECT_THROW(decodeJson<DeckRole>(nlohmann::json::parse(bad)), DecodingError) << bad;
}

}  // namespace
}  // namespace qm
