/*
 * Derives values from a library row, hashes it and maps it to and from JSON. The derived values
 * are worked out from priceUSD, typeLine and colorIdentity on each call, so reassigning one of
 * those on a copy takes effect at once. The hash, the writer and the reader each list all
 * seventeen members by hand, and a new member has to be added to all three.
 */
#include "model/CardRow.h"

#include <array>

namespace qm {

// A row without a price adds 0 to a sum instead of making it unknown; 0.25 with four copies gives
// 1.0.
double CardRow::lineValueUSD() const { return priceUSD.value_or(0.0) * double(quantity); }

// The first word found wins: "Legendary Enchantment Creature" stops at "creature" and never
// reaches "enchantment". A type line that is present but empty gives "Other", not nothing.
std::optional<QString> CardRow::primaryType() const {
  if (!typeLine) return std::nullopt;
  // Substring tests in this order: a typed "Artifact Creature" is a creature, "Enchantment Land"
  // a land. The statistics' type buckets use the same order.
  static const std::array<std::pair<const char16_t*, const char*>, 8> kBuckets{{
      {u"creature", "Creature"},
      {u"land", "Land"},
      {u"planeswalker", "Planeswalker"},
      {u"battle", "Battle"},
      {u"instant", "Instant"},
      {u"sorcery", "Sorcery"},
      {u"enchantment", "Enchantment"},
      {u"artifact", "Artifact"},
  }};
  // The bucket words are lower case, so the line is lowered once before the searches.
  const QString lower = typeLine->toLower();
  for (const auto& [word, bucket] : kBuckets) {
    if (lower.contains(QStringView(word))) return QString::fromLatin1(bucket);
  }
  return QStringLiteral("Other");
}

namespace {

// Spaces of every kind and tabs; line breaks are kept.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

// "w, U" splits into "w" and " U", which are trimmed and raised to give W and U. Repeats collapse
// in the set, so "W,w" still counts as one colour.
QSet<QString> CardRow::colorSet() const {
  QSet<QString> out;
  if (!colorIdentity || colorIdentity->isEmpty()) return out;
  for (QStringView piece : QStringView(*colorIdentity).split(u',', Qt::SkipEmptyParts)) {
    qsizetype begin = 0, end = piece.size();
    while (begin < end && isBlank(piece[begin])) ++begin;
    while (end > begin && isBlank(piece[end - 1])) --end;
    // The piece is a view into colorIdentity; toString() makes the copy that the set keeps.
    out.insert(piece.mid(begin, end - begin).toString().toUpper());
  }
  return out;
}

std::size_t qHash(const CardRow& r, std::size_t seed) noexcept {
  // Covers the members that operator== compares. Hashing anything outside that comparison could
  // give equal rows different hashes and break lookups.
  return hashing::all(seed, r.id, r.scryfallId, r.name, r.setCode, r.collectorNumber, r.rarity, r.quantity,
                      r.foil, r.thumbnailPath, r.firstScannedAt, r.lastScannedAt, r.boxId, r.needsReview,
                      r.rawOcr, r.priceUSD, r.typeLine, r.colorIdentity);
}

nlohmann::json toJson(const CardRow& r, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("id", r.id);
  w.put("scryfallId", r.scryfallId);
  w.put("name", r.name);
  w.put("setCode", r.setCode);
  w.put("collectorNumber", r.collectorNumber);
  w.put("rarity", r.rarity);
  w.put("quantity", r.quantity);
  w.put("foil", r.foil);
  w.putIfPresent("thumbnailPath", r.thumbnailPath);
  w.put("firstScannedAt", r.firstScannedAt);
  w.put("lastScannedAt", r.lastScannedAt);
  w.put("boxId", r.boxId);
  w.put("needsReview", r.needsReview);
  w.putIfPresent("rawOcr", r.rawOcr);
  // JSON has no form for NaN or infinity; jsonBackup clears such a price before it calls this.
  w.putIfPresent("priceUSD", r.priceUSD);
  w.putIfPresent("typeLine", r.typeLine);
  w.putIfPresent("colorIdentity", r.colorIdentity);
  return w.take();
}

template <>
CardRow JsonReader::as<CardRow>() const {
  requireObject("CardRow");
  // Braced initialisation evaluates in order, so the first bad member is the one reported.
  return CardRow{
      required<std::int64_t>("id"),
      required<QUuid>("scryfallId"),
      required<QString>("name"),
      required<QString>("setCode"),
      required<QString>("collectorNumber"),
      required<QString>("rarity"),
      required<std::int64_t>("quantity"),
      required<bool>("foil"),
      optional<QString>("thumbnailPath"),
      required<Timestamp>("firstScannedAt"),
      required<Timestamp>("lastScannedAt"),
      required<std::int64_t>("boxId"),
      required<bool>("needsReview"),
      optional<QString>("rawOcr"),
      optional<double>("priceUSD"),
      optional<QString>("typeLine"),
      optional<QString>("colorIdentity"),
  };
}

}  // namespace qm
