/*
 * Exercises card lookup by printing, by name and by misread text against a small fixed catalogue
 * in a test database. SetUp stores the catalogue through the bulk writer, and the index then reads
 * it. Name searches run in stages: the exact name, the name without one end character, then the
 * middle part within a length window; the tests fix which input reaches which stage. A second
 * index that cannot connect shows where statements are sent and where failures are absorbed. The
 * last test covers the text helpers alone and needs no database.
 */
#include "CatalogueTestSupport.h"
#include "catalogue/ScryfallBulkCardWriter.h"
#include "catalogue/ScryfallIndex.h"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

const QLoggingCategory& log() {
  static const QLoggingCategory category("test.index");
  return category;
}

// Draws a fresh id per call, so printings with equal names remain separate rows.
ScryfallBulkCard card(const char* name, const char* set, const char* number, const char* rarity = "common") {
  ScryfallBulkCard c;
  c.id = QUuid::createUuid();
  c.name = QString::fromUtf8(name);
  c.set = QString::fromUtf8(set);
  c.collector_number = QString::fromUtf8(number);
  c.rarity = QString::fromUtf8(rarity);
  return c;
}

const std::vector<ScryfallBulkCard>& catalogue() {
  // Built once: the ids are random, so a second build would not match the rows SetUp stored, and
  // the printing test compares an id. Other tests count on the exact contents, such as two
  // printings of Lightning Bolt and three of Counterspell, so a new card can change their expected
  // lists.
  static const std::vector<ScryfallBulkCard> cards = {
      card("Lightning Bolt", "m21", "123"),
      card("Lightning Bolt", "lea", "161"),
      card("Counterspell", "lea", "54", "uncommon"),
      card("Counterspell", "7ed", "67"),
      card("Counterspell", "mh2", "267"),
      card("Lightning Helix", "rav", "213", "uncommon"),
      card("Lim-Dûl's Vault", "all", "47", "uncommon"),
      card("Liliana of the Veil", "isd", "105", "mythic"),
      card("Ball Lightning", "m10", "130", "rare"),
      card("Oblivion Ring", "lrw", "29"),
      card("Llanowar Elves", "m19", "314"),
      card("Shock", "m19", "156"),
      card("Opt", "xln", "65"),
      card("Upper Case Set", "UPR", "1"),
  };
  return cards;
}

// Keeps duplicates, one entry per printing found, so comparing the lists also checks how many rows
// came back.
QStringList namesOf(const std::vector<RecognizedCard>& found) {
  QStringList names;
  for (const auto& c : found) names.push_back(c.name);
  return names;
}

class ScryfallIndexTest : public test::CatalogueDbTest {
 protected:
  void SetUp() override {
    CatalogueDbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone; without this
    // check the lines below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    ScryfallBulkCardWriter::upsertCards(client(), log(), catalogue());
    index = std::make_unique<ScryfallIndex>(database);
  }

  // An index whose every statement fails: shows which calls send none.
  static ScryfallIndex unreachable() {
    // Building it succeeds; the error comes with the first statement, as the tests that expect
    // pg::Error show.
    return ScryfallIndex(std::make_shared<Database>(DatabaseConfig{
        QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"), std::nullopt, QStringLiteral("x")}));
  }

  std::unique_ptr<ScryfallIndex> index;
};

TEST_F(ScryfallIndexTest, LookupPrintingLowercasesTheSetAndKeepsTheNumber) {
  const auto bolt = index->lookupPrinting("M21", "123");
  ASSERT_TRUE(bolt.has_value());
  EXPECT_EQ(*bolt, (RecognizedCard{catalogue()[0].id, "Lightning Bolt", "m21", "123", "common", false}));
  // The number is matched as text, so a leading zero or blank makes it a different one.
  EXPECT_EQ(index->lookupPrinting("m21", "0123"), std::nullopt);
  EXPECT_EQ(index->lookupPrinting("m21", " 123"), std::nullopt);
  // A set code stored in upper case is out of reach of a lowercased lookup.
  EXPECT_EQ(index->lookupPrinting("UPR", "1"), std::nullopt);
}

TEST_F(ScryfallIndexTest, ExactNameTrimsAndIgnoresCase) {
  for (const char* input :
       {"Lightning Bolt", "  lightning bolt\n", "LIGHTNING BOLT", "\tLightning Bolt \u3000"}) {
    SCOPED_TRACE(input);
    const auto found = index->exactName(QString::fromUtf8(input), 10);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& c : found) {
      EXPECT_EQ(c.name, "Lightning Bolt");
      EXPECT_FALSE(c.foil);
    }
  }
  // Three printings exist, so two shows the limit at work; "Lightning" below shows that part of a
  // name is not enough.
  EXPECT_EQ(index->exactName("Counterspell", 2).size(), 2u);
  EXPECT_TRUE(index->exactName("Lightning", 10).empty());
  // findByExactName itself does not trim.
  EXPECT_TRUE(index->findByExactName(" Opt", 10).empty());
}

TEST_F(ScryfallIndexTest, OcrTolerantNameRecoversOneStrayCharacterAtAnEnd) {
  struct Case {
    const char* input;
    QStringList expected;
  };
  const QStringList counterspell(3, "Counterspell");
  const QStringList bolt(2, "Lightning Bolt");
  // Lengths are taken after trimming, in user-perceived characters. From five on, the text is
  // retried without its first, then without its last character; from six on, the text without both
  // is sought inside names whose length is within 3 of the input's. "xhockx" has 6, so "hock" is
  // sought in names of 3..9 characters and finds Shock. The name between two flags has 16, window
  // 13..19; its 22 code units would give 19..25 and miss the 14-character name.
  const std::vector<Case> cases = {
      {"xCounterspell", counterspell},        // first retry
      {"Counterspell.", counterspell},        // second retry
      {"xLightning Boltx", bolt},             // middle, length 14 within 13..19
      {"xLightnimg Boltx", {}},               // misread inside the middle
      {"xhockx", {"Shock"}},                  // six characters reach the middle search
      {"xhocx", {}},                          // five never do
      {"xOpt", {}},                           // four: not even the retries, which would find Opt
      {"\U0001F1FA\U0001F1F8Opt", {}},        // a flag is one character: still four
      {"e\u0301Counterspell", counterspell},  // the stray character is two code points
      {"\U0001F1FA\U0001F1F8Lightning Bolt\U0001F1FA\U0001F1F8", bolt},  // 16 characters, 22 code units
      {"  xCounterspell \n", counterspell},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.input);
    QStringList names = namesOf(index->ocrTolerantName(QString::fromUtf8(tc.input), 10));
    EXPECT_EQ(names, tc.expected);
  }
}

TEST_F(ScryfallIndexTest, FuzzyMiddleKeepsLikeWildcardsAndTheLengthWindow) {
  // The _ stands for "i" and the % for "ol". Escaping them would lose both matches.
  EXPECT_EQ(namesOf(index->findByFuzzyName("L_ghtning B%t", 16, 10)), QStringList(2, "Lightning Bolt"));
  // "Ball Lightning" (14) contains "lightning" but lies outside 6 - 3 .. 6 + 3.
  EXPECT_TRUE(index->findByFuzzyName("lightning", 6, 10).empty());
  // Window 11..17: both printings of Lightning Bolt (14), Ball Lightning (14) and Lightning Helix
  // (15).
  EXPECT_EQ(index->findByFuzzyName("lightning", 14, 10).size(), 4u);
  EXPECT_EQ(index->findByFuzzyName("o", 1, 10).size(), 1u);  // window 0..4: only "Opt"
}

TEST_F(ScryfallIndexTest, SuggestNamesPutsPrefixesFirstAndListsEachNameOnce) {
  // Names that start with the text come first, then names that hold it elsewhere, both groups in
  // alphabetical order. Blanks around the text and its case do not matter.
  EXPECT_EQ(index->suggestNames(" LI ", 25),
            QStringList({"Lightning Bolt", "Lightning Helix", "Liliana of the Veil", "Lim-Dûl's Vault",
                         "Ball Lightning", "Oblivion Ring"}));
  // The limit counts distinct names; counted over rows, the two printings of Lightning Bolt could
  // use it up.
  EXPECT_EQ(index->suggestNames("li", 2), QStringList({"Lightning Bolt", "Lightning Helix"}));
  EXPECT_EQ(index->suggestNames("l_ght", 25),
            QStringList({"Lightning Bolt", "Lightning Helix", "Ball Lightning"}));
  // Wildcards work in the prefix test too: Ball Lightning starts with b and has a later t, so it
  // belongs to the first group.
  EXPECT_EQ(index->suggestNames("b%t", 25), QStringList({"Ball Lightning", "Lightning Bolt"}));
  EXPECT_TRUE(index->suggestNames("zz", 25).isEmpty());
}

TEST_F(ScryfallIndexTest, SearchByNameTriesExactThenTolerant) {
  EXPECT_EQ(namesOf(index->searchByName(" Opt ", 10)), QStringList({"Opt"}));
  // There is no exact match; the first retry has three printings to offer and the limit cuts them
  // to two.
  EXPECT_EQ(namesOf(index->searchByName("xCounterspell", 2)), QStringList(2, "Counterspell"));
  EXPECT_TRUE(index->searchByName("Nothing Like It", 10).empty());
}

TEST_F(ScryfallIndexTest, ShortOrBlankInputsSendNoStatement) {
  // With this index a statement makes exactName and suggestNames throw, so an empty result from
  // them means that none was sent.
  const ScryfallIndex down = unreachable();
  EXPECT_TRUE(down.exactName(" \n\t", 10).empty());
  EXPECT_TRUE(down.searchByName("   ", 10).empty());
  // Suggestions start at two characters after trimming; this leaves one.
  EXPECT_TRUE(down.suggestNames(" l ", 25).isEmpty());
  EXPECT_TRUE(down.suggestNames("\U0001F1FA\U0001F1F8", 25).isEmpty());  // one character
  EXPECT_TRUE(down.ocrTolerantName("abcd", 10).empty());
  // Five characters: the two retries fail quietly and the middle search is never reached.
  EXPECT_TRUE(down.ocrTolerantName("abcde", 10).empty());
}

TEST_F(ScryfallIndexTest, FailuresPassOnExceptWhereTheLookupsAbsorbThem) {
  const ScryfallIndex down = unreachable();
  EXPECT_THROW(down.lookupPrinting("lea", "1"), pg::Error);
  EXPECT_THROW(down.exactName("Opt", 10), pg::Error);
  EXPECT_THROW(down.suggestNames("li", 10), pg::Error);
  EXPECT_THROW(down.ocrTolerantName("abcdef", 10), pg::Error);  // from the middle search
  // The exact stage and the middle search both fail here, and searchByName turns that into an
  // empty result.
  EXPECT_TRUE(down.searchByName("abcdef", 10).empty());
}

// The replacement wins over the built-in because the search path names public before pg_catalog;
// if pg_catalog were left out, PostgreSQL would search it first. Inside the function the call must
// be qualified, since a bare lower would call the function itself.
TEST_F(ScryfallIndexTest, AFailedExactStageStillLeadsToTheTolerantStages) {
  // lower() of these two inputs fails in this database; every other text lowers as usual.
  db().exec(R"(CREATE FUNCTION public.lower(t text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
               BEGIN
                 IF t IN ('Counterspellx', 'Counterspell.') THEN RAISE EXCEPTION 'lookup down'; END IF;
                 RETURN pg_catalog.lower(t);
               END $$;
               ALTER DATABASE )" +
            db().name() + " SET search_path = public, pg_catalog");
  // A changed database setting applies to sessions opened after it, so this needs a new Database;
  // connections opened earlier keep the old search path.
  ScryfallIndex failing(std::make_shared<Database>(database->config()));
  EXPECT_THROW(failing.exactName("Counterspellx", 10), pg::Error);
  // After the failed exact stage the first retry, "ounterspellx", finds nothing and the second,
  // "Counterspell", matches.
  EXPECT_EQ(namesOf(failing.searchByName("Counterspellx", 1)), QStringList({"Counterspell"}));
  // The first retry ("Counterspell.") fails, the second finds nothing, the middle matches.
  EXPECT_EQ(namesOf(failing.ocrTolerantName(".Counterspell.", 1)), QStringList({"Counterspell"}));
}

TEST(ScryfallIndexText, CharactersAreUserPerceived) {
  struct Case {
    const char* text;
    qsizetype count;
    const char* withoutFirst;
    const char* withoutLast;
  };
  // A letter with its combining accent, a flag of two regional indicators, a \r\n pair and a
  // Hangul syllable of three jamo each count once and are dropped whole. Cutting by code unit
  // would leave a lone accent or half a flag. Empty text stays empty.
  const std::vector<Case> cases = {
      {"", 0, "", ""},
      {"abc", 3, "bc", "ab"},
      {"e\u0301te\u0301", 3, "te\u0301", "e\u0301t"},
      {"\U0001F1FA\U0001F1F8x\U0001F1EC\U0001F1E7", 3, "x\U0001F1EC\U0001F1E7", "\U0001F1FA\U0001F1F8x"},
      {"a\r\nb", 3, "\r\nb", "a\r\n"},
      {"\u1100\u1161\u11A8!", 2, "!", "\u1100\u1161\u11A8"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    const QString text = QString::fromUtf8(tc.text);
    EXPECT_EQ(ScryfallIndex::characterCount(text), tc.count);
    EXPECT_EQ(ScryfallIndex::dropFirstCharacter(text), QString::fromUtf8(tc.withoutFirst));
    EXPECT_EQ(ScryfallIndex::dropLastCharacter(text), QString::fromUtf8(tc.withoutLast));
  }
  // No-break space, line separator and next-line control go from the ends as well; the blank
  // inside stays.
  EXPECT_EQ(ScryfallIndex::trimmed(QString::fromUtf8("\u00a0\u2028 x y\t\r\n\u0085")), "x y");
}

}  // namespace
}  // namespace qm
