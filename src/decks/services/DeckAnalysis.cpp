/*
 * Summarises deck lines in two independent ways, as a mana curve and as a breakdown by role.
 * roleBreakdown puts each line through role(), where the first matching test wins, so a line
 * counts for one role only. Both summaries add quantities through copies() and addCopies(). The
 * numeric value of a DeckRole is the index into the info table and the breakdown's slots, so a new
 * role needs its row, its kDeckRoles entry and larger arrays.
 */
#include "decks/services/DeckAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {

struct RoleInfo {
  const char16_t* raw;
  const char16_t* title;
  int low;
  int high;
};

// The rows follow DeckRole's declaration order: DeckRole::wipe has the value 3 and reads the
// fourth row. Reordering one without the other would silently swap texts and ranges.
const RoleInfo& info(DeckRole role) {
  static const std::array<RoleInfo, 7> table{{
      {u"land", u"Lands", 36, 38},
      {u"ramp", u"Ramp", 10, 12},
      {u"removal", u"Removal", 8, 10},
      {u"wipe", u"Wipes", 2, 4},
      {u"draw", u"Card draw", 8, 12},
      {u"threat", u"Threats", 20, 30},
      {u"other", u"Other", 0, 100},
  }};
  return table[static_cast<std::size_t>(role)];
}

// A quantity of 0 or -3 becomes 1, so addCopies gets only positive numbers and totals never
// shrink.
std::int64_t copies(const DeckCardFacts& f) { return std::max<std::int64_t>(f.quantity, 1); }

// A pasted list may claim any count a whole number holds: totals stop at the largest one
// instead of overflowing.
void addCopies(std::int64_t& total, std::int64_t n) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Compares with the room left because the sum itself could overflow. With total one below the
  // maximum and n = 5, the room is 1 and the total becomes the maximum.
  total = n > kMax - total ? kMax : total + n;
}

// A substring test, so "Artifact Land" counts too; a card without a type line does not.
bool isLand(const DeckCardFacts& f) {
  return f.typeLine && f.typeLine->contains(QStringLiteral("land"), Qt::CaseInsensitive);
}

// Compares letter case exactly, so the caller has to pass lower-cased text, as role() does.
bool containsAny(const QString& text, std::initializer_list<const char16_t*> phrases) {
  for (const char16_t* p : phrases)
    if (text.contains(QStringView(p))) return true;
  return false;
}

}  // namespace

QString rawValue(DeckRole role) { return QString::fromUtf16(info(role).raw); }

std::optional<DeckRole> deckRole(const QString& raw) {
  for (DeckRole r : kDeckRoles)
    if (raw == QStringView(info(r).raw)) return r;
  return std::nullopt;
}

QString title(DeckRole role) { return QString::fromUtf16(info(role).title); }

std::pair<int, int> targetRange(DeckRole role) { return {info(role).low, info(role).high}; }

nlohmann::json toJson(DeckRole role, const DateCoding&) { return rawValue(role).toStdString(); }

template <>
DeckRole JsonReader::as<DeckRole>() const {
  // Unknown text is an error here and does not fall back to DeckRole::other.
  const QString raw = as<QString>();
  const auto role = deckRole(raw);
  if (!role)
    failDataCorrupted(QStringLiteral("Cannot initialize DeckRole from invalid String value %1").arg(raw));
  return *role;
}

// Null for a role without copies, as roleBreakdown leaves those out. The pointer leads into
// `buckets` and is valid only until that vector changes.
const DeckRoleBreakdown::Bucket* DeckRoleBreakdown::bucket(DeckRole role) const {
  for (const Bucket& b : buckets)
    if (b.role == role) return &b;
  return nullptr;
}

namespace DeckAnalyzer {

ManaCurve manaCurve(const std::vector<DeckCardFacts>& facts) {
  ManaCurve curve;
  double sum = 0;
  double counted = 0;  // the copies behind the average, never cut off
  for (const DeckCardFacts& f : facts) {
    const std::int64_t n = copies(f);
    // Tested before the mana value, so a land is counted even when its value is unknown.
    if (isLand(f)) {
      addCopies(curve.landTotal, n);
      continue;
    }
    if (!f.cmc || !std::isfinite(*f.cmc)) continue;
    const double rounded = std::round(*f.cmc);  // halves away from zero
    // -0.4 rounds to zero and stays in bucket 0, while -0.5 rounds to -1 and is skipped.
    if (rounded < 0) continue;
    // Capped before the cast, since a huge double does not fit an index; 12 lands in bucket 7.
    addCopies(curve.buckets[static_cast<std::size_t>(std::min(rounded, 7.0))], n);
    addCopies(curve.nonLandTotal, n);
    // The average uses the unrounded value: two copies at 2.5 and one at 4 give 9 / 3 = 3, though
    // the first two sit in bucket 3.
    sum += *f.cmc * static_cast<double>(n);
    counted += static_cast<double>(n);
  }
  curve.averageCMC = counted > 0 ? sum / counted : 0;
  return curve;
}

bool isRamp(const QString& o, const QString& name) {
  if (o.contains(u"add {") || o.contains(u"add one mana")) return true;
  if (o.contains(u"add ") && o.contains(u" mana")) return true;
  if (o.contains(u"search your library for") && o.contains(u"land")) return true;
  if (o.contains(u"create") && o.contains(u"treasure token")) return true;
  // Lets the listed mana rocks count as ramp even when their rules text is unknown.
  return manaRockNames.contains(name.toLower());
}

bool isWipe(const QString& o) {
  return containsAny(o, {u"destroy all", u"exile all", u"each creature gets -", u"damage to each creature",
                         u"damage to each player and each creature"});
}

bool isRemoval(const QString& o) {
  if (containsAny(o, {u"destroy target", u"exile target", u"counter target"})) return true;
  if (o.contains(u"return target") && o.contains(u"to its owner's hand")) return true;
  return containsAny(o, {u"damage to any target", u"damage to target creature", u"fight target creature"});
}

bool isCardDraw(const QString& o) {
  return containsAny(o, {u"draw a card", u"draw two cards", u"draw three cards", u"draw four cards",
                         u"draw five cards", u"draw cards equal to"});
}

// The order of the tests decides. A creature that says "add {g}" is ramp and not a threat, one
// that says "draw a card" is a threat because draw is tested later, and a text with both "destroy
// all" and "destroy target" is a wipe.
DeckRole role(const DeckCardFacts& card) {
  if (isLand(card)) return DeckRole::land;
  const QString type = card.typeLine.value_or(QString()).toLower();
  const QString oracle = card.oracleText.value_or(QString()).toLower();
  if (isRamp(oracle, card.name)) return DeckRole::ramp;
  if (isWipe(oracle)) return DeckRole::wipe;
  if (isRemoval(oracle)) return DeckRole::removal;
  if (type.contains(u"creature") || type.contains(u"planeswalker")) return DeckRole::threat;
  if (isCardDraw(oracle)) return DeckRole::draw;
  return DeckRole::other;
}

DeckRoleBreakdown roleBreakdown(const std::vector<DeckCardFacts>& facts) {
  std::array<DeckRoleBreakdown::Bucket, 7> all;
  // Each slot needs its own role set, as a Bucket starts out as DeckRole::other.
  for (DeckRole r : kDeckRoles) all[static_cast<std::size_t>(r)].role = r;
  for (const DeckCardFacts& f : facts) {
    auto& b = all[static_cast<std::size_t>(role(f))];
    addCopies(b.count, copies(f));
    b.cardNames.append(f.name);
  }
  DeckRoleBreakdown out;
  for (auto& b : all) {
    if (b.count < 1) continue;
    addCopies(out.total, b.count);
    out.buckets.push_back(std::move(b));
  }
  return out;
}

std::int64_t maxOf(std::span<const std::int64_t> values) {
  // The empty case is split off because max_element would return the end, which must not be
  // dereferenced.
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace DeckAnalyzer

}  // namespace qm
