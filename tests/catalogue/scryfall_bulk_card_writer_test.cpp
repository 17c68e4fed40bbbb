/*
 * Checks that the bulk card writer leaves in scryfall_cards what a plain model predicts, whichever
 * way the records go in. Generated records carry their own expected card; a test alters some,
 * hands them to the batched upsert, the one-by-one upsert or the file import, and compares the
 * rows read back by catalogueRows with lastRecordWins over the same list. The one-by-one form also
 * serves as the reference for the batched one. The failure tests pin down how many rows survive an
 * error, which differs between the upserts and a file import into an empty table.
 */
#include "CatalogueTestSupport.h"
#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/CatalogueIndexes.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "model/JsonCoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace qm {
namespace {

using test::BulkFileGenerator;
using test::BulkFileOptions;
using test::catalogueRows;
using test::lastRecordWins;

// A function static, so the reference handed to the writer stays valid for the rest of the run.
const QLoggingCategory& log() {
  static const QLoggingCategory category("test.bulkwriter");
  return category;
}

// Generated records with every optional shape, texts that array literals must quote, and ids
// repeated within one batch and across batches with different values.
std::vector<ScryfallBulkCard> awkwardCards() {
  BulkFileGenerator gen(BulkFileOptions::withGaps(11, 0.2));
  std::vector<ScryfallBulkCard> cards;
  for (int i = 0; i < 50; ++i) cards.push_back(gen.next().expected);
  // Unquoted in a PostgreSQL array literal, NULL would read as a null, outer blanks would be
  // dropped, and commas or braces would change the structure.
  const char* texts[] = {"NULL", "", " padded ", "a,b", "{x}", "\"q\"", "back\\slash", "Æther — ★", "'; --"};
  // With nine texts the offsets 0, 10 and 20 give separate records: 0..8, 10..18 and 20..28. The
  // repeats below replace records 3 and 5 and their names with them, but those two texts remain as
  // type_line in 13 and 15 and as set_name in 23 and 25.
  for (size_t i = 0; i < std::size(texts); ++i) {
    cards[i].name = QString::fromUtf8(texts[i]);
    cards[i + 10].type_line = QString::fromUtf8(texts[i]);
    cards[i + 20].set_name = QString::fromUtf8(texts[i]);
  }
  // A list that is present but empty, as opposed to no list at all.
  cards[30].color_identity = std::vector<QString>{};
  // Repeats: 3 and 5 land in the same batch of 7 as their originals; 41 and 49 in later ones.
  for (auto [copyAt, from] : {std::pair{3, 1}, {5, 1}, {41, 2}, {49, 40}}) {
    ScryfallBulkCard again = gen.next().expected;
    again.id = cards[from].id;
    cards[copyAt] = again;
  }
  // Record 49 is the last one for the id of record 40, so its missing type_line must replace
  // whatever 40 stored, not leave it standing. In batches of 7 it is alone in the eighth batch.
  cards[49].type_line.reset();
  return cards;
}

class BulkWriterTest : public test::CatalogueDbTest {};

// Every record after the first ten repeats the id of the record ten places before it, so
// each batch of ten rewrites all rows of the previous one.
std::vector<ScryfallBulkCard> chainedRepeats() {
  BulkFileGenerator gen;
  std::vector<ScryfallBulkCard> cards;
  for (int i = 0; i < 60; ++i) {
    cards.push_back(gen.next().expected);
    // Records 0..9 bring ten new ids, 10 copies 0, 20 copies 10 and so on: ten ids over 60
    // records, with 50..59 as the winners.
    if (i >= 10) cards.back().id = cards[i - 10].id;
  }
  return cards;
}

// The running totals a progress callback should report, one per batch, the last cut to the record
// count. For 50 records in batches of 7 the loop passes 7, 14 .. 49, 56, and the 56 becomes 50.
// The bound count + batch gives a short last batch its entry without adding one when the count
// divides evenly. No records give an empty list; batch must be above zero, or the loop would not
// advance.
std::vector<std::int64_t> batchEnds(std::size_t count, std::size_t batch) {
  std::vector<std::int64_t> ends;
  for (std::size_t end = batch; end < count + batch; end += batch) ends.push_back(std::min(end, count));
  return ends;
}

TEST_F(BulkWriterTest, BatchedUpsertLeavesWhatOneStatementPerRecordLeaves) {
  const auto awkward = awkwardCards();
  // Guards the fixture: 50 records less 4 repeated ids. Without repeats the comparison below would
  // say nothing about conflicts.
  ASSERT_EQ(lastRecordWins(awkward).size(), 46u);
  const auto chained = chainedRepeats();
  ASSERT_EQ(lastRecordWins(chained).size(), 10u);

  struct Case {
    const std::vector<ScryfallBulkCard>* cards;
    std::size_t batch;
  };
  // For the 50 awkward records, 7 leaves a remainder of one, 50 fits exactly and 5000 exceeds the
  // list. The chained list in tens rewrites the same ten rows per batch; in sevens the batch
  // borders wander across the cycle of ten.
  const std::vector<Case> cases = {{&awkward, 1},    {&awkward, 7},  {&awkward, 50},
                                   {&awkward, 5000}, {&chained, 10}, {&chained, 7}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "batch " << tc.batch << (tc.cards == &chained ? ", chained" : ""));
    db().exec("TRUNCATE scryfall_cards");
    ScryfallBulkCardWriter::upsertCardsOneByOne(client(), log(), *tc.cards);
    const auto oneByOne = catalogueRows(client());
    // The reference is itself checked against the model, so a mistake shared by both writers does
    // not pass as agreement.
    EXPECT_EQ(oneByOne, lastRecordWins(*tc.cards));

    // Emptied again, otherwise rows of the one-by-one run would hide records that the batched run
    // did not write.
    db().exec("TRUNCATE scryfall_cards");
    std::vector<std::int64_t> progress;
    ScryfallBulkCardWriter::upsertCards(
        client(), log(), *tc.cards, [&](std::int64_t n, auto) { progress.push_back(n); }, tc.batch);
    EXPECT_EQ(catalogueRows(client()), oneByOne);
    EXPECT_EQ(progress, batchEnds(tc.cards->size(), tc.batch));
  }
}

TEST_F(BulkWriterTest, ReimportReplacesEveryColumnIncludingWithNulls) {
  BulkFileGenerator gen;
  ScryfallBulkCard card = gen.next().expected;
  ScryfallBulkCardWriter::upsertCards(client(), log(), {card});
  // Whatever the generator gave the first card, both columns now hold a text, so the nulls of the
  // second import have something to replace.
  db().exec("UPDATE scryfall_cards SET type_line = 'Filled Later', set_name = 'Filled Later'");

  ScryfallBulkCard newer = gen.next().expected;
  newer.id = card.id;
  newer.type_line.reset();
  newer.set_name.reset();
  newer.image_uris.reset();
  // One price missing and one present, so a null inside prices is covered too.
  newer.prices = ScryfallBulkCard::Prices{std::nullopt, QStringLiteral("3.10")};
  ScryfallBulkCardWriter::upsertCards(client(), log(), {newer});
  EXPECT_EQ(catalogueRows(client()), lastRecordWins({newer}));
}

TEST_F(BulkWriterTest, AFailingBatchKeepsExactlyTheBatchesBeforeIt) {
  test::refuseCardsNamedBoom(db());
  BulkFileGenerator gen;
  std::vector<ScryfallBulkCard> cards;
  for (int i = 0; i < 25; ++i) cards.push_back(gen.next().expected);
  // Record 14 sits in the fifth batch of three, 12..14. The good records 12 and 13 are lost with
  // it, so the last progress is 12 and records 0..11 remain.
  cards[14].name = QStringLiteral("Boom");
  std::vector<std::int64_t> progress;
  try {
    ScryfallBulkCardWriter::upsertCards(
        client(), log(), cards, [&](std::int64_t n, auto) { progress.push_back(n); }, 3);
    // Without this, a writer that swallowed the error would skip the catch block and its checks
    // unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const pg::Error& e) {
    EXPECT_EQ(e.sqlstate(), "P0001");
    EXPECT_STREQ(e.what(), "boom refused");
  }
  EXPECT_EQ(progress, (std::vector<std::int64_t>{3, 6, 9, 12}));
  EXPECT_EQ(catalogueRows(client()), lastRecordWins({cards.begin(), cards.begin() + 12}));
}

TEST_F(BulkWriterTest, ANulCharacterFailsItsBatchInsteadOfShorteningTheText) {
  BulkFileGenerator gen;
  std::vector<ScryfallBulkCard> cards;
  for (int i = 0; i < 6; ++i) cards.push_back(gen.next().expected);
  // Handled as a C string the text would end after "Instant". PostgreSQL text cannot hold a zero
  // character, so the value has to be refused.
  cards[4].type_line = QStringLiteral("Instant") + QChar(0) + QStringLiteral("tail");
  // The batched form keeps whole batches before the bad one, the other each row before it.
  struct Writer {
    const char* what;
    std::function<void()> write;
    std::size_t kept;
  };
  // Record 4 is the bad one. In batches of three 0..2 are kept and 3..5 fail together; row by row
  // 0..3 are kept.
  const Writer writers[] = {
      {"batched", [&] { ScryfallBulkCardWriter::upsertCards(client(), log(), cards, {}, 3); }, 3},
      {"one by one", [&] { ScryfallBulkCardWriter::upsertCardsOneByOne(client(), log(), cards); }, 4},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    db().exec("TRUNCATE scryfall_cards");
    try {
      w.write();
      ADD_FAILURE() << "no failure";
    } catch (const pg::Error& e) {
      EXPECT_EQ(e.sqlstate(), "22021");
    }
    EXPECT_EQ(catalogueRows(client()), lastRecordWins({cards.begin(), cards.begin() + w.kept}));
  }
}

TEST_F(BulkWriterTest, AFileImportedIntoAnEmptyTableKeepsEveryTextExactly) {
  BulkFileGenerator gen(BulkFileOptions::withGaps(5, 0.3));
  auto records = gen.records(30);
  // Tabs, line breaks, backslashes and \N are what PostgreSQL's COPY text format gives a meaning
  // of its own.
  const char* texts[] = {"tab\there", "line\nbreak", "cr\rhere", "back\\slash", "\\N", "NULL",
                         "",          "\"q\"",       "Æther — ★"};
  // The JSON in the file and the expected card are changed separately, so both must get the same
  // text; dump() adds the quotes and escapes JSON needs. Offsets 0 and 12 keep the groups apart,
  // 0..8 and 12..20.
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    records[i].set("name", nlohmann::json(texts[i]).dump());
    records[i].expected.name = QString::fromUtf8(texts[i]);
    records[i + 12].set("type_line", nlohmann::json(texts[i]).dump());
    records[i + 12].expected.type_line = QString::fromUtf8(texts[i]);
  }
  QTemporaryDir temp;
  const QString path = temp.filePath("cards.json");
  BulkFileGenerator::writeArray(path.toStdString(), records);
  // Thirty records in batches of 7 end with a batch of two, which the returned count must include.
  EXPECT_EQ(ScryfallBulkCardWriter::importFile(client(), log(), path, {}, 7), 30);
  std::vector<ScryfallBulkCard> cards;
  for (const auto& r : records) cards.push_back(r.expected);
  EXPECT_EQ(catalogueRows(client()), lastRecordWins(cards));
}

// Every index of scryfall_cards with its definition as the server reports it.
std::map<std::string, std::string> catalogueIndexes(const test::PgTestDatabase& db) {
  std::map<std::string, std::string> indexes;
  // One name=definition line per index, joined into a single text because scalar hands back one
  // value.
  const std::string rows = db.scalar(
      "SELECT string_agg(indexname || '=' || indexdef, E'\\n' ORDER BY indexname) FROM pg_indexes"
      " WHERE tablename = 'scryfall_cards'");
  // Splits at the first equals sign; the second section runs to the end, so later equals signs
  // stay in the definition.
  for (const QString& line : QString::fromStdString(rows).split(u'\n', Qt::SkipEmptyParts))
    indexes.emplace(line.section(u'=', 0, 0).toStdString(), line.section(u'=', 1).toStdString());
  return indexes;
}

TEST_F(BulkWriterTest, AnImportIntoAnEmptyTableLeavesTheMigrationsIndexes) {
  const auto migrated = catalogueIndexes(db());
  // The rebuilt set is every index but the primary key's, as the migration defines it.
  std::set<std::string> secondary;
  for (const auto& index : CatalogueIndexes::secondary()) secondary.insert(index.name.toStdString());
  std::set<std::string> expected;
  for (const auto& [name, definition] : migrated)
    if (name != "scryfall_cards_pkey") expected.insert(name);
  // Two empty sets would compare equal and prove nothing.
  ASSERT_FALSE(secondary.empty());
  EXPECT_EQ(secondary, expected);

  test::refuseCardsNamedBoom(db());
  QTemporaryDir temp;
  const QString path = temp.filePath("cards.json");
  enum class Fails { no, write, decode };
  struct Case {
    const char* what;
    int boomAt;  // -1: none
    int badAt;   // -1: none
    Fails fails;
    std::size_t rowsLeft;
  };
  // Batches of five put record 13 in the third batch and record 17 in the fourth, so good batches
  // come before either failure. Zero rows left means that an import into an empty table is undone
  // as a whole, unlike upsertCards, which keeps the earlier batches.
  const Case cases[] = {{"whole file", -1, -1, Fails::no, 20},
                        {"failing write", 13, -1, Fails::write, 0},
                        {"bad record", -1, 17, Fails::decode, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows of the previous case would spoil rowsLeft and take away the empty table this test is
    // about.
    db().exec("TRUNCATE scryfall_cards");
    BulkFileGenerator gen;
    auto records = gen.records(20);
    if (c.boomAt >= 0) records[c.boomAt].set("name", "\"Boom\"");
    if (c.badAt >= 0) records[c.badAt].erase("name");
    BulkFileGenerator::writeArray(path.toStdString(), records);

    auto import = [&] { ScryfallBulkCardWriter::importFile(client(), log(), path, {}, 5); };
    switch (c.fails) {
      case Fails::no:
        EXPECT_NO_THROW(import());
        break;
      case Fails::write:
        EXPECT_THROW(import(), pg::Error);
        break;
      case Fails::decode:
        EXPECT_THROW(import(), DecodingError);
        break;
    }
    EXPECT_EQ(catalogueRows(client()).size(), c.rowsLeft);
    // Compares definitions as well as names, after the failures too: an index left dropped or
    // rebuilt differently shows here.
    EXPECT_EQ(catalogueIndexes(db()), migrated);
  }
}

}  // namespace
}  // namespace qm
