/*
 * Checks how gaps in the catalogue table are filled from Scryfall's replies. Tests seed rows with
 * missing values, register replies for /cards/collection or /sets on the fake server, run a
 * Backfiller and then compare the requests sent, the returned count and the cells left behind. The
 * Backfiller reaches server and database through the fixture's fetcher, so the rows and replies
 * must be in place before each run. The reply tests at the end call the decoders directly and need
 * neither.
 */
#include "catalogue/Backfiller.h"
#include "CatalogueWebTest.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "model/JsonCoding.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <nlohmann/json.hpp>

#include <set>

namespace qm {
namespace {

using test::FakeReply;
using test::RecordedRequest;

// Built on first use, so it does not depend on the order in which globals are initialised.
const QLoggingCategory& log() {
  static const QLoggingCategory category("test.backfill");
  return category;
}

// For colours, nullopt means the value is missing, while "" means a card known to be colourless
// and becomes an empty list. Other text becomes one list element and is not split at commas. Each
// card gets its own random id, so rows sharing a set and number stay separate.
ScryfallBulkCard row(const char* set, std::optional<QString> colors, std::optional<QString> type,
                     std::optional<QString> setName = std::nullopt) {
  ScryfallBulkCard c;
  c.id = QUuid::createUuid();
  c.name = QStringLiteral("Card");
  c.set = QString::fromUtf8(set);
  c.collector_number = QStringLiteral("1");
  c.rarity = QStringLiteral("common");
  if (colors) c.color_identity = colors->isEmpty() ? std::vector<QString>{} : std::vector<QString>{*colors};
  c.type_line = type;
  c.set_name = setName;
  return c;
}

std::string lower(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower().toStdString(); }

// The ids a collection request asked for, in order.
std::vector<std::string> idsOf(const RecordedRequest& r) {
  // at() throws when "identifiers" or an "id" is missing, so a malformed request cannot pass as
  // one that asked for nothing.
  std::vector<std::string> ids;
  const auto body = nlohmann::json::parse(r.body);
  for (const auto& i : body.at("identifiers")) ids.push_back(i.at("id").get<std::string>());
  return ids;
}

class BackfillerTest : public test::CatalogueWebTest {
 protected:
  void seed(const std::vector<ScryfallBulkCard>& cards) {
    ScryfallBulkCardWriter::upsertCards(client(), log(), cards);
  }
  // NULL is turned into "<null>" so that it stays distinct from the empty text of a colourless
  // card. The column name is spliced into the statement, so it must be a literal name from the
  // table.
  std::string cell(const QUuid& id, const char* column) {
    return db().scalar(std::string("SELECT coalesce(") + column +
                       ", '<null>') FROM scryfall_cards WHERE scryfall_id = '" + lower(id) + "'");
  }
};

TEST_F(BackfillerTest, NothingMissingSendsNoRequest) {
  // The Land's empty colour text is a known value, not a gap, so neither row needs a request.
  seed({row("lea", "W", "Artifact"), row("lea", "", "Land")});
  EXPECT_EQ(Backfiller(*fetcher).backfillColorsAndTypes(), 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackfillerTest, FillsOnlyTheMissingColumnOfThePairAndCountsAnsweredCards) {
  // The four rows cover each way a pair can be incomplete, and the last one is also unknown to
  // Scryfall. The complete Forest row seeded with them must not be asked for.
  const auto noColors = row("lea", std::nullopt, "Instant");
  const auto noType = row("lea", "U", std::nullopt);
  const auto neither = row("lea", std::nullopt, std::nullopt);
  const auto unknown = row("lea", std::nullopt, std::nullopt);
  seed({noColors, noType, neither, unknown, row("lea", "G", "Forest")});
  // Scryfall knows three of the four; "neither" comes back colourless without a type line.
  const std::string reply =
      nlohmann::json{{"object", "list"},
                     {"not_found", {{{"id", lower(unknown.id)}}}},
                     {"data",
                      {{{"id", lower(noColors.id)},
                        {"color_identity", {"R", "G"}},
                        {"type_line", "Sorcery"},
                        {"name", "x"}},
                       {{"id", lower(noType.id)}, {"color_identity", {"W"}}, {"type_line", "Creature — Elf"}},
                       {{"id", lower(neither.id)}, {"color_identity", nlohmann::json::array()}}}}}
          .dump();
  server.on("POST", "/cards/collection", FakeReply::json(reply));

  // Three cards are answered. "neither" counts although its type line is still missing afterwards;
  // "unknown", listed under not_found, does not.
  EXPECT_EQ(Backfiller(*fetcher).backfillColorsAndTypes(), 3);
  EXPECT_EQ(cell(noColors.id, "color_identity"), "R,G");
  EXPECT_EQ(cell(noColors.id, "type_line"), "Instant");  // present: kept
  EXPECT_EQ(cell(noType.id, "color_identity"), "U");     // present: kept although Scryfall differs
  EXPECT_EQ(cell(noType.id, "type_line"), "Creature — Elf");
  // An empty colour array is an answer and is stored as empty text, so this column no longer
  // counts as missing. The type line left out of the reply stays NULL.
  EXPECT_EQ(cell(neither.id, "color_identity"), "");
  EXPECT_EQ(cell(neither.id, "type_line"), "<null>");
  EXPECT_EQ(cell(unknown.id, "color_identity"), "<null>");

  const auto requests = server.requests("POST", "/cards/collection");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  const auto asked = idsOf(requests[0]);
  // Compared as sets, since the order in which rows are picked is not part of the check.
  EXPECT_EQ(
      std::set<std::string>(asked.begin(), asked.end()),
      (std::set<std::string>{lower(noColors.id), lower(noType.id), lower(neither.id), lower(unknown.id)}));

  // Rows still missing a value are asked for and counted again on the next run.
  EXPECT_EQ(Backfiller(*fetcher).backfillColorsAndTypes(), 3);
  // Only "neither" and "unknown" still have gaps, so two ids are asked for. The run above still
  // returned 3 because the fixed reply holds three cards and the count follows the reply.
  EXPECT_EQ(idsOf(server.requests("POST", "/cards/collection")[1]).size(), 2u);
}

// Scryfall's collection endpoint takes at most 75 identifiers per request, so 76 rows are the
// smallest number that needs a second one.
TEST_F(BackfillerTest, SeventySixRowsGoInTwoRequestsOfSeventyFiveAndOne) {
  std::vector<ScryfallBulkCard> cards;
  for (int i = 0; i < 76; ++i) cards.push_back(row("lea", std::nullopt, "Land"));
  seed(cards);
  server.on("POST", "/cards/collection", [](const RecordedRequest& r) {
    nlohmann::json data = nlohmann::json::array();
    // The reply is built from the ids in this very request, so a row turns "B" only if its own
    // chunk was sent and stored.
    for (const auto& id : idsOf(r)) data.push_back({{"id", id}, {"color_identity", {"B"}}});
    return FakeReply::json(nlohmann::json{{"data", data}}.dump());
  });
  EXPECT_EQ(Backfiller(*fetcher).backfillColorsAndTypes(), 76);
  const auto requests = server.requests("POST", "/cards/collection");
  ASSERT_EQ(requests.size(), 2u);
  std::set<std::string> asked;
  for (const auto& r : requests)
    for (const auto& id : idsOf(r)) asked.insert(id);
  EXPECT_EQ(idsOf(requests[0]).size(), 75u);
  EXPECT_EQ(idsOf(requests[1]).size(), 1u);
  std::set<std::string> all;
  for (const auto& c : cards) all.insert(lower(c.id));
  // A set hides repeats, but 75 and 1 ids that together give 76 different ones leave no room for
  // any.
  EXPECT_EQ(asked, all);  // every id once, in lower case
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards WHERE color_identity = 'B'"), "76");
}

TEST_F(BackfillerTest, AnErrorReplyEndsTheRunAndKeepsEarlierChunks) {
  std::vector<ScryfallBulkCard> cards;
  // 80 rows make chunks of 75 and 5, so the error hits the second one after the first has been
  // stored.
  for (int i = 0; i < 80; ++i) cards.push_back(row("lea", std::nullopt, "Land"));
  seed(cards);
  int calls = 0;
  server.on("POST", "/cards/collection", [&](const RecordedRequest& r) {
    // The error body is valid JSON without "data". The failure therefore surfaces as a missing key
    // while decoding, not as an HTTP status.
    if (++calls == 2) {
      return FakeReply::json(R"({"object":"error","code":"rate_limited","status":429,"details":"Slow down"})",
                             429);
    }
    nlohmann::json data = nlohmann::json::array();
    for (const auto& id : idsOf(r)) data.push_back({{"id", id}, {"color_identity", {"R"}}});
    return FakeReply::json(nlohmann::json{{"data", data}}.dump());
  });
  // Caught by hand because EXPECT_THROW would check only the type, not the kind and the path of
  // the missing key.
  try {
    Backfiller(*fetcher).backfillColorsAndTypes();
    ADD_FAILURE() << "no failure";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(e.codingPath(), QStringList{"data"});
  }
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards WHERE color_identity = 'R'"), "75");
}

// Rows with the codes "LEA" and "lea" both match the reply's "lea". The result counts filled rows,
// not sets: two here, since the named row is kept, "leb" is not in the reply and "zzz" has no
// rows.
TEST_F(BackfillerTest, SetNamesFillEmptyAndNullNamesMatchingCodesIgnoringCase) {
  const auto nullName = row("LEA", "W", "Land");
  const auto emptyName = row("lea", "W", "Land", QString(""));
  const auto named = row("lea", "W", "Land", QStringLiteral("Alpha (kept)"));
  const auto otherSet = row("leb", "W", "Land");
  seed({nullName, emptyName, named, otherSet});
  server.on("GET", "/sets", FakeReply::json(R"({"object":"list","has_more":false,"data":[
      {"object":"set","code":"lea","name":"Limited Edition Alpha","card_count":295},
      {"object":"set","code":"zzz","name":"No Rows Here"}]})"));
  EXPECT_EQ(Backfiller(*fetcher).backfillSetNames(), 2);
  EXPECT_EQ(cell(nullName.id, "set_name"), "Limited Edition Alpha");
  EXPECT_EQ(cell(emptyName.id, "set_name"), "Limited Edition Alpha");
  EXPECT_EQ(cell(named.id, "set_name"), "Alpha (kept)");
  EXPECT_EQ(cell(otherSet.id, "set_name"), "<null>");

  // Each new registration replaces the reply for /sets. An empty list fills nothing and is no
  // error, while the error object lacks "data" and must throw.
  server.on("GET", "/sets", FakeReply::json(R"({"data":[]})"));
  EXPECT_EQ(Backfiller(*fetcher).backfillSetNames(), 0);
  server.on("GET", "/sets", FakeReply::json(R"({"object":"error","status":500})", 500));
  EXPECT_THROW(Backfiller(*fetcher).backfillSetNames(), DecodingError);
}

TEST(BackfillerReplies, DecodingRules) {
  using K = DecodingError::Kind;
  // No failure means that the body must decode to one card with both optional values unset.
  struct Case {
    const char* body;
    std::optional<K> failure;
  };
  // Colours and type line may be absent or null, but a value of the wrong type is still an error.
  // The id is required and must be a valid UUID. A body that is not JSON counts as corrupted data.
  const std::vector<Case> collection = {
      {R"({"data":[{"id":"8ebe4be7-e12a-4596-a899-fbd5b152e879"}]})", std::nullopt},
      {R"({"data":[{"id":"8ebe4be7-e12a-4596-a899-fbd5b152e879","color_identity":null,"type_line":null}]})",
       std::nullopt},
      {R"({"data":[{"color_identity":["W"]}]})", K::keyNotFound},
      {R"({"data":[{"id":"not a uuid"}]})", K::dataCorrupted},
      {R"({"data":[{"id":"8ebe4be7-e12a-4596-a899-fbd5b152e879","color_identity":"W"}]})", K::typeMismatch},
      {R"({"data":[{"id":"8ebe4be7-e12a-4596-a899-fbd5b152e879","type_line":3}]})", K::typeMismatch},
      {R"({"data":null})", K::valueNotFound},
      {R"(<html>Bad gateway</html>)", K::dataCorrupted},
  };
  for (const auto& tc : collection) {
    SCOPED_TRACE(tc.body);
    try {
      const auto cards = Backfiller::decodeCollectionReply(tc.body);
      EXPECT_FALSE(tc.failure.has_value());
      ASSERT_EQ(cards.size(), 1u);
      EXPECT_EQ(cards[0].color_identity, std::nullopt);
      EXPECT_EQ(cards[0].type_line, std::nullopt);
    } catch (const DecodingError& e) {
      // An empty expected failure never equals a kind, so an unexpected exception is reported here
      // too, along with its message.
      EXPECT_EQ(tc.failure, e.kind()) << e.what();
    }
  }
  // A set entry has no optional parts: a missing or null name fails just like a numeric code or a
  // missing "data".
  for (const char* body : {R"({"data":[{"code":"lea"}]})", R"({"data":[{"code":"lea","name":null}]})",
                           R"({"data":[{"code":1,"name":"x"}]})", R"({"sets":[]})"}) {
    SCOPED_TRACE(body);
    EXPECT_THROW(Backfiller::decodeSetsReply(body), DecodingError);
  }
}

QByteArray fixture(const std::string& path) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST(BackfillerReplies, RealSetsAndCardRepliesDecode) {
  QM_REQUIRE_FIXTURE(sets, "scryfall/sets.json");
  const QByteArray body = fixture(sets);
  const auto entries = Backfiller::decodeSetsReply(body);
  // The same bytes are parsed a second time without the decoder, which gives an independent count
  // to compare with.
  const auto doc = nlohmann::json::parse(body.toStdString());
  ASSERT_EQ(entries.size(), doc["data"].size());
  EXPECT_EQ(entries[0], (Backfiller::SetEntry{"arc", "Archenemy"}));

  QM_REQUIRE_FIXTURE(cards, "scryfall/cards-88.json");
  // This fixture is a bare array of cards, so it is wrapped in a "data" object below to look like
  // a collection reply.
  const auto all = nlohmann::json::parse(fixture(cards).toStdString());
  const auto decoded =
      Backfiller::decodeCollectionReply(QByteArray::fromStdString(nlohmann::json{{"data", all}}.dump()));
  ASSERT_EQ(decoded.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // Comparing text checks that the id survives the round trip in the lower-case form without
    // braces.
    EXPECT_EQ(decoded[i].id.toString(QUuid::WithoutBraces).toStdString(), all[i]["id"].get<std::string>());
    EXPECT_EQ(decoded[i].type_line.has_value(), all[i].contains("type_line"));
    // Every card in the fixture must have color_identity: the optional is dereferenced, and
    // operator[] on a const json needs the key to exist.
    EXPECT_EQ(decoded[i].color_identity->size(), all[i]["color_identity"].size());
  }
}

}  // namespace
}  // namespace qm
