/*
 * Checks how decks and their lines are created, listed, updated, replaced and deleted, and how an
 * imported card finds its printing. Most tests write through the store and read back through
 * listDecks() or cards(), using direct SQL for states the store's calls do not produce or to count
 * rows in a table. Several depend on the update time, because it decides the list order and must
 * move with a successful change and stay put after a failed one.
 */
#include "DeckStoreTest.h"

#include "database/DatabaseError.h"

#include <gmock/gmock.h>

#include <QStringList>

#include <algorithm>
#include <map>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reduces a deck list to its ids, so a test can compare the order alone.
QList<std::int64_t> ids(const std::vector<Deck>& decks) {
  QList<std::int64_t> out;
  for (const Deck& d : decks) out.push_back(d.id);
  return out;
}

// Joins board and name, as in "main/Bear", so one list of strings shows both sort keys.
QStringList namesAndBoards(const std::vector<DeckCard>& cards) {
  QStringList out;
  for (const DeckCard& c : cards) out.push_back(c.board + QLatin1Char('/') + c.name);
  return out;
}

TEST_F(DeckStoreTest, CreatedDeckReadsBackWithItsFieldsAndNullsForAbsentOnes) {
  EXPECT_THAT(store().listDecks(), IsEmpty());

  const auto full = store().createDeck("Elves", QString("commander"), QString("archidekt"),
                                       QString("https://archidekt.com/decks/1"));
  const auto bare = store().createDeck("Pasted", std::nullopt, std::nullopt, std::nullopt);
  // createDeck takes no notes, so they are set by SQL to show that listDecks reads the column.
  db().exec("UPDATE decks SET notes = 'kept' WHERE id = " + std::to_string(full));

  const auto decks = store().listDecks();
  ASSERT_EQ(decks.size(), 2u);
  const Deck& b = decks[0];  // created last, so updated last
  EXPECT_EQ(b.id, bare);
  EXPECT_EQ(b.name, "Pasted");
  EXPECT_EQ(b.format, std::nullopt);
  EXPECT_EQ(b.source, std::nullopt);
  EXPECT_EQ(b.sourceURL, std::nullopt);
  EXPECT_EQ(b.notes, std::nullopt);
  const Deck& f = decks[1];
  EXPECT_EQ(f.id, full);
  EXPECT_EQ(f.format, QString("commander"));
  EXPECT_EQ(f.source, QString("archidekt"));
  EXPECT_EQ(f.sourceURL, QString("https://archidekt.com/decks/1"));
  EXPECT_EQ(f.notes, QString("kept"));
  // Creation gives both times the same value, so a later updatedAt means the deck was changed.
  EXPECT_EQ(f.createdAt, f.updatedAt);
}

TEST_F(DeckStoreTest, ListIsByLastUpdateThenHigherIdAndUpdatesMoveADeckToTheTop) {
  const auto a = store().createDeck("A", std::nullopt, std::nullopt, std::nullopt);
  const auto b = store().createDeck("B", std::nullopt, std::nullopt, std::nullopt);
  const auto c = store().createDeck("C", std::nullopt, std::nullopt, std::nullopt);
  // Giving all decks one past time leaves only the id to order them, which yields c, b, a. Any
  // later change gets a newer time and moves its deck to the top, while the untouched ones stay
  // tied.
  db().exec("UPDATE decks SET updated_at = '2024-05-01T00:00:00Z'");
  EXPECT_EQ(ids(store().listDecks()), (QList<std::int64_t>{c, b, a}));

  store().updateDeck(a, "A2", std::nullopt);
  EXPECT_EQ(ids(store().listDecks()), (QList<std::int64_t>{a, c, b}));

  store().replaceCards(b, {});  // an empty replace touches the deck too
  EXPECT_EQ(ids(store().listDecks()), (QList<std::int64_t>{b, a, c}));
}

// Passing nullopt as the format clears it; it does not mean "leave as it is". Source and URL are
// not arguments of updateDeck and must survive. Updating or deleting an id no deck has passes
// without an error.
TEST_F(DeckStoreTest, UpdateWritesNameAndFormatOnlyAndUnknownIdsChangeNothing) {
  const auto id = store().createDeck("Old", QString("modern"), QString("moxfield"), QString("https://m/x"));
  store().updateDeck(id, "New", std::nullopt);
  store().updateDeck(id + 100, "Ghost", QString("x"));
  store().deleteDeck(id + 100);

  const auto decks = store().listDecks();
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(decks[0].name, "New");
  EXPECT_EQ(decks[0].format, std::nullopt);
  EXPECT_EQ(decks[0].source, QString("moxfield"));
  EXPECT_EQ(decks[0].sourceURL, QString("https://m/x"));
  EXPECT_LT(decks[0].createdAt, decks[0].updatedAt);
}

TEST_F(DeckStoreTest, CreateFailsWithTheStoreErrorWhenTheInsertReturnsNoRow) {
  // A trigger that skips the row makes the server answer the insert without one.
  db().exec(
      "CREATE FUNCTION skip_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;"
      "CREATE TRIGGER skip_insert BEFORE INSERT ON decks FOR EACH ROW EXECUTE FUNCTION skip_row();");
  // The insert succeeds on the server with no row returned, so no pg::Error arises and the store
  // has to notice the missing id itself. The error is caught by hand because its domain, code and
  // text are checked too.
  try {
    store().createDeck("Lost", std::nullopt, std::nullopt, std::nullopt);
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.domain(), "DeckStore");
    EXPECT_EQ(e.code(), 1);
    EXPECT_EQ(e.description(), "Failed to create deck");
  }
}

// Boards sort as text, which puts commander first and side last. Within a board the lower-cased
// name decides, so "apple" comes before "Bear", although a byte-wise comparison would put capitals
// first.
TEST_F(DeckStoreTest, LinesComeByBoardThenLowerCasedName) {
  const auto id = store().createDeck("D", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(id, {card("zombie", 1, "side"), card("Bear", 1, "main"), card("Angel", 1, "side"),
                            card("Sol Ring", 1, "maybe"), card("apple", 1, "main"),
                            card("Ygra", 1, "commander"), card("Cat", 1, "main")});
  EXPECT_THAT(namesAndBoards(store().cards(id)),
              ElementsAre("commander/Ygra", "main/apple", "main/Bear", "main/Cat", "maybe/Sol Ring",
                          "side/Angel", "side/zombie"));
  EXPECT_THAT(store().cards(id + 100), IsEmpty());
}

// Lines are stored as given: equal cards stay two lines and are not merged into one of 8, a
// quantity of 0 is kept, and so is the unusual board "Side ". The set code stays "M10" even though
// the printing it resolves to has "m10".
TEST_F(DeckStoreTest, ReplaceWritesEveryCardUnchangedAndDropsTheFormerLines) {
  const QUuid bolt = addPrinting("m10", "146", "Lightning Bolt");
  const auto id = store().createDeck("D", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(id, {card("Former", 3)});

  store().replaceCards(id, {card("Lightning Bolt", 4, "main", true, QString("M10"), QString("146")),
                            card("Lightning Bolt", 4, "main", true, QString("M10"), QString("146")),
                            card("No Such Card", 0, "Side ", false, QString("xyz"), std::nullopt)});
  const auto lines = store().cards(id);
  ASSERT_EQ(lines.size(), 3u);
  // Board "Side " sorts before "main" in a C collation and after it in others; find it.
  const auto unresolved =
      std::find_if(lines.begin(), lines.end(), [](const DeckCard& c) { return !c.scryfallID; });
  // The iterator is dereferenced next, so a missing line must end the test here.
  ASSERT_NE(unresolved, lines.end());
  // The line id is made by the database, so it is copied from the line itself; every other field
  // is given a fixed expectation.
  EXPECT_EQ(*unresolved, (DeckCard{unresolved->id, id, std::nullopt, "No Such Card", QString("xyz"),
                                   std::nullopt, 0, "Side ", false}));
  int bolts = 0;
  for (const DeckCard& c : lines) {
    if (c.name != "Lightning Bolt") continue;
    ++bolts;
    EXPECT_EQ(c,
              (DeckCard{c.id, id, bolt, "Lightning Bolt", QString("M10"), QString("146"), 4, "main", true}));
  }
  EXPECT_EQ(bolts, 2);

  store().replaceCards(id, {});
  EXPECT_THAT(store().cards(id), IsEmpty());
}

TEST_F(DeckStoreTest, AFailingReplaceKeepsTheFormerLinesAndUpdateTime) {
  const auto id = store().createDeck("D", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(id, {card("Kept One", 2), card("Kept Two", 1, "side")});
  // Taken before the failing call, so both the lines and the time can be compared with what stood
  // there.
  const auto before = store().cards(id);
  const auto updatedBefore = store().listDecks().at(0).updatedAt;

  // The second card's quantity does not fit the column, so its insert fails after the
  // delete and the first insert went through.
  EXPECT_THROW(store().replaceCards(id, {card("New", 1), card("Too Many", std::int64_t{1} << 40)}),
               pg::Error);

  EXPECT_EQ(store().cards(id), before);
  // The new update time has to be undone together with the lines, or a failed replace would still
  // move the deck up the list.
  EXPECT_EQ(store().listDecks().at(0).updatedAt, updatedBefore);
}

TEST_F(DeckStoreTest, DeletingADeckRemovesItAndItsLines) {
  const auto gone = store().createDeck("Gone", std::nullopt, std::nullopt, std::nullopt);
  const auto kept = store().createDeck("Kept", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(gone, {card("A", 1), card("B", 2)});
  store().replaceCards(kept, {card("C", 1)});

  store().deleteDeck(gone);

  EXPECT_EQ(ids(store().listDecks()), (QList<std::int64_t>{kept}));
  EXPECT_THAT(store().cards(gone), IsEmpty());
  // Counted in the table itself, so lines left behind by the deleted deck would show as 3 instead
  // of 1.
  EXPECT_EQ(db().scalar("SELECT count(*) FROM deck_cards"), "1");
}

// One lookup: a label for failure messages, the card to resolve and the key of the printing it
// must find.
struct ResolveCase {
  const char* what;
  ImportedCard card;
  const char* expected;  // key of the printing, or nullptr for none
};

TEST_F(DeckStoreTest, ResolvesBySetAndNumberElseByName) {
  // Two printings share a name so that set and number must decide between them; the cards
  // looked up by name have a name of one printing, so the expectation is that printing and
  // no other (a number compared without regard to case would find "mh2-12a" instead).
  const std::map<std::string, QUuid> printings = {
      {"mh2-123", addPrinting("mh2", "123", "Ragavan, Nimble Pilferer")},
      {"mh2-12a", addPrinting("mh2", "12a", "Æther Vial")},
      {"dst-91", addPrinting("dst", "91", "Æther Vial")},
      {"mrd-5", addPrinting("mrd", "5", "Æther Spellbomb")},
  };

  // Set code and number are tried first and win over the name, so "whatever" with MH2 and 123
  // finds mh2-123. The set code ignores case but the number does not: "12A" misses "12a". An
  // absent or empty set code or number, or a pair that matches nothing, falls back to the name,
  // which ignores case but keeps a trailing space as part of it.
  const ResolveCase cases[] = {
      {"set code in capitals", card("whatever", 1, "main", false, QString("MH2"), QString("123")), "mh2-123"},
      {"set and number win over the name",
       card("Æther Vial", 1, "main", false, QString("dst"), QString("91")), "dst-91"},
      {"number differs in case: by name",
       card("Æther Spellbomb", 1, "main", false, QString("mh2"), QString("12A")), "mrd-5"},
      {"no number: by name", card("ÆTHER SPELLBOMB", 1, "main", false, QString("mh2"), std::nullopt),
       "mrd-5"},
      {"empty number: by name", card("æther spellbomb", 1, "main", false, QString("mh2"), QString("")),
       "mrd-5"},
      {"empty set code: by name", card("Æther Spellbomb", 1, "main", false, QString(""), QString("123")),
       "mrd-5"},
      {"blank set code is looked up and misses",
       card("Æther Spellbomb", 1, "main", false, QString(" "), QString("91")), "mrd-5"},
      {"name is not trimmed", card("Æther Spellbomb ", 1), nullptr},
      {"unknown everywhere", card("Nothing", 1, "main", false, QString("zzz"), QString("1")), nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Stays empty for a case without a key, which is the expected result when nothing is found.
    std::optional<QUuid> expected;
    // at() throws on a mistyped key, so a mistake in the table cannot pass as a null id.
    if (c.expected) expected = printings.at(c.expected);
    EXPECT_EQ(store().resolveScryfallID(c.card), expected);
  }
}

}  // namespace
}  // namespace qm::test
