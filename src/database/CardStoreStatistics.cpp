// The statistics side of the card store: summaries and distributions, all grouped and
// summed in the database.
#include "database/CardStore.h"
#include "database/LibraryRowSelect.h"

#include <QLoggingCategory>

#include <string>

// This only declares the category; a matching Q_LOGGING_CATEGORY must define it in exactly one
// source file, or the program does not link.
Q_DECLARE_LOGGING_CATEGORY(lcCardStore)

namespace qm {

namespace {

// A row's unit price text: the foil price for a foil row (never the regular one instead).
constexpr std::string_view kPriceText =
    "(CASE WHEN c.foil_flag THEN sc.price_usd_foil ELSE sc.price_usd END)";

// The unit price as an exact decimal, 0 when there is none. Only a plain decimal number of
// sane length is cast, so one malformed or absurd catalogue price cannot make a whole
// statistics statement fail. (A counted repetition in the pattern would bound the length
// too, but costs the server about twice as much per row.)
const std::string& unitPrice() {
  // SQL has no local variable here, so the price expression is spliced in three times and built
  // once per process. The cast sits in the THEN branch, so it runs only on text that passed both
  // tests. For example '12.50' becomes 12.50, while '1e5' fails the pattern and counts as 0. A
  // NULL price makes the condition NULL, takes no branch and also ends as 0.
  static const std::string price(kPriceText);
  static const std::string text = "COALESCE(CASE WHEN length(" + price + ") <= 40 AND " + price +
                                  " ~ '^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$' THEN " + price +
                                  "::NUMERIC END, 0)";
  return text;
}

// The LEFT JOIN keeps cards without a catalogue row: their sc columns are NULL, so they still
// count but are worth 0. The price and key expressions name the aliases c and sc, so a statement
// that uses them must define both.
constexpr std::string_view kFromCardsAndCatalogue =
    "FROM cards c\n"
    "LEFT JOIN scryfall_cards sc ON sc.scryfall_id = c.scryfall_id\n";

// The count and value columns every bucket statement selects after its key.
const std::string& countAndValue() {
  // These must be the last columns of a select list, since no comma follows them. The value is
  // summed as NUMERIC and leaves the server as text, so 3 copies at 0.10 add exactly 0.30 and
  // rounding to a double happens once, in valueOf.
  static const std::string text =
      "  COALESCE(SUM(c.quantity), 0)::BIGINT AS count,\n"
      "  COALESCE(SUM(c.quantity * " +
      unitPrice() + "), 0)::TEXT AS value\n";
  return text;
}

// Rows with a NULL rarity and rows with an empty one share the bucket with the empty key.
constexpr std::string_view kRarityKey = "COALESCE(c.rarity, '')";

// The order of the branches matters: the comma test has to come before the fallback, or "W,U"
// would become a bucket of its own instead of 'M'. A single value such as "g" is folded to 'G',
// and both NULL and empty give 'C'.
constexpr std::string_view kColorKey =
    "    CASE\n"
    "      WHEN sc.color_identity IS NULL OR sc.color_identity = '' THEN 'C'\n"
    "      WHEN position(',' in sc.color_identity) > 0 THEN 'M'\n"
    "      ELSE upper(sc.color_identity)\n"
    "    END";

// The first match wins, so the order decides where mixed types go: "Artifact Creature" counts as
// Creature and "Artifact Land" as Land. Moving Artifact up would change both. ILIKE ignores case.
constexpr std::string_view kTypeKey =
    "    CASE\n"
    "      WHEN sc.type_line IS NULL THEN 'Other'\n"
    "      WHEN sc.type_line ILIKE '%Creature%' THEN 'Creature'\n"
    "      WHEN sc.type_line ILIKE '%Land%' THEN 'Land'\n"
    "      WHEN sc.type_line ILIKE '%Planeswalker%' THEN 'Planeswalker'\n"
    "      WHEN sc.type_line ILIKE '%Battle%' THEN 'Battle'\n"
    "      WHEN sc.type_line ILIKE '%Instant%' THEN 'Instant'\n"
    "      WHEN sc.type_line ILIKE '%Sorcery%' THEN 'Sorcery'\n"
    "      WHEN sc.type_line ILIKE '%Enchantment%' THEN 'Enchantment'\n"
    "      WHEN sc.type_line ILIKE '%Artifact%' THEN 'Artifact'\n"
    "      ELSE 'Other'\n"
    "    END";

std::string_view keyExpression(CardStore::BucketKey key) {
  switch (key) {
    case CardStore::BucketKey::Rarity:
      return kRarityKey;
    case CardStore::BucketKey::Color:
      return kColorKey;
    case CardStore::BucketKey::Type:
      return kTypeKey;
  }
  // Reached only by a value outside the enumerators. With no default branch above, a compiler can
  // warn when a new key is added without its expression.
  throw std::invalid_argument("unknown bucket key");
}

// Decimal text of the database to a double; a text that does not read as a number is 0.
double valueOf(const std::string& text) { return libraryrow::parseNumber(text).value_or(0.0); }

// The number goes in as plain digits, so nothing needs quoting. The leading newline separates it
// from statements that end without one. PostgreSQL rejects a negative limit.
std::string limitClause(std::int64_t limit) { return "\nLIMIT " + std::to_string(limit); }

}  // namespace

// Decoding goes by position, so the statement must select exactly key, count and value in that
// order. The buckets get no display name; bySet selects a fourth column and therefore decodes its
// own rows.
std::vector<CardStore::Bucket> CardStore::fetchBuckets(const std::string& sql, std::source_location where) {
  const auto rows =
      database_->client()->query(lcCardStore, sql, {}, where).decode<QString, std::int64_t, std::string>();
  std::vector<Bucket> out;
  out.reserve(rows.size());
  for (const auto& [key, count, value] : rows)
    out.push_back(Bucket{key, std::nullopt, count, valueOf(value)});
  return out;
}

// Both GROUP BY and ORDER BY refer to the output columns k and count. Buckets with equal counts
// come in no fixed order.
std::vector<CardStore::Bucket> CardStore::buckets(BucketKey key, std::optional<std::int64_t> limit) {
  std::string sql = "SELECT\n  " + std::string(keyExpression(key)) + " AS k,\n" + countAndValue() +
                    std::string(kFromCardsAndCatalogue) +
                    "GROUP BY k\n"
                    "ORDER BY count DESC";
  if (limit) sql += limitClause(*limit);
  return fetchBuckets(sql, std::source_location::current());
}

std::vector<CardStore::Bucket> CardStore::byColor() { return buckets(BucketKey::Color); }

// kTypeKey can yield nine different keys at most, so no limit is passed.
std::vector<CardStore::Bucket> CardStore::byType() { return buckets(BucketKey::Type); }

std::vector<CardStore::Bucket> CardStore::byLocation() {
  // The search starts from cards with an inner join to boxes: a location without cards does not
  // appear, and a card without a location is left out. Grouping is by name, so boxes of the same
  // name would share one bucket.
  static const std::string sql =
      "SELECT\n"
      "  b.name AS k,\n" +
      countAndValue() +
      "FROM cards c\n"
      "JOIN boxes b ON b.id = c.box_id\n"
      "LEFT JOIN scryfall_cards sc ON sc.scryfall_id = c.scryfall_id\n"
      "GROUP BY b.name\n"
      "ORDER BY count DESC";
  return fetchBuckets(sql, std::source_location::current());
}

std::vector<CardStore::Bucket> CardStore::bySet(std::int64_t limit) {
  // Upper-casing merges "abc" and "ABC" into one set. MAX picks a single name for the group and
  // skips NULLs, so one matched catalogue row is enough to supply it.
  const std::string sql =
      "SELECT\n"
      "  upper(c.set_code) AS k,\n"
      "  COALESCE(MAX(sc.set_name), '') AS display_name,\n" +
      countAndValue() + std::string(kFromCardsAndCatalogue) +
      "GROUP BY k\n"
      "ORDER BY count DESC" +
      limitClause(limit);
  const auto rows =
      database_->client()->query(lcCardStore, sql).decode<QString, QString, std::int64_t, std::string>();
  std::vector<Bucket> out;
  out.reserve(rows.size());
  for (const auto& [key, displayName, count, value] : rows) {
    // An empty text means that the catalogue gave no set name, and it is passed on as an absent
    // one.
    out.push_back(Bucket{key, displayName.isEmpty() ? std::nullopt : std::optional<QString>(displayName),
                         count, valueOf(value)});
  }
  return out;
}

CardStore::LibrarySummary CardStore::librarySummary() {
  LibrarySummary summary;
  const auto rows = database_->client()
                        ->query(lcCardStore,
                                "SELECT\n"
                                "  COALESCE(SUM(quantity), 0)::BIGINT,\n"
                                "  COUNT(*)::BIGINT,\n"
                                "  COUNT(DISTINCT lower(name))::BIGINT\n"
                                "FROM cards")
                        .decode<std::int64_t, std::int64_t, std::int64_t>();
  // An aggregate without GROUP BY returns one row even for an empty table, so this runs once. A
  // single row with quantity 4 gives 4 cards, 1 row and 1 name.
  for (const auto& [cards, rowCount, names] : rows) {
    summary.totalCards = cards;
    summary.totalRows = rowCount;
    summary.distinctNames = names;
  }
  summary.totalValueUSD = totalValueUSD();
  return summary;
}

double CardStore::totalValueUSD() {
  const auto value = database_->client()
                         ->query(lcCardStore, "SELECT COALESCE(SUM(c.quantity * " + unitPrice() +
                                                  "), 0)::TEXT\n" + std::string(kFromCardsAndCatalogue))
                         .scalar<std::optional<std::string>>();
  // The outer optional is empty when there is no row, the inner one when the column is NULL; both
  // count as 0.
  return value && *value ? valueOf(**value) : 0.0;
}

std::vector<CardRow> CardStore::topValuable(std::int64_t limit) {
  // Rows rank by the worth of the whole row, so 4 copies at 5.00 come before 1 copy at 15.00.
  // kSelectHead has to define the aliases c and sc that the price expression uses.
  const std::string sql = std::string(libraryrow::kSelectHead) + "ORDER BY (c.quantity * " + unitPrice() +
                          ") DESC" + limitClause(limit);
  return queryRows(sql, {}, std::source_location::current());
}

bool CardStore::typesNeedReimport() {
  // LIMIT 1 lets the server stop at the first hit. An empty catalogue has no such row and gives
  // false.
  return !database_->client()
              ->query(lcCardStore, "SELECT 1 FROM scryfall_cards WHERE type_line IS NULL LIMIT 1")
              .empty();
}

bool CardStore::colorsNeedReimport() {
  // Only NULL counts as not filled in; an empty color_identity is a known value, which kColorKey
  // maps to 'C'.
  return !database_->client()
              ->query(lcCardStore, "SELECT 1 FROM scryfall_cards WHERE color_identity IS NULL LIMIT 1")
              .empty();
}

}  // namespace qm
