/*
 * Checks how bulk card JSON becomes ScryfallBulkCard values and, for the database, batches of
 * column literals. Fixture files are compared with a second, independent reading through
 * nlohmann::json, generated ones with the expected cards the generator supplies along with its
 * records. Tables of changes to a single key then settle which unusual values are accepted and
 * which raise a DecodingError, with its kind and path. Reading into cards and reading straight
 * into batches must agree, both in what they produce and in which bad record they report.
 */
#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/ScryfallBulkCard.h"
#include "catalogue/ScryfallBulkCardBatch.h"
#include "model/JsonCoding.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>

namespace qm {
namespace {

using test::BulkFileGenerator;
using test::BulkFileOptions;
using test::GeneratedRecord;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A missing key and a null both become nullopt, the same rule the decoder is held to. A value of
// another type than string makes get throw.
std::optional<QString> optText(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// What a card object should decode to, read independently with nlohmann::json.
ScryfallBulkCard expectedFrom(const nlohmann::json& c) {
  // Indexing a const json needs the key to exist, so the records passed in must have id, name,
  // set, collector_number and rarity.
  ScryfallBulkCard e;
  e.id = QUuid::fromString(QString::fromStdString(c["id"].get<std::string>()));
  e.name = QString::fromStdString(c["name"].get<std::string>());
  e.set = QString::fromStdString(c["set"].get<std::string>());
  e.set_name = optText(c, "set_name");
  e.collector_number = QString::fromStdString(c["collector_number"].get<std::string>());
  e.rarity = QString::fromStdString(c["rarity"].get<std::string>());
  // Absent or null leaves the whole struct absent, while an object without "normal" gives a struct
  // with an empty field. The two compare as different, so the distinction has to be kept here.
  if (c.contains("image_uris") && !c["image_uris"].is_null())
    e.image_uris = ScryfallBulkCard::ImageURIs{optText(c["image_uris"], "normal")};
  if (c.contains("prices") && !c["prices"].is_null())
    e.prices = ScryfallBulkCard::Prices{optText(c["prices"], "usd"), optText(c["prices"], "usd_foil")};
  // An empty array becomes a present but empty list, which is not the same as a card without the
  // key.
  if (c.contains("color_identity") && !c["color_identity"].is_null()) {
    std::vector<QString> letters;
    for (const auto& l : c["color_identity"]) letters.push_back(QString::fromStdString(l.get<std::string>()));
    e.color_identity = letters;
  }
  e.type_line = optText(c, "type_line");
  return e;
}

void expectMatchesIndependentReading(const std::string& arrayText, size_t expectedCount) {
  const auto decoded = ScryfallBulkCard::decodeArray(arrayText);
  const auto doc = nlohmann::json::parse(arrayText);
  // The sizes must agree before the loop indexes doc with positions of decoded. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(decoded.size(), expectedCount);
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], expectedFrom(doc[i])) << "record " << i;
}

TEST(ScryfallBulkCardRealData, DefaultCardsFileDecodes) {
  QM_REQUIRE_FIXTURE(path, "scryfall/default-cards-9.json");
  const auto cards = ScryfallBulkCard::decodeFile(QString::fromStdString(path));
  // An ASSERT, since cards[0] and cards[5] are used below.
  ASSERT_EQ(cards.size(), 9u);
  // Values written out by hand catch a mistake that the decoder and the independent reading might
  // share.
  const ScryfallBulkCard& mox = cards[0];
  EXPECT_EQ(mox.id, QUuid::fromString(QStringLiteral("8ebe4be7-e12a-4596-a899-fbd5b152e879")));
  EXPECT_EQ(mox.name, "Mox Pearl");
  EXPECT_EQ(mox.set, "lea");
  EXPECT_EQ(mox.set_name, "Limited Edition Alpha");
  EXPECT_EQ(mox.collector_number, "263");
  EXPECT_EQ(mox.rarity, "rare");
  EXPECT_EQ(mox.imageUri(),
            "https://cards.scryfall.io/normal/front/8/e/8ebe4be7-e12a-4596-a899-fbd5b152e879.jpg?1559591290");
  ASSERT_TRUE(mox.prices.has_value());
  EXPECT_EQ(mox.priceUsd(), std::nullopt);  // "usd": null
  EXPECT_EQ(mox.joinedColorIdentity(), "W");
  EXPECT_EQ(mox.type_line, "Artifact");
  EXPECT_EQ(cards[5].name, "Black Lotus");
  EXPECT_EQ(cards[5].joinedColorIdentity(), "");  // colourless: empty, not absent
  expectMatchesIndependentReading(readFile(path), 9);
}

TEST(ScryfallBulkCardRealData, ApiCardObjectsOfEveryLayoutDecode) {
  QM_REQUIRE_FIXTURE(path, "scryfall/cards-88.json");
  // Flip, split, transform, planar and reversible cards: the last has no top-level
  // image_uris or type_line.
  expectMatchesIndependentReading(readFile(path), 88);
}

TEST(ScryfallBulkCardRealData, LineRecordsJoinedIntoAnArrayDecode) {
  for (const char* name : {"scryfall/cards-36.jsonl", "scryfall/cards-38.jsonl"}) {
    QM_REQUIRE_FIXTURE(path, name);
    std::ifstream in(path);
    std::string line, array = "[";
    size_t count = 0;
    while (std::getline(in, line)) {
      // Blank lines are neither joined nor counted, so count stays the number of records the array
      // must give.
      if (line.empty()) continue;
      // The old value of count decides on the comma: 0 for the first record, so none is put before
      // it, and more for each later one. Three lines a, b and c give "[a,\nb,\nc]".
      array += (count++ ? ",\n" : "") + line;
    }
    array += "]";
    expectMatchesIndependentReading(array, count);
  }
}

TEST(ScryfallBulkCard, GeneratedFileRoundTripsThroughEveryOptionalShape) {
  BulkFileGenerator gen(BulkFileOptions::withGaps(7, 0.15));
  QTemporaryDir dir;
  const std::string path = dir.filePath("bulk.json").toStdString();
  std::vector<ScryfallBulkCard> expected;
  // Fills expected with the cards for the very records it writes, gaps included, so the file and
  // the expectation cannot drift apart.
  gen.writeFile(path, 400, &expected);
  EXPECT_EQ(ScryfallBulkCard::decodeFile(QString::fromStdString(path)), expected);
}

TEST(ScryfallBulkCard, TextsWithBracketsQuotesAndBackslashesDecodeExactly) {
  BulkFileGenerator gen;
  auto records = gen.records(3);
  // The brackets and braces would mislead a reader that looked for the end of a record without
  // minding strings. The check of cards[2] below shows that reading went on at the right place.
  const std::string tricky = "Back\\slash \"quoted\" }]{[ Æther — ★";
  records[1].set("name", BulkFileGenerator::quote(tricky));
  records[1].set("type_line", R"("\u00c6ther \\\"")");
  const auto cards = ScryfallBulkCard::decodeArray(BulkFileGenerator::arrayOf(records));
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1].name, QString::fromStdString(tricky));
  EXPECT_EQ(cards[1].type_line, QString::fromUtf8("Æther \\\""));
  EXPECT_EQ(cards[2], records[2].expected);
}

struct Accepted {
  const char* what;
  const char* key;
  // JSON text put into the record as it stands, so a string value needs quotes of its own.
  const char* raw;  // nullptr: the key is removed
  std::function<void(const ScryfallBulkCard&)> check;
};

TEST(ScryfallBulkCard, OptionalKeysMissingOrNullLeaveFieldsAbsent) {
  const std::vector<Accepted> cases = {
      {"set_name null", "set_name", "null", [](auto& c) { EXPECT_EQ(c.set_name, std::nullopt); }},
      {"no image_uris", "image_uris", nullptr, [](auto& c) { EXPECT_EQ(c.imageUri(), std::nullopt); }},
      {"image_uris without normal", "image_uris", R"({"small":"https://x/s.jpg"})",
       [](auto& c) {
         // The object was there, so the struct is too; only the address inside it is missing.
         EXPECT_TRUE(c.image_uris.has_value());
         EXPECT_EQ(c.imageUri(), std::nullopt);
       }},
      {"usd null, foil price", "prices", R"({"usd":null,"usd_foil":"12.50","eur":1.5})",
       [](auto& c) {
         // The "eur" beside it is a number, which "usd" would not be allowed to be; a key the card
         // has no use for does not fail the record.
         EXPECT_EQ(c.priceUsd(), std::nullopt);
         EXPECT_EQ(c.priceUsdFoil(), "12.50");
       }},
      {"prices null", "prices", "null", [](auto& c) { EXPECT_EQ(c.prices, std::nullopt); }},
      {"empty colour identity", "color_identity", "[]",
       [](auto& c) { EXPECT_EQ(c.joinedColorIdentity(), ""); }},
      {"no colour identity", "color_identity", nullptr,
       [](auto& c) { EXPECT_EQ(c.joinedColorIdentity(), std::nullopt); }},
      {"two colours keep order", "color_identity", R"(["G","W"])",
       [](auto& c) { EXPECT_EQ(c.joinedColorIdentity(), "G,W"); }},
      {"type_line null", "type_line", "null", [](auto& c) { EXPECT_EQ(c.type_line, std::nullopt); }},
      {"upper-case set kept", "set", R"("M21")", [](auto& c) { EXPECT_EQ(c.set, "M21"); }},
      {"upper-case id", "id", R"("8EBE4BE7-E12A-4596-A899-FBD5B152E879")",
       [](auto& c) {
         // QUuid compares values, not text, so the case of the letters plays no part.
         EXPECT_EQ(c.id, QUuid::fromString(QStringLiteral("8ebe4be7-e12a-4596-a899-fbd5b152e879")));
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // A new generator for each case, so one case's change cannot affect the next. Only the second
    // of the two records is altered.
    BulkFileGenerator gen;
    auto records = gen.records(2);
    if (tc.raw)
      records[1].set(tc.key, tc.raw);
    else
      records[1].erase(tc.key);
    const auto cards = ScryfallBulkCard::decodeArray(BulkFileGenerator::arrayOf(records));
    ASSERT_EQ(cards.size(), 2u);
    tc.check(cards[1]);
  }
}

struct Rejected {
  const char* key;
  const char* raw;  // nullptr: the key is removed
  DecodingError::Kind kind;
  // Leads from the array to the bad value, with positions counted from 0 and written as text:
  // {"2", "color_identity", "1"} is the second letter of the third record.
  QStringList path;
  const char* description = nullptr;  // checked when given
};

TEST(ScryfallBulkCard, OneBadRecordFailsTheWholeFile) {
  using K = DecodingError::Kind;
  // A removed key gives keyNotFound, a null in a required place valueNotFound, another JSON type
  // typeMismatch, and a string that is no acceptable id dataCorrupted. The id in braces is listed
  // because QUuid::fromString by itself would take it.
  const std::vector<Rejected> cases = {
      {"rarity", nullptr, K::keyNotFound, {"2", "rarity"}},
      {"id", nullptr, K::keyNotFound, {"2", "id"}},
      {"name", "null", K::valueNotFound, {"2", "name"}},
      {"collector_number",
       "123",
       K::typeMismatch,
       {"2", "collector_number"},
       "Expected to decode String but found a number instead."},
      {"set",
       "[\"lea\"]",
       K::typeMismatch,
       {"2", "set"},
       "Expected to decode String but found an array instead."},
      {"id", R"("not-a-uuid")", K::dataCorrupted, {"2", "id"}},
      {"id", R"("{8ebe4be7-e12a-4596-a899-fbd5b152e879}")", K::dataCorrupted, {"2", "id"}},
      {"prices", R"({"usd":1.25})", K::typeMismatch, {"2", "prices", "usd"}},
      {"prices", R"("1.25")", K::typeMismatch, {"2", "prices"}},
      {"image_uris", R"({"normal":7})", K::typeMismatch, {"2", "image_uris", "normal"}},
      {"image_uris",
       "[]",
       K::typeMismatch,
       {"2", "image_uris"},
       "Expected to decode Dictionary but found an array instead."},
      {"color_identity", R"(["W",1])", K::typeMismatch, {"2", "color_identity", "1"}},
      {"color_identity", R"(["W",null])", K::valueNotFound, {"2", "color_identity", "1"}},
      {"color_identity",
       R"("W")",
       K::typeMismatch,
       {"2", "color_identity"},
       "Expected to decode Array but found a string instead."},
      {"set_name", "5", K::typeMismatch, {"2", "set_name"}},
      {"type_line",
       "false",
       K::typeMismatch,
       {"2", "type_line"},
       "Expected to decode String but found a bool instead."},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.key) + " = " + (tc.raw ? tc.raw : "(removed)"));
    BulkFileGenerator gen;
    // The bad record stands in the middle, with two good ones on each side, so its position in the
    // path cannot be mistaken for the first or the last.
    auto records = gen.records(5);
    if (tc.raw)
      records[2].set(tc.key, tc.raw);
    else
      records[2].erase(tc.key);
    try {
      // The result is dropped: only the exception matters, and reaching the next line means that
      // the record was wrongly accepted.
      ScryfallBulkCard::decodeArray(BulkFileGenerator::arrayOf(records));
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), tc.kind) << e.what();
      EXPECT_EQ(e.codingPath(), tc.path) << e.what();
      if (tc.description) {
        EXPECT_EQ(e.debugDescription().toStdString(), tc.description);
      }
    }
  }
}

TEST(ScryfallBulkCard, WholeFileShapes) {
  BulkFileGenerator gen;
  const std::string rec = gen.next().json();
  EXPECT_TRUE(ScryfallBulkCard::decodeArray("[]").empty());
  EXPECT_TRUE(ScryfallBulkCard::decodeArray(" \n[ \t]\r\n").empty());
  // The same record twice also shows that decoding keeps repeated ids; it does not merge them.
  EXPECT_EQ(ScryfallBulkCard::decodeArray(" [ " + rec + " , " + rec + " ] ").size(), 2u);

  // Covers files that are empty or cut short, commas missing or left over, text after the closing
  // bracket, a top level that is no array, elements that are no objects, an unended string and a
  // byte that is not valid UTF-8.
  const std::vector<std::string> broken = {
      "",
      "   ",
      "[",
      "[" + rec,
      "[" + rec + ",]",
      "[" + rec + "] x",
      "[" + rec + " " + rec + "]",
      "{\"data\":[]}",
      "[1]",
      "[" + rec.substr(0, rec.size() / 2) + "]",
      "[{\"id\":\"a}]",
      "[\"\xff\"]",
      "[" + rec + "]]",
      "[" + rec + "," + rec.substr(0, 40),
  };
  for (const auto& text : broken) {
    // Some of these texts hold a whole record, so the trace shows only the first 60 bytes.
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_THROW(ScryfallBulkCard::decodeArray(text), DecodingError);
  }
}

TEST(ScryfallBulkCard, TheFirstBadRecordInTheFileIsTheOneReported) {
  // Enough records for several parsing threads; the later bad record may be parsed first.
  BulkFileGenerator gen;
  auto records = gen.records(3000);
  // The three faults are of different kinds and not made in file order. Record 1700 comes first in
  // the file, so its rarity must be the one reported.
  records[2900].erase("name");
  records[1700].set("rarity", "7");
  records[2999].set("id", "\"x\"");
  QTemporaryDir dir;
  const QString path = dir.filePath("bulk.json");
  BulkFileGenerator::writeArray(path.toStdString(), records);
  // Which thread finishes first can change from run to run, so one correct answer would prove
  // little.
  for (int round = 0; round < 3; ++round) {
    try {
      // In batches of 100, record 1700 is the very first of its batch. The path must still say
      // 1700, the position in the file, and not 0.
      ScryfallBulkCardBatch::decodeFile(path, 100);
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.codingPath(), (QStringList{"1700", "rarity"}));
    }
    try {
      ScryfallBulkCard::decodeFile(path);
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.codingPath(), (QStringList{"1700", "rarity"}));
    }
  }
}

TEST(ScryfallBulkCardBatch, BatchesHoldTheRecordsInFileOrder) {
  BulkFileGenerator gen(BulkFileOptions::withGaps(5, 0.2));
  auto records = gen.records(45);
  records[17].set("id", records[12].fields[1].second);  // a repeat inside the second batch
  records[17].expected.id = records[12].expected.id;
  // Record 33 falls in the fourth batch. Its name has the characters that need escaping and the
  // word NULL, which must stay ordinary text.
  records[33].set("name", BulkFileGenerator::quote("Quote \" and backslash \\ and NULL"));
  QTemporaryDir dir;
  const QString path = dir.filePath("bulk.json");
  BulkFileGenerator::writeArray(path.toStdString(), records);

  const auto batches = ScryfallBulkCardBatch::decodeFile(path, 10);
  // 45 records in tens give four full batches and a last one of 5.
  ASSERT_EQ(batches.size(), 5u);
  for (std::size_t k = 0; k < batches.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(batches[k].firstRecord, k * 10);
    ASSERT_EQ(batches[k].size(), k < 4 ? 10u : 5u);
    for (std::size_t i = 0; i < batches[k].size(); ++i)
      EXPECT_EQ(batches[k].ids[i], records[k * 10 + i].expected.id);
    // Only the second batch, records 10 to 19, holds both 12 and 17, which share an id.
    EXPECT_EQ(batches[k].repeatsAnId, k == 1);
    // The word NULL in the name of record 33 must not set this flag.
    EXPECT_FALSE(batches[k].holdsNul);
  }
  // Encoding decoded records gives the very same literals as decoding straight into batches.
  const auto fromCards = ScryfallBulkCardBatch::fromCards(ScryfallBulkCard::decodeFile(path), 10);
  ASSERT_EQ(fromCards.size(), batches.size());
  // Compares the column text itself, so any difference in escaping or order between the two routes
  // shows.
  for (std::size_t k = 0; k < batches.size(); ++k) EXPECT_EQ(fromCards[k].columns, batches[k].columns) << k;
  // The name must be in quotes, with a backslash before each quote and backslash in it. PostgreSQL
  // reads a bare NULL in an array literal as a null, but a quoted one as text.
  EXPECT_NE(batches[3].columns[3].find(R"("Quote \" and backslash \\ and NULL")"), std::string::npos);
}

TEST(ScryfallBulkCard, FileThatCannotBeReadIsNotADecodingFailure) {
  QTemporaryDir dir;
  // The file does not exist, so the failure belongs to the system and there is no record to blame.
  EXPECT_THROW(ScryfallBulkCard::decodeFile(dir.filePath("absent.json")), std::system_error);
  const QString empty = dir.filePath("empty.json");
  // Creates a file of no bytes. It can be read, but empty text is not a JSON array, so this one
  // does count as a decoding failure.
  std::ofstream(empty.toStdString()).close();
  EXPECT_THROW(ScryfallBulkCard::decodeFile(empty), DecodingError);
}

}  // namespace
}  // namespace qm
