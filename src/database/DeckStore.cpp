/*
 * Stores decks and their card lines in PostgreSQL and compares them with the cards of the library.
 * Each public method holds mutex_ for its whole run; the helpers above them take no lock and work
 * on a pg::Executor, so the same code serves the plain client and an open transaction.
 * replaceCards() looks up a catalogue id for each imported line, and materialize() later depends
 * on those ids to add the copies a location lacks. coverage() goes by card name instead, so it
 * also covers lines without an id.
 */
#include "database/DeckStore.h"

#include "database/DatabaseError.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcDeckStore, "brenvik.deckstore")

namespace qm {

namespace {

// The column order has to match both the decode list in selectCards and the field order of
// DeckCard, which is filled by position.
constexpr const char* kSelectCards =
    "SELECT id, deck_id, scryfall_id, name, set_code, collector_number,\n"
    "       quantity, board, foil_flag\n"
    "FROM deck_cards\n"
    "WHERE deck_id = $1\n"
    "ORDER BY board, lower(name)";

constexpr const char* kInsertDeckCard =
    "INSERT INTO deck_cards\n"
    "    (deck_id, scryfall_id, name, set_code, collector_number,\n"
    "     quantity, board, foil_flag)\n"
    "VALUES\n"
    "    ($1, $2, $3, $4,\n"
    "     $5, $6, $7, $8)";

// The set code ignores case, but the collector number must match exactly, so "12a" does not find
// "12A".
constexpr const char* kResolveBySetAndNumber =
    "SELECT scryfall_id FROM scryfall_cards\n"
    "WHERE lower(set_code) = lower($1)\n"
    "  AND collector_number = $2\n"
    "LIMIT 1";

// Several printings can share a name. There is no ORDER BY, so which of them is returned is not
// fixed.
constexpr const char* kResolveByName =
    "SELECT scryfall_id FROM scryfall_cards\n"
    "WHERE lower(name) = lower($1)\n"
    "LIMIT 1";

// Serialises materializers of one location across connections: once the first commits,
// the second's plan (a fresh snapshot under READ COMMITTED) sees the copies it added.
// NO KEY UPDATE leaves the foreign-key checks of card inserts into the location unblocked.
constexpr const char* kLockBox = "SELECT 1 FROM boxes WHERE id = $1 FOR NO KEY UPDATE";

// A line that wants 4 copies where the location holds 1 gets to_add 3; where it holds 6, GREATEST
// turns -2 into 0. The stock is summed per card and foil flag before the join, so a line meets one
// stock row at most and foil copies never stand in for regular ones. Lines without a catalogue id
// are left out, as they could not be matched to stock.
constexpr const char* kMaterializePlan =
    "SELECT\n"
    "    dc.scryfall_id,\n"
    "    dc.name,\n"
    "    COALESCE(dc.set_code, ''),\n"
    "    COALESCE(dc.collector_number, ''),\n"
    "    COALESCE(sc.rarity, ''),\n"
    "    GREATEST(0, dc.quantity - COALESCE(existing.q, 0))::INT AS to_add,\n"
    "    dc.foil_flag\n"
    "FROM deck_cards dc\n"
    "LEFT JOIN scryfall_cards sc ON sc.scryfall_id = dc.scryfall_id\n"
    "LEFT JOIN (\n"
    "    SELECT scryfall_id, foil_flag, SUM(quantity) AS q\n"
    "    FROM cards\n"
    "    WHERE box_id = $1\n"
    "    GROUP BY scryfall_id, foil_flag\n"
    ") existing\n"
    "    ON existing.scryfall_id = dc.scryfall_id\n"
    "    AND existing.foil_flag = dc.foil_flag\n"
    "WHERE dc.deck_id = $2\n"
    "  AND dc.scryfall_id IS NOT NULL";

// Returns one row for each unresolved line, and materialize() counts the rows, so adding a LIMIT
// would break the count.
constexpr const char* kUnresolvedProbe =
    "SELECT 1 FROM deck_cards WHERE deck_id = $1 AND scryfall_id IS NULL";

// ON CONFLICT needs a unique index on exactly these three columns. When the location already has
// the card, the new copies are added to the row, so 1 held plus 3 gives 4, and its name, set,
// number and rarity stay as they were.
constexpr const char* kMaterializeInsert =
    "INSERT INTO cards\n"
    "    (scryfall_id, name, set_code, collector_number, rarity,\n"
    "     quantity, foil_flag, box_id)\n"
    "VALUES\n"
    "    ($1, $2, $3, $4,\n"
    "     $5, $6, $7, $8)\n"
    "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
    "    quantity = cards.quantity + EXCLUDED.quantity,\n"
    "    last_scanned_at = NOW()";

// Both sides are lower-cased by the server, so the deck's names and the library's fold by
// the same rule (names with letters outside basic Latin included). The deck's names travel
// as one text[] value and come back as the key of their total.
constexpr const char* kCoverageTotals =
    "SELECT d.key AS k, COALESCE(SUM(c.quantity), 0)::BIGINT AS q\n"
    "FROM (SELECT DISTINCT unnest($1::text[]) AS key) d\n"
    "JOIN cards c ON lower(c.name) = lower(d.key)\n"
    "GROUP BY d.key";

// One row of the materialize plan: a resolved line and the copies the location lacks.
struct Plan {
  // Not optional, unlike the id of a deck line, because the plan query drops lines without one.
  QUuid scryfallID;
  QString name;
  QString setCode;
  QString collectorNumber;
  QString rarity;
  // At least 1 for each entry that materialize() keeps.
  std::int64_t toAdd = 0;
  bool foil = false;
};

// PostgreSQL's array input form, every element quoted so that commas, braces, blanks and
// the word NULL stay ordinary text.
std::string textArrayLiteral(const QStringList& items) {
  // The two names a"b and c give {"a\"b","c"}, and an empty list gives {}. Going byte by byte is
  // fine in UTF-8, where a quote or backslash byte never occurs inside a longer character.
  std::string out = "{";
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char c : items[i].toStdString()) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

std::vector<DeckCard> selectCards(pg::Executor& db, std::int64_t deckID) {
  const auto rows =
      db.query(lcDeckStore(), kSelectCards, {pg::bind(deckID)})
          .decode<std::int64_t, std::int64_t, std::optional<QUuid>, QString, std::optional<QString>,
                  std::optional<QString>, std::int64_t, QString, bool>();
  std::vector<DeckCard> cards;
  cards.reserve(rows.size());
  for (const auto& [id, deck, scryfallID, name, setCode, number, quantity, board, foil] : rows)
    cards.push_back(DeckCard{id, deck, scryfallID, name, setCode, number, quantity, board, foil});
  return cards;
}

// Set code and collector number are tried first because together they point at a particular
// printing; both must be present and not empty. The result is empty when the name is not found
// either.
std::optional<QUuid> resolve(pg::Executor& db, const ImportedCard& card) {
  if (card.setCode && !card.setCode->isEmpty() && card.collectorNumber && !card.collectorNumber->isEmpty()) {
    const auto byNumber = db.query(lcDeckStore(), kResolveBySetAndNumber,
                                   {pg::bind(*card.setCode), pg::bind(*card.collectorNumber)})
                              .scalar<QUuid>();
    // A set and number unknown to the catalogue do not end the search. The name lookup below may
    // then return a different printing.
    if (byNumber) return byNumber;
  }
  return db.query(lcDeckStore(), kResolveByName, {pg::bind(card.name)}).scalar<QUuid>();
}

}  // namespace

DeckStore::DeckStore(std::shared_ptr<Database> database) : database_(std::move(database)) {}

std::vector<Deck> DeckStore::listDecks() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  // The id settles ties between decks with the same updated_at, which keeps the order of the list
  // stable.
  const auto rows =
      client
          ->query(lcDeckStore(),
                  "SELECT id, name, format, source, source_url, notes, created_at, updated_at\n"
                  "FROM decks ORDER BY updated_at DESC, id DESC")
          .decode<std::int64_t, QString, std::optional<QString>, std::optional<QString>,
                  std::optional<QString>, std::optional<QString>, pg::Timestamp, pg::Timestamp>();
  std::vector<Deck> decks;
  decks.reserve(rows.size());
  for (const auto& [id, name, format, source, sourceURL, notes, createdAt, updatedAt] : rows)
    decks.push_back(Deck{id, name, format, source, sourceURL, notes, createdAt, updatedAt});
  return decks;
}

std::int64_t DeckStore::createDeck(const QString& name, const std::optional<QString>& format,
                                   const std::optional<QString>& source,
                                   const std::optional<QString>& sourceURL) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  const auto id = client
                      ->query(lcDeckStore(),
                              "INSERT INTO decks (name, format, source, source_url)\n"
                              "VALUES ($1, $2, $3, $4)\n"
                              "RETURNING id",
                              {pg::bind(name), pg::bind(format), pg::bind(source), pg::bind(sourceURL)})
                      .scalar<std::int64_t>();
  // RETURNING gives the new row's id, so having none means that no deck can be reported to the
  // caller.
  if (!id) throw DatabaseError(QStringLiteral("DeckStore"), 1, QStringLiteral("Failed to create deck"));
  return *id;
}

void DeckStore::updateDeck(std::int64_t deckID, const QString& name, const std::optional<QString>& format) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  // The format is overwritten as well, so a caller that changes just the name must pass the
  // current format again. The new updated_at moves the deck to the front of listDecks(). An id
  // that matches no deck changes nothing.
  client->execute(lcDeckStore(),
                  "UPDATE decks\n"
                  "SET name = $1, format = $2, updated_at = NOW()\n"
                  "WHERE id = $3",
                  {pg::bind(name), pg::bind(format), pg::bind(deckID)});
}

void DeckStore::deleteDeck(std::int64_t deckID) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  client->execute(lcDeckStore(), "DELETE FROM decks WHERE id = $1", {pg::bind(deckID)});
}

std::vector<DeckCard> DeckStore::cards(std::int64_t deckID) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  return selectCards(*client, deckID);
}

void DeckStore::replaceCards(std::int64_t deckID, const std::vector<ImportedCard>& cards) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  // Deleting the old lines and inserting the new ones form one transaction, so other connections
  // see either the old list or the new one. An empty list leaves the deck without lines.
  client->transaction(lcDeckStore(), [&](pg::Session& tx) {
    tx.execute(lcDeckStore(), "DELETE FROM deck_cards WHERE deck_id = $1", {pg::bind(deckID)});
    for (const ImportedCard& card : cards) {
      // A card that is not found is still stored, without an id: materialize() reports it as
      // unresolved and coverage() can still match it by name.
      const std::optional<QUuid> scryfallID = resolve(tx, card);
      tx.execute(lcDeckStore(), kInsertDeckCard,
                 {pg::bind(deckID), pg::bind(scryfallID), pg::bind(card.name), pg::bind(card.setCode),
                  pg::bind(card.collectorNumber), pg::bind(card.quantity), pg::bind(card.board),
                  pg::bind(card.foil)});
    }
    // Writing to deck_cards does not touch the deck's own row, so the time of change is set here.
    tx.execute(lcDeckStore(), "UPDATE decks SET updated_at = NOW() WHERE id = $1", {pg::bind(deckID)});
  });
}

std::optional<QUuid> DeckStore::resolveScryfallID(const ImportedCard& card) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  return resolve(*client, card);
}

DeckStore::MaterializeResult DeckStore::materialize(std::int64_t deckID, std::int64_t boxID) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  return client->transaction(lcDeckStore(), [&](pg::Session& tx) {
    // Has to come before the plan is read. Otherwise two runs could both see 1 of 4 copies, add 3
    // each and leave 7.
    tx.execute(lcDeckStore(), kLockBox, {pg::bind(boxID)});

    std::vector<Plan> plan;
    const auto rows = tx.query(lcDeckStore(), kMaterializePlan, {pg::bind(boxID), pg::bind(deckID)})
                          .decode<QUuid, QString, QString, QString, QString, std::int64_t, bool>();
    // Lines that are already covered are dropped here. Inserting them with 0 copies would still
    // renew last_scanned_at and raise linesAdded.
    for (const auto& [scryfallID, name, setCode, number, rarity, toAdd, foil] : rows)
      if (toAdd >= 1) plan.push_back(Plan{scryfallID, name, setCode, number, rarity, toAdd, foil});

    MaterializeResult result;
    // Counted before the early return, so a deck with nothing to add still reports its unresolved
    // lines.
    result.unresolvedLines = static_cast<std::int64_t>(
        tx.query(lcDeckStore(), kUnresolvedProbe, {pg::bind(deckID)}).decode<std::int64_t>().size());
    if (plan.empty()) return result;

    for (const Plan& p : plan) {
      tx.execute(lcDeckStore(), kMaterializeInsert,
                 {pg::bind(p.scryfallID), pg::bind(p.name), pg::bind(p.setCode), pg::bind(p.collectorNumber),
                  pg::bind(p.rarity), pg::bind(p.toAdd), pg::bind(p.foil), pg::bind(boxID)});
      // Adding 3 copies for one line and 2 for another gives copiesAdded 5 and linesAdded 2.
      result.copiesAdded += p.toAdd;
      ++result.linesAdded;
    }
    return result;
  });
}

DeckCoverage DeckStore::coverage(std::int64_t deckID) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  std::vector<DeckCard> cards = selectCards(*client, deckID);
  if (cards.empty()) return {};

  QStringList keys;
  // The set finds repeats quickly while the list keeps the order of the lines. Names are compared
  // exactly, so "Opt" and "opt" remain two keys, and each gets the same total from the server's
  // case-insensitive match.
  QSet<QString> seen;
  for (const DeckCard& card : cards)
    if (!seen.contains(card.name)) {
      seen.insert(card.name);
      keys.push_back(card.name);
    }

  QHash<QString, std::int64_t> owned;
  const auto rows = client->query(lcDeckStore(), kCoverageTotals, {pg::bind(textArrayLiteral(keys))})
                        .decode<QString, std::int64_t>();
  // The inner join returns no row for a name the library does not hold, so such a name is absent
  // here and reads as 0 below.
  for (const auto& [key, quantity] : rows) owned.insert(key, quantity);

  DeckCoverage coverage;
  coverage.lines.reserve(cards.size());
  for (DeckCard& card : cards) {
    // The total covers all printings, foils and locations of the name and is not shared out: with
    // 4 owned, two lines of the same card both show 4. It must be looked up before the next
    // statement, which moves the card and its name away.
    const std::int64_t count = owned.value(card.name, 0);
    coverage.lines.push_back(DeckCoverage::Line{std::move(card), count});
  }
  return coverage;
}

}  // namespace qm
