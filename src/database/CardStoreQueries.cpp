// The reading side of the card store: library rows and small lookups.
#include "database/CardStore.h"
#include "database/LibraryRowSelect.h"

#include <QLoggingCategory>

#include <string>

// The category is defined in CardStore.cpp; a second definition here would clash at link time.
Q_DECLARE_LOGGING_CATEGORY(lcCardStore)

namespace qm {

namespace {

// No separator is added between the two parts. The clauses passed in name the cards table by the
// alias c, so they depend on the shared head keeping it.
std::string withHead(std::string_view rest) {
  std::string sql(libraryrow::kSelectHead);
  sql += rest;
  return sql;
}

}  // namespace

// `where` comes from the public method, because source_location::current() evaluated here would
// name this helper for every query.
std::vector<CardRow> CardStore::queryRows(const std::string& sql, const std::vector<pg::Param>& params,
                                          std::source_location where) {
  return libraryrow::decode(database_->client()->query(lcCardStore, sql, params, where));
}

// For "Bolt" the three values are "%bolt%", "bolt" and "bolt%". A card named "Bolt" then ranks 0,
// "Bolt Bend" 1 and "Lightning Bolt" 2, with ties ordered by name and location. The static text is
// built once, on the first call that gets past the blank check.
std::vector<CardRow> CardStore::search(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  const QString q = trimmed.toLower();
  static const std::string sql = withHead(
      "WHERE lower(c.name) LIKE $1\n"
      "ORDER BY\n"
      "  CASE\n"
      "    WHEN lower(c.name) = $2 THEN 0\n"
      "    WHEN lower(c.name) LIKE $3 THEN 1\n"
      "    ELSE 2\n"
      "  END,\n"
      "  c.name, c.box_id, c.set_code, c.collector_number");
  return queryRows(
      sql, {pg::bind(QLatin1Char('%') + q + QLatin1Char('%')), pg::bind(q), pg::bind(q + QLatin1Char('%'))},
      std::source_location::current());
}

std::vector<CardRow> CardStore::allRows() {
  static const std::string sql = withHead("ORDER BY c.id");
  return queryRows(sql, {}, std::source_location::current());
}

// A row scanned exactly at `since` is left out, so a caller can pass the last time it has seen
// without getting that row again. The id gives rows with equal times a fixed order.
std::vector<CardRow> CardStore::rowsChanged(pg::Timestamp since) {
  static const std::string sql = withHead(
      "WHERE c.last_scanned_at > $1\n"
      "ORDER BY c.last_scanned_at ASC, c.id");
  return queryRows(sql, {pg::bind(since)}, std::source_location::current());
}

std::vector<CardRow> CardStore::rowsInBox(std::int64_t boxId) {
  static const std::string sql = withHead(
      "WHERE c.box_id = $1\n"
      "ORDER BY c.set_code, c.collector_number");
  return queryRows(sql, {pg::bind(boxId)}, std::source_location::current());
}

std::vector<CardRow> CardStore::recentRows(std::int64_t limit) {
  static const std::string sql = withHead(
      "ORDER BY c.last_scanned_at DESC\n"
      "LIMIT $1");
  return queryRows(sql, {pg::bind(limit)}, std::source_location::current());
}

// Rows enter through the flag makeCommitRow sets on unknown cards, or through an edit or pull that
// sets it, and leave when updateRow clears it.
std::vector<CardRow> CardStore::reviewQueue(std::int64_t limit) {
  static const std::string sql = withHead(
      "WHERE c.needs_review = TRUE\n"
      "ORDER BY c.last_scanned_at DESC\n"
      "LIMIT $1");
  return queryRows(sql, {pg::bind(limit)}, std::source_location::current());
}

// Only the argument is lower-cased, so a match needs the catalogue to hold its set codes in lower
// case.
std::optional<CardStore::ScryfallEntry> CardStore::lookupPrinting(const QString& setCode,
                                                                  const QString& collectorNumber) {
  const auto rows = database_->client()
                        ->query(lcCardStore,
                                "SELECT scryfall_id, name, set_code, collector_number, rarity, image_uri\n"
                                "FROM scryfall_cards\n"
                                "WHERE set_code = $1 AND collector_number = $2\n"
                                "LIMIT 1",
                                {pg::bind(setCode.toLower()), pg::bind(collectorNumber)})
                        .decode<QUuid, QString, QString, QString, QString, std::optional<QString>>();
  if (rows.empty()) return std::nullopt;
  const auto& [id, name, code, number, rarity, imageUri] = rows.front();
  return ScryfallEntry{id, name, code, number, rarity, imageUri};
}

// The names are lower-cased by the database, so a caller must lower-case a name before looking it
// up in the set.
QSet<QString> CardStore::ownedNames() {
  QSet<QString> names;
  for (const auto& [name] :
       database_->client()
           ->query(lcCardStore, "SELECT DISTINCT lower(name) FROM cards WHERE quantity > 0")
           .decode<QString>())
    names.insert(name);
  return names;
}

// Unlike ownedNames this does not test the quantity. Both sides go through the database's lower(),
// so they fold alike, and the set reduces several rows of one printing to a single id.
QSet<QUuid> CardStore::ownedScryfallIds(const QString& name) {
  QSet<QUuid> ids;
  for (const auto& [id] :
       database_->client()
           ->query(lcCardStore, "SELECT scryfall_id FROM cards WHERE lower(name) = lower($1)",
                   {pg::bind(name)})
           .decode<QUuid>())
    ids.insert(id);
  return ids;
}

}  // namespace qm
