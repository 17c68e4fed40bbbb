/*
 * Checks how a deck is compared with the library and how its lacking copies are added to a
 * location. Coverage matches deck lines to library rows by name over all boxes, while materialize
 * works on one box and keeps printings and foil apart. Each test seeds boxes, library rows and a
 * deck, then compares returned counts and, for materialize, the cards table. The last test runs
 * materialize on a second thread against an open transaction, to show that two runs on one box do
 * not both add the copies.
 */
#include "DeckStoreTest.h"

#include <gmock/gmock.h>

#include <QHash>

#include <chrono>
#include <future>
#include <thread>

namespace qm::test {
namespace {

using ::testing::IsEmpty;
using Counts = DeckStore::MaterializeResult;

// Names match without regard to case, also for Æ, but are not trimmed: "Sol Ring " finds none of
// the three Sol Ring copies. The total ignores box, printing and foil, so the Vial line gets 2 + 1
// = 3 even though it names one exact printing. It is not capped by what the deck asks for:
// Homebrew Card wants 1 and reports 5.
TEST_F(DeckStoreTest, CoverageGivesEachLineTheLibraryTotalOfItsName) {
  const auto binder = addBox("Binder");
  const auto shelf = addBox("Shelf");
  addLibraryRow(QUuid::createUuid(), "Æther Vial", 2, false, binder);
  addLibraryRow(QUuid::createUuid(), "ÆTHER VIAL", 1, true, shelf);  // another printing, foil, elsewhere
  addLibraryRow(QUuid::createUuid(), "Urza's Saga", 1, false, binder);
  addLibraryRow(QUuid::createUuid(), "Ygra, Eater of All", 1, false, shelf);
  // Quotes, braces, commas, backslashes and the word null all have a meaning in a PostgreSQL array
  // literal. These names must still be compared as plain text.
  addLibraryRow(QUuid::createUuid(), R"(Odd "Name" {x}, \ y)", 2, false, binder);
  addLibraryRow(QUuid::createUuid(), "null", 1, false, binder);
  addLibraryRow(QUuid::createUuid(), "homebrew card", 5, false, binder);
  addLibraryRow(QUuid::createUuid(), "Sol Ring", 3, false, binder);
  addPrinting("tst", "1", "Æther Vial");

  const auto deck = store().createDeck("D", std::nullopt, std::nullopt, std::nullopt);
  // Ygra stands on two boards, and both lines report the same single copy. Owned copies are not
  // shared out between lines of one name.
  store().replaceCards(
      deck,
      {card("æther vial", 4, "main", false, QString("tst"), QString("1")), card("Urza's Saga", 1, "main"),
       card("Ygra, Eater of All", 1, "commander"), card("Ygra, Eater of All", 1, "main"),
       card(R"(Odd "Name" {x}, \ y)", 1, "side"), card("NULL", 2, "maybe"), card("Homebrew Card", 1, "side"),
       card("Sol Ring ", 1, "main"), card("Missing Card", 2, "main")});

  // Keyed by the name as the deck line spells it, not as the library does.
  const QHash<QString, std::int64_t> expected = {
      {"æther vial", 3}, {"Urza's Saga", 1},   {"Ygra, Eater of All", 1}, {R"(Odd "Name" {x}, \ y)", 2},
      {"NULL", 1},       {"Homebrew Card", 5},  // not resolved to a printing, still counted by name
      {"Sol Ring ", 0},  {"Missing Card", 0},
  };

  const auto coverage = store().coverage(deck);
  const auto lines = store().cards(deck);
  // The loop indexes both lists with one counter, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(coverage.lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].name.toStdString());
    EXPECT_EQ(coverage.lines[i].card, lines[i]);
    // The default of -1 makes a line that is missing from the table fail, where 0 could pass as a
    // card nobody owns.
    EXPECT_EQ(coverage.lines[i].owned, expected.value(lines[i].name, -1));
  }
  // Counts add up quantities, not lines, and the commander belongs to the main count: Vial 4, Saga
  // 1, Ygra 1 as commander and 1 in main, Sol Ring 1, Missing Card 2.
  EXPECT_EQ(coverage.mainCount(), 4 + 1 + 1 + 1 + 1 + 2);
  EXPECT_EQ(coverage.sideboardCount(), 2);
  EXPECT_EQ(coverage.maybeboardCount(), 2);
}

TEST_F(DeckStoreTest, ADeckWithoutLinesHasNoCoverageAndNothingToMaterialize) {
  const auto box = addBox("Empty");
  const auto deck = store().createDeck("D", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_THAT(store().coverage(deck).lines, IsEmpty());
  EXPECT_EQ(store().materialize(deck, box), (Counts{0, 0, 0}));
  // An id no deck has is treated like a deck without lines: zero counts and no error.
  EXPECT_EQ(store().materialize(deck + 100, box), (Counts{0, 0, 0}));
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards"), "0");
}

// The columns of one cards row that materialize decides or must leave alone, compared field by
// field.
struct LibraryRow {
  std::string name, setCode, number, rarity;
  std::int64_t quantity;
  bool foil, needsReview;
  bool operator==(const LibraryRow&) const = default;
};

// Lets GoogleTest print a differing row as readable text.
std::ostream& operator<<(std::ostream& os, const LibraryRow& r) {
  return os << r.name << " " << r.setCode << "/" << r.number << " " << r.rarity << " x" << r.quantity
            << (r.foil ? " foil" : "") << (r.needsReview ? " review" : "");
}

// Alpha wants 4 and has 1, so 3 are added. Beta wants 2 foils and the 3 plain copies do not help,
// so 2 are added. Gamma ends at 2, its main line's count, with the side line adding no further
// copy. Epsilon gets 2 because the 5 in the other box do not count, and Delta wants 0 and adds no
// row. That makes 8 copies over 4 lines.
TEST_F(DeckStoreTest, MaterializeAddsWhatTheLocationLacksPerPrintingAndFoil) {
  const auto target = addBox("Deck Box");
  const auto other = addBox("Binder");
  const QUuid a = addPrinting("a", "1", "Alpha", "rare");
  const QUuid b = addPrinting("b", "2", "Beta", "uncommon");
  const QUuid c = addPrinting("c", "3", "Gamma");
  addPrinting("d", "4", "Delta");
  const QUuid e = addPrinting("e", "5", "Epsilon", "mythic");
  addLibraryRow(a, "Alpha", 1, false, target);
  addLibraryRow(b, "Beta", 3, false, target);  // the deck asks for foil
  addLibraryRow(c, "Gamma", 1, false, target);
  addLibraryRow(e, "Epsilon", 5, false, other);  // another location does not count

  const auto deck = store().createDeck("Deck Box", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(deck,
                       {card("Alpha", 4, "main", false, QString("A"), QString("1")),
                        card("Beta", 2, "main", true, QString("B"), QString("2")), card("Gamma", 2, "main"),
                        card("Gamma", 1, "side"), card("Delta", 0, "main"), card("Epsilon", 2, "main"),
                        card("Unknown Thing", 4, "main"), card("Other Unknown", 4, "side")});

  // The last count is of deck lines without a printing, not of their copies: two lines wanting 4
  // each give 2. The sideboard line is among them.
  EXPECT_EQ(store().materialize(deck, target), (Counts{3 + 2 + 1 + 2, 4, 2}));

  // Reads the target box afresh at each call, so it can be compared before and after the second
  // run. A row with a thumbnail path or OCR text would drop out and fail the comparison. False
  // sorts before true, which puts plain Beta ahead of foil Beta.
  const auto rows = [&] {
    std::vector<LibraryRow> out;
    const auto result =
        client()
            .query(
                log(),
                "SELECT name, set_code, collector_number, rarity, quantity, foil_flag, needs_review FROM "
                "cards "
                "WHERE box_id = $1 AND thumbnail_path IS NULL AND raw_ocr IS NULL ORDER BY name, foil_flag",
                {pg::bind(target)})
            .decode<std::string, std::string, std::string, std::string, std::int64_t, bool, bool>();
    for (const auto& [n, s, num, r, q, f, review] : result) out.push_back({n, s, num, r, q, f, review});
    return out;
  };
  const std::vector<LibraryRow> expected = {
      {"Alpha", "tst", "1", "common", 4, false, false},  // the existing row grew; its columns stay
      {"Beta", "tst", "1", "common", 3, false, false},
      {"Beta", "B", "2", "uncommon", 2, true, false},  // deck line's texts, catalogue's rarity
      {"Epsilon", "", "", "mythic", 2, false, false},  // resolved by name: no set code or number
      {"Gamma", "tst", "1", "common", 2, false, false},
  };
  EXPECT_EQ(rows(), expected);

  // A second run finds the wanted copies in place and adds nothing, but it still reports the two
  // unresolved lines.
  EXPECT_EQ(store().materialize(deck, target), (Counts{0, 0, 2}));
  EXPECT_EQ(rows(), expected);
}

TEST_F(DeckStoreTest, MaterializeWaitsForAnotherHoldingTheLocationAndThenFindsNothingMissing) {
  const auto target = addBox("Deck Box");
  const QUuid a = addPrinting("a", "1", "Alpha");
  const auto deck = store().createDeck("Deck Box", std::nullopt, std::nullopt, std::nullopt);
  store().replaceCards(deck, {card("Alpha", 4)});

  // Another materializer of the same location: it holds the location and adds the copies.
  bool sawWaiter = false;
  Counts counts;
  // BEGIN, the lock, the insert and COMMIT must all go over one connection, which the session
  // provides. On separate connections they would not form one transaction.
  client().withSession([&](pg::Session& other) {
    other.execute(log(), "BEGIN");
    // This row lock conflicts with another of its kind, but not with the weaker key-share lock
    // that a foreign key check takes. A materializer is held up only if it asks for a conflicting
    // lock itself.
    other.execute(log(), "SELECT 1 FROM boxes WHERE id = $1 FOR NO KEY UPDATE", {pg::bind(target)});
    other.execute(
        log(),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id) VALUES ($1, 'Alpha', 'a', '1', 'common', 4, FALSE, $2)",
        {pg::bind(a), pg::bind(target)});
    // The async policy is needed: a deferred call would not start before get(), and the loop below
    // would find nobody waiting.
    auto pending = std::async(std::launch::async, [&] { return store().materialize(deck, target); });
    // Polls for about 30 seconds at most, and ends as soon as a session of this database waits on
    // a lock.
    for (int i = 0; i < 3000 && !sawWaiter; ++i) {
      sawWaiter = db().scalar(
                      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock'") != "0";
      if (!sawWaiter) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Commits even when no waiter was seen, so a failing test ends instead of hanging. It must
    // come before get(), because the other thread cannot finish while the lock is held.
    other.execute(log(), "COMMIT");
    counts = pending.get();
  });

  EXPECT_TRUE(sawWaiter);
  EXPECT_EQ(counts, (Counts{0, 0, 0}));
  // A materializer that had counted before the commit would have added its own 4 and made the sum
  // 8.
  EXPECT_EQ(db().scalar("SELECT sum(quantity) FROM cards"), "4");
}

}  // namespace
}  // namespace qm::test
