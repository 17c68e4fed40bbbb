/*
 * These tests check the display texts and colours of bucket keys, the share figures computed from
 * bucket counts, and the rule that decides when a chart asks for a re-import. Each test walks a
 * table of cases and calls the functions directly, so no window, database or shared state is
 * involved. Expected strings are exact, down to dashes and separators.
 */
#include "stats/Distribution.h"
#include "stats/StatsNames.h"

#include <gtest/gtest.h>

namespace qm::stats {
namespace {

using design::EditorialColor;

TEST(StatsNames, NamesLabelsAndColoursOfKeys) {
  struct Case {
    QString key;
    QString name;
    QString label;
    StatsColor color;
  };
  // Matching is case-sensitive for colour keys but not for rarities: "W" becomes White, while "w"
  // is an unknown key that is merely capitalised and drawn in the tertiary ink.
  const Case cases[] = {
      {"W", "White", "W", StatsColor::rgb(0.95, 0.92, 0.78)},
      {"U", "Blue", "U", StatsColor::rgb(0.30, 0.55, 0.85)},
      {"C", "Colorless", "C", StatsColor::rgb(0.60, 0.58, 0.55)},
      {"M", "Multicolor", "Multi", StatsColor::rgb(0.92, 0.70, 0.18)},
      {"", "—", "—", StatsColor::palette(EditorialColor::InkTertiary)},
      {"unknown", "Unknown", "Unknown", StatsColor::palette(EditorialColor::InkTertiary)},
      {"Rare", "Rare", "Rare", StatsColor::palette(EditorialColor::Accent)},
      {"mythic", "Mythic", "Mythic", StatsColor::rgb(1.0, 0.55, 0.20)},
      {"bonus", "Bonus", "Bonus", StatsColor::rgb(0.78, 0.45, 0.95)},
      {"w", "W", "W", StatsColor::palette(EditorialColor::InkTertiary)},
      {"Creature", "Creature", "Creature", StatsColor::rgb(0.30, 0.62, 0.40)},
      {"Other", "Other", "Other", StatsColor::palette(EditorialColor::InkTertiary)},
      {"special guest", "Special Guest", "Special Guest", StatsColor::palette(EditorialColor::InkTertiary)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    EXPECT_EQ(bucketName(c.key), c.name);
    EXPECT_EQ(axisLabel(c.key), c.label);
    EXPECT_EQ(bucketColor(c.key), c.color);
  }
  // A palette colour is resolved at paint time, against each appearance.
  const auto accent = StatsColor::palette(EditorialColor::Accent);
  EXPECT_FALSE(accent.fixed);
  EXPECT_EQ(typePalette("Battle"), StatsColor::rgb(0.60, 0.30, 0.50));
  EXPECT_FALSE(colorName("w"));
}

// Makes a bucket with no display name and a value of zero, since the texts and fractions below
// depend on counts alone.
CardStore::Bucket b(const QString& key, std::int64_t count) { return {key, std::nullopt, count, 0}; }

TEST(Distribution, ShareTextsAndBarFractions) {
  struct Case {
    std::vector<CardStore::Bucket> buckets;
    QString caption;
    QStringList percents;
    std::vector<double> fractions;
    QString lensCaption;
  };
  // Percentages are shares of the total, while bar fractions are relative to the largest bucket.
  // With counts 5 and 3 the second row is 3/8 = 37.5% but its bar is 3/5 = 0.6. An all-zero list
  // must give 0 rather than divide by zero.
  const Case cases[] = {
      {{}, "", {}, {}, "0 cards · 0 buckets"},
      {{b("Creature", 7)}, "Creature leads · 100%", {"100.0%"}, {1.0}, "7 cards · 1 buckets"},
      {{b("rare", 0), b("common", 0)},
       "Rare leads · 0%",
       {"0.0%", "0.0%"},
       {0.0, 0.0},
       "0 cards · 2 buckets"},
      // 62.5% rounds half away from zero in the caption.
      {{b("R", 5), b("G", 3)}, "Red leads · 63%", {"62.5%", "37.5%"}, {1.0, 0.6}, "8 cards · 2 buckets"},
      {{b("M", 1), b("W", 1), b("U", 1)},
       "Multicolor leads · 33%",
       {"33.3%", "33.3%", "33.3%"},
       {1, 1, 1},
       "3 cards · 3 buckets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    EXPECT_EQ(spiderCaption(c.buckets), c.caption);
    EXPECT_EQ(lensCaption(c.buckets), c.lensCaption);
    for (std::size_t i = 0; i < c.buckets.size(); ++i) {
      EXPECT_EQ(percentText(c.buckets, i), c.percents[int(i)]);
      EXPECT_DOUBLE_EQ(barFraction(c.buckets, i), c.fractions[i]);
    }
  }
}

TEST(Distribution, MissingDataHintPerLens) {
  struct Case {
    DistributionData data;
    bool color, rarity, type;
  };
  // The hint needs both a re-import flag and buckets that hold nothing beyond the fallback key,
  // "C" for colours or "Other" for types. One real bucket such as "R" switches it off even with
  // the flag set, and rarity has no hint in these cases.
  const Case cases[] = {
      {{{}, {}, {}, false, false}, false, false, false},
      {{{}, {}, {}, true, true}, true, false, true},
      {{{b("C", 3)}, {b("rare", 3)}, {b("Other", 3)}, true, true}, true, false, true},
      {{{b("C", 3), b("R", 1)}, {}, {b("Other", 3), b("Land", 1)}, true, true}, false, false, false},
      {{{b("C", 3)}, {}, {b("Other", 3)}, false, false}, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.data.dataMissing(DistributionLens::color), c.color);
    EXPECT_EQ(c.data.dataMissing(DistributionLens::rarity), c.rarity);
    EXPECT_EQ(c.data.dataMissing(DistributionLens::type), c.type);
  }
  EXPECT_EQ(hintTitle(DistributionLens::color), "Color data missing");
  EXPECT_EQ(hintBody(DistributionLens::type),
            "Re-run Settings → Scryfall → Download & import now to populate type data.");
}

}  // namespace
}  // namespace qm::stats
