/*
 * Turns bucket counts into the labels, captions, percentages and bar lengths of a distribution
 * display. DistributionData picks the bucket list for a lens and tells whether its data is
 * missing; the free functions then work on whichever list they are given. Several of them treat
 * the first bucket as the leader, and nothing here sorts, so the lists must arrive with the
 * largest bucket first.
 */
#include "stats/Distribution.h"

#include "stats/StatsNames.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qm::stats {

QString lensRawValue(DistributionLens lens) {
  switch (lens) {
    case DistributionLens::color:
      return QStringLiteral("color");
    case DistributionLens::rarity:
      return QStringLiteral("rarity");
    case DistributionLens::type:
      return QStringLiteral("type");
  }
  // Reached only by a value outside the enumerators, which gives a null string.
  return {};
}

QString lensLabel(DistributionLens lens) {
  switch (lens) {
    case DistributionLens::color:
      return QStringLiteral("Color");
    case DistributionLens::rarity:
      return QStringLiteral("Rarity");
    case DistributionLens::type:
      return QStringLiteral("Type");
  }
  return {};
}

const std::vector<CardStore::Bucket>& DistributionData::buckets(DistributionLens lens) const {
  switch (lens) {
    case DistributionLens::rarity:
      return byRarity;
    case DistributionLens::type:
      return byType;
    case DistributionLens::color:
      break;
  }
  return byColor;
}

// Data counts as missing when the lens's reimport flag is set and no bucket has a key other than
// the fallback one. A single real bucket, such as "W" beside "C", is enough to make it false. An
// empty list passes the all_of test, so there the flag alone decides.
bool DistributionData::dataMissing(DistributionLens lens) const {
  auto all = [](const std::vector<CardStore::Bucket>& list, const QString& key) {
    return std::all_of(list.begin(), list.end(), [&](const CardStore::Bucket& b) { return b.key == key; });
  };
  switch (lens) {
    case DistributionLens::color:
      return colorsNeedReimport && all(byColor, QStringLiteral("C"));
    case DistributionLens::type:
      return typesNeedReimport && all(byType, QStringLiteral("Other"));
    case DistributionLens::rarity:
      return false;
  }
  return false;
}

namespace {
std::int64_t total(const std::vector<CardStore::Bucket>& buckets) {
  std::int64_t sum = 0;
  for (const auto& b : buckets) sum += b.count;
  return sum;
}
// The divisor is at least 1, so buckets that are all zero give 0 instead of a division by zero.
// With counts 3 and 1, index 1 gives 0.25, which percentText() shows as "25.0%". An index past the
// end throws from at().
double share(const std::vector<CardStore::Bucket>& buckets, std::size_t index) {
  return double(buckets.at(index).count) / double(std::max<std::int64_t>(total(buckets), 1));
}
}  // namespace

QString lensCaption(const std::vector<CardStore::Bucket>& buckets) {
  return QString::number(total(buckets)) + QStringLiteral(" cards · ") + QString::number(buckets.size()) +
         QStringLiteral(" buckets");
}

// Scales against the first bucket and not the total: counts 40 and 10 give 1 and 0.25. The list
// must not be empty, because front() is read before any check. A later bucket larger than the
// first would give more than 1.
double barFraction(const std::vector<CardStore::Bucket>& buckets, std::size_t index) {
  const std::int64_t first = buckets.front().count;
  if (first == 0) return 0;
  return double(buckets.at(index).count) / double(first);
}

QString percentText(const std::vector<CardStore::Bucket>& buckets, std::size_t index) {
  // QString::number always writes the C locale's decimal point.
  return QString::number(share(buckets, index) * 100.0, 'f', 1) + QLatin1Char('%');
}

// Counts 5 and 3 give a share of 62.5 percent, shown as 63 without a decimal.
QString spiderCaption(const std::vector<CardStore::Bucket>& buckets) {
  if (buckets.empty()) return {};
  // std::round takes halves away from zero.
  const auto percent = static_cast<long long>(std::round(share(buckets, 0) * 100.0));
  return bucketName(buckets.front().key) + QStringLiteral(" leads · ") + QString::number(percent) +
         QLatin1Char('%');
}

// The lens is checked as well as the key, so a key of the same letter under another lens gets no
// symbol. The match is case-sensitive.
std::optional<QString> spiderSymbol(DistributionLens lens, const QString& key) {
  static const QStringList letters = {"W", "U", "B", "R", "G", "C"};
  if (lens == DistributionLens::color && letters.contains(key)) return key;
  return std::nullopt;
}

QString hintTitle(DistributionLens lens) { return lensLabel(lens) + QStringLiteral(" data missing"); }

QString hintBody(DistributionLens lens) {
  return QStringLiteral("Re-run Settings → Scryfall → Download & import now to populate ") +
         lensLabel(lens).toLower() + QStringLiteral(" data.");
}

}  // namespace qm::stats
