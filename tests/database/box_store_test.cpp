/*
 * Exercises creating, listing, renaming and deleting locations in the boxes table, together with
 * the errors that refusals raise. The fixture's tests run on a migrated database whose boxes table
 * already holds one row, Unassigned, marked by is_unassigned, so expected counts and name lists
 * include it. They act through the store, then inspect or upset the table with direct SQL. Domain
 * refusals arrive as BoxStore::Error; other server failures arrive as DatabaseError from create,
 * while rename lets pg::Error through.
 */
#include "database/BoxStore.h"

#include "DatabaseTestSupport.h"
#include "database/DatabaseError.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(BoxStoreErrorTest, TextsAndEquality) {
  using E = BoxStore::Error;
  EXPECT_EQ(E::duplicateName("Binder 'A'").description(),
            "A location named 'Binder 'A'' already exists. Try a different name.");
  EXPECT_EQ(E::cannotDeleteUnassigned().description(), "The Unassigned location can't be deleted.");
  EXPECT_EQ(E::boxNotEmpty().description(), "This location still has cards in it.");
  EXPECT_EQ(E::notFound().description(), "Location not found.");
  EXPECT_EQ(E::duplicateName("a"), E::duplicateName("a"));
  // Equality covers the name an error carries, case included, and not just the kind of error.
  EXPECT_FALSE(E::duplicateName("a") == E::duplicateName("A"));
  EXPECT_FALSE(E::notFound() == E::boxNotEmpty());
}

class BoxStoreTest : public test::StoreTest<BoxStore> {
 protected:
  // Fills a location by direct SQL, so the delete test needs no card store. Both numbers are
  // integers and can be joined into the statement without quoting.
  void addCard(std::int64_t boxId, int quantity) {
    db().exec(
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id) "
        "VALUES (gen_random_uuid(), 'Shock', 'm19', '156', 'common', " +
        std::to_string(quantity) + ", false, " + std::to_string(boxId) + ")");
  }
  // Id order is creation order here, so a renamed location keeps its place: Binder becoming Trade
  // binder gives "Unassigned,Trade binder,Deck box".
  std::string names() { return db().scalar("SELECT string_agg(name, ',' ORDER BY id) FROM boxes"); }

  // Runs f and returns the BoxStore::Error it throws, by value, for comparison. Exceptions of
  // other types pass through and fail the test.
  template <typename F>
  static BoxStore::Error storeError(F&& f) {
    try {
      f();
    } catch (const BoxStore::Error& e) {
      return e;
    }
    ADD_FAILURE() << "no BoxStore::Error";
    // Returned only because a value is needed. A test that expects notFound still fails, through
    // the failure recorded above.
    return BoxStore::Error::notFound();
  }
};

// The id is read once; later changes to the table do not reach the cached answer.
TEST_F(BoxStoreTest, UnassignedIdIsReadOnceByItsFlag) {
  const std::int64_t id = store->unassignedBoxId();
  EXPECT_EQ(std::to_string(id), db().scalar("SELECT id FROM boxes WHERE is_unassigned"));
  db().exec("UPDATE boxes SET is_unassigned = false");
  EXPECT_EQ(store->unassignedBoxId(), id);
}

TEST_F(BoxStoreTest, MissingUnassignedRowIsNotFoundUntilOneExists) {
  db().exec("UPDATE boxes SET is_unassigned = false");
  EXPECT_EQ(storeError([&] { store->unassignedBoxId(); }), BoxStore::Error::notFound());
  // Deleting an unknown id is normally silent. Here it reports notFound because the Unassigned
  // location has to be identified first, and no row carries the flag.
  EXPECT_EQ(storeError([&] { store->deleteBox(12345); }), BoxStore::Error::notFound());
  // A failed lookup must not be cached: once the flag is back, the same store object has to find
  // the row.
  db().exec("UPDATE boxes SET is_unassigned = true WHERE name = 'Unassigned'");
  EXPECT_EQ(std::to_string(store->unassignedBoxId()),
            db().scalar("SELECT id FROM boxes WHERE is_unassigned"));
}

TEST_F(BoxStoreTest, CreatedLocationsAreListedByNameWithTheUnassignedOneAmongThem) {
  const std::int64_t zeta = store->createBox("Zeta");
  const std::int64_t alpha = store->createBox("  Alpha binder ");  // stored as passed
  const std::int64_t unassigned = store->unassignedBoxId();
  EXPECT_NE(zeta, alpha);

  const std::vector<Box> boxes = store->listBoxes();
  // Two created locations plus the migrated one. Zeta was created first yet comes last, so the
  // order follows the name and not the id.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].id, alpha);
  EXPECT_EQ(boxes[0].name, "  Alpha binder ");
  EXPECT_FALSE(boxes[0].isUnassigned);
  EXPECT_EQ(boxes[1].id, unassigned);
  EXPECT_EQ(boxes[1].name, "Unassigned");
  EXPECT_TRUE(boxes[1].isUnassigned);
  EXPECT_EQ(boxes[2].id, zeta);
  EXPECT_FALSE(boxes[2].isUnassigned);
  // created_at comes from the server's clock, to the microsecond.
  EXPECT_EQ(pg::formatTimestamp(boxes[2].createdAt),
            db().scalar("SELECT to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || '+00' "
                        "FROM boxes WHERE name = 'Zeta'"));
}

TEST_F(BoxStoreTest, CreatingADuplicateNameFailsWithTheNameAsPassed) {
  store->createBox("Binder");
  EXPECT_EQ(storeError([&] { store->createBox("Binder"); }), BoxStore::Error::duplicateName("Binder"));
  EXPECT_EQ(storeError([&] { store->createBox("Unassigned"); }).description(),
            "A location named 'Unassigned' already exists. Try a different name.");
  EXPECT_EQ(names(), "Unassigned,Binder");
}

TEST_F(BoxStoreTest, OtherServerErrorsOfCreateCarryDomainCodeAndMessage) {
  // The existing row Unassigned has 10 characters and satisfies the new constraint, so it can be
  // added; the name tried below has 18 and violates it. This gives create a server error that is
  // not a duplicate name.
  db().exec("ALTER TABLE boxes ADD CONSTRAINT short_names CHECK (length(name) <= 12)");
  try {
    store->createBox("A rather long name");
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.domain(), "BoxStore.create");
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(e.description(),
              "Database error: new row for relation \"boxes\" violates check constraint \"short_names\"");
  }
}

TEST_F(BoxStoreTest, RenameChangesOneLocationAndPassesTheServersUniqueViolationOn) {
  const std::int64_t binder = store->createBox("Binder");
  store->createBox("Deck box");
  store->renameBox(binder, "Trade binder");
  EXPECT_EQ(names(), "Unassigned,Trade binder,Deck box");

  try {
    store->renameBox(binder, "Deck box");
    ADD_FAILURE() << "no error";
  } catch (const pg::Error& e) {
    // 23505 is PostgreSQL's unique_violation. Create turns the same condition into duplicateName,
    // but callers of rename have to handle the raw server error.
    EXPECT_EQ(e.sqlstate(), "23505");
  }
  EXPECT_EQ(names(), "Unassigned,Trade binder,Deck box");

  // Renaming an id that matches no row is an error, unlike deleting one.
  EXPECT_EQ(storeError([&] { store->renameBox(binder + 1000, "Ghost"); }), BoxStore::Error::notFound());
  EXPECT_EQ(names(), "Unassigned,Trade binder,Deck box");
}

TEST_F(BoxStoreTest, TheRenamedUnassignedLocationKeepsItsRole) {
  const std::int64_t id = store->unassignedBoxId();
  store->renameBox(id, "Inbox");
  BoxStore fresh(database);  // reads the table, not a cache
  EXPECT_EQ(fresh.unassignedBoxId(), id);
  EXPECT_EQ(storeError([&] { fresh.deleteBox(id); }), BoxStore::Error::cannotDeleteUnassigned());
}

TEST_F(BoxStoreTest, DeleteRefusesTheUnassignedLocationBeforeReadingCards) {
  db().exec("DROP TABLE cards");  // any read of cards would now fail
  EXPECT_EQ(storeError([&] { store->deleteBox(store->unassignedBoxId()); }),
            BoxStore::Error::cannotDeleteUnassigned());
}

TEST_F(BoxStoreTest, DeleteRefusesALocationHoldingAnyRowAndRemovesAnEmptyOne) {
  const std::int64_t full = store->createBox("Full");
  const std::int64_t empty = store->createBox("Empty");
  addCard(full, 0);  // a row counts whatever its quantity
  EXPECT_EQ(storeError([&] { store->deleteBox(full); }), BoxStore::Error::boxNotEmpty());
  store->deleteBox(empty);
  store->deleteBox(empty + 1000);  // no such location: nothing to delete
  EXPECT_EQ(names(), "Unassigned,Full");
}

}  // namespace
}  // namespace qm
