/*
 * Sends batches of scanned tiles through `CardStore::commit` into a migrated PostgreSQL database
 * and reads the rows back with plain SQL. Tiles that agree in printing, location and foil end up
 * in one row with their quantities added. A batch is stored whole or not at all, which is what
 * allows a failed one to be sent again. Without a location, tiles go to the one marked unassigned.
 */
#include "CardStoreFixture.h"

#include "platform/pg/PgTypes.h"

#include <string>
#include <vector>

namespace qm::test {
namespace {

// Set, number and rarity are fixed, so in these tests the printing id and the foil flag tell
// recognised tiles apart.
PendingTile recognised(const QUuid& id, const QString& name, std::int64_t quantity, bool foil = false,
                       std::optional<QString> thumb = std::nullopt) {
  return PendingTile{QUuid::createUuid(),
                     quantity,
                     thumb,
                     {},
                     {},
                     PendingTile::Kind::recognized(RecognizedCard{id, name, "tst", "1", "rare", foil})};
}

// Such a tile has no printing id; the store derives a placeholder from what was read. The default
// raw text is empty rather than absent, and the two are stored differently.
PendingTile unknown(const QString& name, const QString& set, const QString& number, std::int64_t quantity = 1,
                    const QString& raw = "") {
  return PendingTile{QUuid::createUuid(),
                     quantity,
                     std::nullopt,
                     {},
                     {},
                     PendingTile::Kind::unknown(name, set, number, raw)};
}

class CardStoreCommitTest : public CardStoreTest {
 protected:
  // "name|set|number|quantity|foil|review" of every row, sorted.
  std::string summary() {
    // Booleans joined to text read `true` and `false`, whereas one selected by itself comes back
    // as `t`, as in the time check further down.
    return db().scalar(
        "SELECT string_agg(name || '|' || set_code || '|' || collector_number || '|' || quantity || '|' || "
        "foil_flag "
        "|| '|' || needs_review, ', ' ORDER BY name, set_code, collector_number, foil_flag) FROM cards");
  }
};

TEST_F(CardStoreCommitTest, EmptyBatchSendsNothingAndAMissingUnassignedLocationWritesNothing) {
  // Leaves no location marked as unassigned, so a commit that looks for it has to fail.
  db().exec("UPDATE boxes SET is_unassigned = FALSE");
  store->commit({}, std::nullopt);  // would fail if the location were looked up
  EXPECT_THROW(store->commit({recognised(uuid(1), "Bolt", 1)}, std::nullopt), BoxStore::Error);
  EXPECT_EQ(rowCount(), 0);
}

TEST_F(CardStoreCommitTest, MergesOnPrintingLocationAndFoilWithinAndAcrossBatches) {
  const std::int64_t binder = newBox("Binder");
  // Plain Bolt gets 2 + 1 here and 5 from the next batch, 8 in all, while the 4 foils stay apart.
  // The MH2 123 tiles add up to 3 and keep the spelling of the first one.
  store->commit({recognised(uuid(1), "Bolt", 2, false, QString("/thumbs/first.png")),
                 recognised(uuid(1), "Bolt", 1),                           // same batch, same key: adds
                 recognised(uuid(1), "Bolt", 4, true),                     // foil: a row of its own
                 unknown("", "MH2", "123"), unknown("", "mh2", "123", 2),  // set code case folds
                 unknown("", "mh2", "12a"), unknown("", "mh2", "12A"),     // number case does not
                 unknown("Goyf", "", ""), unknown("Bob", "", "")},         // unreadable, told apart by name
                binder);
  // Another name and thumbnail under the same printing id still hit the same row.
  store->commit({recognised(uuid(1), "Renamed", 5, false, QString("/thumbs/second.png"))}, binder);

  // The text has 12A before 12a, which fits a collation that sorts capitals first, as bytewise
  // order does.
  EXPECT_EQ(summary(),
            "Bob|||1|false|true, Bolt|tst|1|8|false|false, Bolt|tst|1|4|true|false, Goyf|||1|false|true, "
            "Unknown — MH2 123|MH2|123|3|false|true, Unknown — MH2 12A|mh2|12A|1|false|true, "
            "Unknown — MH2 12a|mh2|12a|1|false|true");
  // The merged row keeps what it had; only quantity and the last-scan time change.
  const std::string where = "FROM cards WHERE scryfall_id = '" +
                            uuid(1).toString(QUuid::WithoutBraces).toStdString() + "' AND NOT foil_flag";
  EXPECT_EQ(db().scalar("SELECT thumbnail_path " + where), "/thumbs/first.png");
  EXPECT_EQ(db().scalar("SELECT last_scanned_at > first_scanned_at " + where), "t");
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE box_id <> " + std::to_string(binder)), "0");
}

TEST_F(CardStoreCommitTest, StoresTheColumnsOfEachKindOfTileInTheUnassignedLocation) {
  store->commit({recognised(uuid(1), "Bolt", 1), unknown("", "mh2", "123", 1, "")}, std::nullopt);
  const std::string unassignedId = std::to_string(unassigned());
  // A NULL inside the brackets makes the whole expression NULL, so `COALESCE` shows absent raw
  // text as NULL and empty text as [].
  EXPECT_EQ(db().scalar("SELECT string_agg(rarity || '|' || foil_flag || '|' || needs_review || '|' || "
                        "COALESCE('[' || raw_ocr || ']', 'NULL') || '|' || (box_id = " +
                        unassignedId + ") || '|' || scryfall_id, ', ' ORDER BY name) FROM cards"),
            "rare|false|false|NULL|true|" + uuid(1).toString(QUuid::WithoutBraces).toStdString() +
                ", unknown|false|true|[]|true|" +
                CardStore::placeholderScryfallId("mh2", "123").toString(QUuid::WithoutBraces).toStdString());
}

TEST_F(CardStoreCommitTest, AFailingThirdInsertLeavesNothingStoredAndSendsNoMore) {
  const std::int64_t binder = newBox("Binder");
  // Stored before the trigger exists, so it is not counted, and it gives the batch's first tile a
  // row to add to.
  store->commit({recognised(uuid(1), "Bolt", 1)}, binder);
  // The sequence is not rolled back, so it counts the inserts that were attempted.
  db().exec(
      "CREATE SEQUENCE attempts;"
      "CREATE FUNCTION refuse_third() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF nextval('attempts') = 3 THEN RAISE EXCEPTION 'third insert refused'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER refuse_third BEFORE INSERT ON cards FOR EACH ROW EXECUTE FUNCTION refuse_third();");
  const std::vector<PendingTile> batch{recognised(uuid(1), "Bolt", 1), recognised(uuid(2), "Shock", 1),
                                       recognised(uuid(3), "Opt", 1), recognised(uuid(4), "Ponder", 1),
                                       recognised(uuid(5), "Brainstorm", 1)};
  try {
    store->commit(batch, binder);
    FAIL() << "the commit should have failed";
  } catch (const pg::Error& e) {
    EXPECT_STREQ(e.what(), "third insert refused");
  }
  // Bolt is back at 1 and Shock is gone, so the tiles handled before the refusal were undone too.
  EXPECT_EQ(summary(), "Bolt|tst|1|1|false|false");
  EXPECT_EQ(db().scalar("SELECT last_value FROM attempts"), "3");

  // Sent again once the fault is gone, the batch counts each tile exactly once.
  db().exec("DROP TRIGGER refuse_third ON cards");
  // The same five tiles, one copy each, on top of the stored one: 6 in total, and 2 of Bolt.
  store->commit(batch, binder);
  EXPECT_EQ(db().scalar("SELECT sum(quantity) FROM cards"), "6");
  EXPECT_EQ(db().scalar("SELECT quantity FROM cards WHERE name = 'Bolt'"), "2");
}

}  // namespace
}  // namespace qm::test
