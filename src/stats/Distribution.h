#pragma once

#include "database/CardStore.h"

#include <QString>

#include <optional>
#include <vector>

namespace qm::stats {

// The three ways the distribution card divides the library, in the order of its tabs.
enum class DistributionLens { color, rarity, type };
inline constexpr DistributionLens kLenses[] = {DistributionLens::color, DistributionLens::rarity,
                                               DistributionLens::type};
QString lensRawValue(DistributionLens lens);
QString lensLabel(DistributionLens lens);  // "Color", "Rarity", "Type"

// What the card reads of the screen's state.
struct DistributionData {
  std::vector<CardStore::Bucket> byColor;
  std::vector<CardStore::Bucket> byRarity;
  std::vector<CardStore::Bucket> byType;
  bool colorsNeedReimport = false;
  bool typesNeedReimport = false;

  const std::vector<CardStore::Bucket>& buckets(DistributionLens lens) const;
  // The catalogue lacks what the lens groups by, so its chart would say nothing.
  bool dataMissing(DistributionLens lens) const;
};

// Number texts of the card; none depends on the process locale.
QString lensCaption(const std::vector<CardStore::Bucket>& buckets);  // "12 cards · 3 buckets"
// The bar's length against the largest (first) bucket; 0 for all when the first is empty.
double barFraction(const std::vector<CardStore::Bucket>& buckets, std::size_t index);
// Share of the total, one decimal: "12.5%".
QString percentText(const std::vector<CardStore::Bucket>& buckets, std::size_t index);
// "Creature leads · 42%", halves rounded away from zero; empty without buckets.
QString spiderCaption(const std::vector<CardStore::Bucket>& buckets);
// The mana symbol shown in place of an axis label: the colour lens's single letters.
std::optional<QString> spiderSymbol(DistributionLens lens, const QString& key);
QString hintTitle(DistributionLens lens);
QString hintBody(DistributionLens lens);

}  // namespace qm::stats
