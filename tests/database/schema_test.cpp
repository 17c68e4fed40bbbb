/*
 * Checks the rules that the migrated database itself enforces, by sending raw SQL through db() and
 * reading back single values as text. A statement the database refuses is expected to surface as
 * std::runtime_error, so a broken key or reference shows up as an exception. The helpers supply
 * the unassigned box and a fixed card in which only the box and the finish vary.
 */
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

class SchemaTest : public test::MigratedTest {
 protected:
  // No test inserts this row, so it has to come with the migrated schema.
  std::string unassignedId() { return db().scalar("SELECT id FROM boxes WHERE is_unassigned"); }
  // boxId is spliced in unquoted and must be the text of a numeric id. All other values are fixed,
  // so two calls with the same box and finish describe the same row.
  void insertCard(const std::string& boxId, bool foil) {
    db().exec(
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id) "
        "VALUES ('6a8ab5f7-4b2b-4b55-9d2a-7b9bd5d5b0e1', 'Lightning Bolt', 'lea', '161', 'common', 1, " +
        std::string(foil ? "true" : "false") + ", " + boxId + ")");
  }
};

// The statements of the stores can be served by an index (the planner is told to avoid
// sequential scans so that empty tables still show which index fits).
TEST_F(SchemaTest, LookupsHaveAnIndex) {
  struct Case {
    const char* query;
    const char* index;
  } cases[] = {
      {"SELECT * FROM scryfall_cards WHERE lower(name) = 'shock'", "scryfall_cards_lower_name_idx"},
      {"SELECT * FROM scryfall_cards WHERE lower(name) LIKE '%bolt%'", "scryfall_cards_lower_name_trgm_idx"},
      {"SELECT * FROM scryfall_cards WHERE set_code = 'lea' AND collector_number = '161'",
       "scryfall_cards_printing_idx"},
      {"SELECT * FROM scryfall_cards WHERE lower(set_code) = 'lea'", "scryfall_cards_lower_set_code_idx"},
      {"SELECT * FROM cards WHERE box_id = 1", "cards_box_id_idx"},
      {"SELECT * FROM cards WHERE needs_review", "cards_needs_review_idx"},
      {"SELECT * FROM cards ORDER BY last_scanned_at DESC LIMIT 20", "cards_last_scanned_at_idx"},
      {"SELECT * FROM cards WHERE lower(name) = 'shock'", "cards_lower_name_idx"},
      {"SELECT * FROM deck_cards WHERE deck_id = 1", "deck_cards_deck_id_idx"},
  };
  for (const Case& c : cases) {
    // SET and EXPLAIN travel in one string so that the planner setting is in force on the session
    // that explains the query.
    const std::string plan =
        db().scalar(std::string("SET enable_seqscan = off; EXPLAIN (FORMAT JSON) ") + c.query);
    EXPECT_NE(plan.find(c.index), std::string::npos) << c.query << "\n" << plan;
  }
}

TEST_F(SchemaTest, ALocationHoldingRowsCannotBeDeletedAndAnEmptyOneCan) {
  db().exec("INSERT INTO boxes (name) VALUES ('Binder'), ('Empty')");
  const std::string binder = db().scalar("SELECT id FROM boxes WHERE name = 'Binder'");
  insertCard(binder, false);
  // The card still refers to the box, so the delete must fail, and the count that follows shows
  // the card was not removed along with it.
  EXPECT_THROW(db().exec("DELETE FROM boxes WHERE id = " + binder), std::runtime_error);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards"), "1");
  EXPECT_NO_THROW(db().exec("DELETE FROM boxes WHERE name = 'Empty'"));
}

TEST_F(SchemaTest, DeletingADeckTakesItsLinesWithIt) {
  const std::string deck = db().scalar("INSERT INTO decks (name) VALUES ('Burn') RETURNING id");
  // Both lines share name, board and finish, so the table has to accept such repeats within a
  // deck.
  db().exec("INSERT INTO deck_cards (deck_id, name, quantity, board, foil_flag) VALUES (" + deck +
            ", 'Shock', 4, 'main', false), (" + deck + ", 'Shock', 2, 'main', false)");
  db().exec("DELETE FROM decks WHERE id = " + deck);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM deck_cards"), "0");
}

TEST_F(SchemaTest, KeysAndDefaults) {
  const std::string box = unassignedId();
  insertCard(box, false);
  insertCard(box, true);  // the other finish is a row of its own
  EXPECT_THROW(insertCard(box, false), std::runtime_error);
  // insertCard names none of these columns, so both rows matching proves the defaults. A NULL
  // timestamp would fail the comparison, so the stamps must be filled in.
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE needs_review = false AND thumbnail_path IS NULL "
                        "AND raw_ocr IS NULL AND first_scanned_at <= NOW() AND last_scanned_at <= NOW()"),
            "2");
  // The first insert collides on the name of the existing row, the second on the flag alone, since
  // its name is new.
  EXPECT_THROW(db().exec("INSERT INTO boxes (name) VALUES ('Unassigned')"), std::runtime_error);
  EXPECT_THROW(db().exec("INSERT INTO boxes (name, is_unassigned) VALUES ('Second', true)"),
               std::runtime_error);
}

}  // namespace
}  // namespace qm
