#pragma once

#include "model/JsonCoding.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm {

// What the analysis knows of one deck line: the line's name and quantity, and the card
// data when it is known.
struct DeckCardFacts {
  QString name;
  std::int64_t quantity = 0;  // below 1 counts as one copy everywhere
  std::optional<double> cmc;
  std::optional<QString> typeLine;
  std::optional<QString> oracleText;

  bool operator==(const DeckCardFacts&) const = default;
};

// Copies per rounded mana value: buckets 0 to 6, and 7 for seven or more.
struct ManaCurve {
  std::array<std::int64_t, 8> buckets{};
  std::int64_t nonLandTotal = 0;  // copies counted in the buckets
  std::int64_t landTotal = 0;
  double averageCMC = 0;  // over non-land copies with a mana value; 0 without any

  bool operator==(const ManaCurve&) const = default;
};

// What a card does in a deck; declaration order is the order of the breakdown's buckets.
// JSON holds a role as its raw text.
enum class DeckRole { land, ramp, removal, wipe, draw, threat, other };

inline constexpr std::array<DeckRole, 7> kDeckRoles{DeckRole::land, DeckRole::ramp, DeckRole::removal,
                                                    DeckRole::wipe, DeckRole::draw, DeckRole::threat,
                                                    DeckRole::other};

// "land", "ramp", … as JSON and storage write them.
QString rawValue(DeckRole role);
std::optional<DeckRole> deckRole(const QString& rawValue);
// "Lands", "Ramp", "Removal", "Wipes", "Card draw", "Threats", "Other".
QString title(DeckRole role);
// The recommended copies of a role in a Commander deck, both ends included.
std::pair<int, int> targetRange(DeckRole role);

nlohmann::json toJson(DeckRole role, const DateCoding& dates = DateCoding::iso8601());
template <>
DeckRole JsonReader::as<DeckRole>() const;

// Copies per role, roles without copies left out, in declaration order.
struct DeckRoleBreakdown {
  struct Bucket {
    DeckRole role = DeckRole::other;
    std::int64_t count = 0;
    QStringList cardNames;  // one entry per fact, in fact order

    bool operator==(const Bucket&) const = default;
  };

  std::vector<Bucket> buckets;
  std::int64_t total = 0;

  const Bucket* bucket(DeckRole role) const;
  bool operator==(const DeckRoleBreakdown&) const = default;
};

// Mana curve and role guesses over a deck's lines. Roles come from type line, rules text
// and, for a few mana rocks, the name. Pure; callable from any thread.
namespace DeckAnalyzer {

inline const QStringList manaRockNames{QStringLiteral("sol ring"),      QStringLiteral("arcane signet"),
                                       QStringLiteral("fellwar stone"), QStringLiteral("mana crypt"),
                                       QStringLiteral("mana vault"),    QStringLiteral("chrome mox")};

// A mana value that is not finite or rounds below 0 counts as unknown.
ManaCurve manaCurve(const std::vector<DeckCardFacts>& facts);
DeckRoleBreakdown roleBreakdown(const std::vector<DeckCardFacts>& facts);
DeckRole role(const DeckCardFacts& card);

// Phrase tests over lower-cased rules text.
bool isRamp(const QString& oracleLower, const QString& name);
bool isWipe(const QString& oracleLower);
bool isRemoval(const QString& oracleLower);
bool isCardDraw(const QString& oracleLower);

// The largest value, 0 for none.
std::int64_t maxOf(std::span<const std::int64_t> values);

}  // namespace DeckAnalyzer

}  // namespace qm
