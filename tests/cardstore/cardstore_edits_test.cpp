/*
 * Covers changes to single stored rows: adding, editing, moving, deleting and replacing. A row is
 * identified by printing, location and foil, so an edit or move onto a key already in use merges
 * into the row there and removes the one it came from. Thumbnail files are real files in a
 * temporary folder, because a file may go only once its row no longer needs it and the database
 * change has succeeded. Failures are provoked with triggers and a competing session, and results
 * are read back with SQL.
 */
#include "CardStoreFixture.h"

#include "platform/pg/PgTypes.h"

#include <future>
#include <string>

namespace qm::test {
namespace {

// True while a row keeps the times flaggedRow gave it.
const std::string kOriginalTimes =
    "(first_scanned_at = '2024-01-01 00:00:00+00' AND last_scanned_at = '2024-01-02 00:00:00+00')";

class CardStoreEditsTest : public CardStoreTest {
 protected:
  // The base's early return on a skip ends just the base method. Without the second check,
  // `unassigned()` would run with no box store behind it.
  void SetUp() override {
    CardStoreTest::SetUp();
    if (IsSkipped()) return;
    box = unassigned();
    binder = newBox("Binder");
  }

  // A flagged row as a doubtful scan leaves it: thumbnail file, raw text, review flag.
  std::int64_t flaggedRow(const QUuid& id, const QString& name, std::int64_t quantity, const QString& thumb) {
    // The store creates the row, then SQL sets what `addCard` takes no argument for. The fixed
    // times in the past make a later touch visible.
    const std::int64_t row = addRow(id, name, quantity, box);
    db().exec("UPDATE cards SET needs_review = TRUE, raw_ocr = 'raw', thumbnail_path = '" +
              thumb.toStdString() +
              "', first_scanned_at = '2024-01-01 00:00:00+00', last_scanned_at = '2024-01-02 00:00:00+00' "
              "WHERE id = " +
              std::to_string(row));
    return row;
  }

  // Passes fixed set, number, rarity and foil values, so the tests vary the rest. The result is
  // empty when the row was edited in place, or the id of the row it was merged into.
  std::optional<std::int64_t> update(std::int64_t row, const QUuid& id, std::int64_t quantity,
                                     bool needsReview, std::optional<std::int64_t> toBox = std::nullopt,
                                     const QString& name = "Edited") {
    return store->updateRow(row, id, name, "ed", "7", "mythic", quantity, false, needsReview, toBox);
  }

  // Makes the given statement kind on `cards` fail from here on. The event is pasted into the SQL,
  // so it must be a trigger event such as DELETE, and the fixed function name allows one call per
  // test.
  void failOn(const std::string& event) {
    db().exec(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'refused'; END $$;"
        "CREATE TRIGGER refuse BEFORE " +
        event + " ON cards FOR EACH ROW EXECUTE FUNCTION refuse();");
  }

  std::int64_t box = 0;
  std::int64_t binder = 0;
};

TEST_F(CardStoreEditsTest, AddCardAddsToTheRowAndKeepsItsReviewFlag) {
  const std::int64_t row = addRow(uuid(1), "Bolt", 2, box);
  EXPECT_EQ(cell("COALESCE(thumbnail_path, 'NULL') || COALESCE(raw_ocr, 'NULL') || needs_review", row),
            "NULLNULLfalse");
  db().exec("UPDATE cards SET needs_review = TRUE");
  // The printing id, box and foil flag match, so the 3 copies go to the existing row (2 + 3 = 5)
  // and the differing name, set and rarity are ignored.
  store->addCard(uuid(1), "Other name", "zzz", "9", "common", 3, false, box);
  store->addCard(uuid(1), "Bolt", "tst", "1", "rare", 1, true, box);  // foil: a row of its own
  EXPECT_EQ(rowCount(), 2);
  EXPECT_EQ(cell("quantity || name || rarity || needs_review", row), "5Boltraretrue");
}

TEST_F(CardStoreEditsTest, UpdateInPlaceWritesTheEditAndNothingElse) {
  const QString thumb = makeFile("thumbs/keep.png");
  const std::int64_t row = flaggedRow(uuid(1), "Bolt", 2, thumb);
  struct Case {
    std::int64_t quantity;
    bool needsReview;
    std::optional<std::int64_t> toBox;
    const char* expected;  // quantity|review|box is binder|review flag
  };
  const Case cases[] = {
      {0, true, std::nullopt, "1|true|false"},  // below 1 counts as 1; no location keeps it
      {-3, true, binder, "1|true|true"},
      {4, true, std::nullopt, "4|true|true"},
  };
  // The cases build on each other: the second moves the row to the binder, and the third, giving
  // no location, must find it still there. The quantity replaces the old one and is not added.
  for (const Case& c : cases) {
    EXPECT_EQ(update(row, uuid(1), c.quantity, c.needsReview, c.toBox), std::nullopt);
    EXPECT_EQ(
        cell("quantity || '|' || needs_review || '|' || (box_id = " + std::to_string(binder) + ")", row),
        c.expected);
  }
  EXPECT_EQ(cell("scryfall_id || name || set_code || collector_number || rarity || foil_flag", row),
            uuid(1).toString(QUuid::WithoutBraces).toStdString() + "Editeded7mythicfalse");
  // Raw text and both times are never touched in place; the flag staying set keeps the file.
  EXPECT_EQ(cell(kOriginalTimes + " || raw_ocr || thumbnail_path", row), "trueraw" + thumb.toStdString());
  EXPECT_TRUE(QFile::exists(thumb));
}

TEST_F(CardStoreEditsTest, ClearingTheReviewFlagDropsThePathAndTheFile) {
  const QString thumb = makeFile("thumbs/review.png");
  const std::int64_t row = flaggedRow(uuid(1), "Bolt", 1, thumb);
  // Changes the printing in the same edit. No other row has this id, so the row stays in place.
  EXPECT_EQ(update(row, uuid(2), 1, false), std::nullopt);
  EXPECT_EQ(cell("COALESCE(thumbnail_path, 'NULL') || needs_review || scryfall_id", row),
            "NULLfalse" + uuid(2).toString(QUuid::WithoutBraces).toStdString());
  EXPECT_FALSE(QFile::exists(thumb));

  // Setting the flag on a row keeps its path and file.
  const QString other = makeFile("thumbs/other.png");
  // Starts unflagged, with a path set by SQL, to test the opposite change of the flag.
  const std::int64_t plain = addRow(uuid(3), "Shock", 1, box);
  db().exec("UPDATE cards SET thumbnail_path = '" + other.toStdString() +
            "' WHERE id = " + std::to_string(plain));
  update(plain, uuid(3), 1, true);
  EXPECT_EQ(cell("thumbnail_path", plain), other.toStdString());
  EXPECT_TRUE(QFile::exists(other));
}

TEST_F(CardStoreEditsTest, UpdateOntoAnotherRowsKeyMergesIntoIt) {
  const QString thumb = makeFile("thumbs/merged-away.png");
  const std::int64_t target = addRow(uuid(1), "Bolt", 3, binder);
  // Runs before the second row exists, so it ages the target alone and the merge's new scan time
  // stands out.
  db().exec("UPDATE cards SET last_scanned_at = '2020-01-01 00:00:00+00'");
  const std::int64_t row = flaggedRow(uuid(2), "Unknown", 5, thumb);

  // The copies merged are those of the edit, not the 5 in the row: 0 counts as 1, giving 3 + 1 =
  // 4. The target keeps its own name and rarity.
  EXPECT_EQ(update(row, uuid(1), 0, false, binder), target);  // quantity 0 adds 1
  EXPECT_EQ(rowCount(), 1);
  EXPECT_EQ(cell("quantity || name || rarity || needs_review || (last_scanned_at > '2020-01-01')", target),
            "4Boltrarefalsetrue");
  EXPECT_FALSE(QFile::exists(thumb));
  // The merge removed this row, so a further edit of its id fails like one of an id that never
  // existed.
  EXPECT_THROW(update(row, uuid(1), 1, false), CardStore::Error);
  try {
    update(12345, uuid(1), 1, false);
    FAIL() << "an unknown row id should fail";
  } catch (const CardStore::Error& e) {
    EXPECT_EQ(e, CardStore::Error::rowNotFound());
  }
}

TEST_F(CardStoreEditsTest, AFailingMergeDeleteLeavesBothRowsAndTheFile) {
  const QString thumb = makeFile("thumbs/kept.png");
  const std::int64_t target = addRow(uuid(1), "Bolt", 3, box);
  const std::int64_t row = flaggedRow(uuid(2), "Unknown", 5, thumb);
  failOn("DELETE");
  EXPECT_THROW(update(row, uuid(1), 2, false), pg::Error);
  // Still 3 and not 5: adding to the target and deleting the source succeed or fail together.
  EXPECT_EQ(cell("quantity", target), "3");
  EXPECT_EQ(cell("quantity::text || needs_review", row), "5true");
  EXPECT_TRUE(QFile::exists(thumb));

  // The trigger is still in place, so a plain delete fails too, and the file has to outlive the
  // attempt because its row does.
  EXPECT_THROW(store->deleteRow(row), pg::Error);
  EXPECT_EQ(rowCount(), 2);
  EXPECT_TRUE(QFile::exists(thumb));
}

// Copies another writer adds to the merge target while the merge is under way (a deck
// materialized into the location, say) are kept, not overwritten by a stale reading.
TEST_F(CardStoreEditsTest, AMergeWaitsForAConcurrentWriterOfTheTargetRowAndKeepsItsCopies) {
  const std::int64_t target = addRow(uuid(1), "Bolt", 3, box);
  const std::int64_t row = addRow(uuid(2), "Shock", 5, box);
  bool sawWaiter = false;
  std::optional<std::int64_t> mergedInto;
  database->client()->withSession([&](pg::Session& other) {
    other.execute(log(), "BEGIN");
    // The uncommitted update keeps the target row locked until this session commits.
    other.execute(log(), "UPDATE cards SET quantity = quantity + 10 WHERE id = $1", {pg::bind(target)});
    // Needs a thread of its own, since the merge blocks on that lock. `launch::async` forces one;
    // a deferred call would start at `get()`, after the commit, and never have to wait.
    auto pending = std::async(std::launch::async, [&] { return update(row, uuid(1), 2, false); });
    sawWaiter = sawLockWaiter();
    // Has to come before `get()`, or both sides would wait for each other. It also runs when no
    // waiter was seen, so the test fails instead of hanging.
    other.execute(log(), "COMMIT");
    mergedInto = pending.get();
  });
  EXPECT_TRUE(sawWaiter);
  EXPECT_EQ(mergedInto, target);
  // 3 stored, 10 from the other session and 2 from the edit; a total taken from the old reading
  // would be 5.
  EXPECT_EQ(cell("quantity", target), "15");
  EXPECT_EQ(rowCount(), 1);
}

TEST_F(CardStoreEditsTest, MoveRowCarriesTheRowOrMergesIntoTheOneThere) {
  const std::int64_t row = flaggedRow(uuid(1), "Bolt", 2, "/nowhere/t.png");
  store->moveRow(row, binder);
  const std::string moved = db().scalar("SELECT id FROM cards WHERE box_id = " + std::to_string(binder));
  // `std::stoll` throws on empty text, so a failed move has to stop here.
  ASSERT_FALSE(moved.empty());
  // A move gives the row a new id, so the old one must not be used afterwards. Review data and
  // scan times come along unchanged.
  EXPECT_NE(std::stoll(moved), row);
  EXPECT_EQ(cell("quantity::text || needs_review || raw_ocr || thumbnail_path || " + kOriginalTimes,
                 std::stoll(moved)),
            "2trueraw/nowhere/t.pngtrue");

  const std::int64_t second = addRow(uuid(1), "Bolt", 3, box);
  // The binder already holds this printing, so 2 + 3 copies end up in its row.
  store->moveRow(second, binder);
  EXPECT_EQ(rowCount(), 1);
  EXPECT_EQ(cell("quantity", std::stoll(moved)), "5");
  store->moveRow(second, box);  // gone: no error, no change
  EXPECT_EQ(rowCount(), 1);
}

TEST_F(CardStoreEditsTest, DeleteRowRemovesOnlyThumbnailsInsideTheFolder) {
  struct Case {
    QString path;
    bool fileRemains;
  };
  const QString outside = makeFile("outside/a.png");
  // The folder's name begins with "thumbs" as well, so comparing paths as bare text would wrongly
  // take this file as inside.
  const QString sibling = makeFile("thumbs2/b.png");
  const QString climbing = makeFile("thumbs/../outside/c.png");
  const QString inside = makeFile("thumbs/d.png");
  ASSERT_TRUE(QFile::link(outside, root.filePath("thumbs/link.png")));
  const Case cases[] = {
      {outside, true},
      {sibling, true},
      {root.filePath("thumbs/../outside/c.png"), true},
      {root.filePath("thumbs/link.png"), true},  // the link's target lies outside
      {inside, false},
      {root.filePath("thumbs/missing.png"), false},  // already gone: no error
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new printing for each case, with the path then set by SQL to the one under test.
    const std::int64_t row = addRow(uuid(++n), "Card", 1, box);
    db().exec("UPDATE cards SET thumbnail_path = '" + c.path.toStdString() +
              "' WHERE id = " + std::to_string(row));
    store->deleteRow(row);
    EXPECT_EQ(rowCount(), 0) << c.path.toStdString();
  }
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(QFile::exists(sibling));
  EXPECT_TRUE(QFile::exists(climbing));
  EXPECT_FALSE(QFile::exists(inside));
  store->deleteRow(999);  // a missing row is no error
}

TEST_F(CardStoreEditsTest, UpsertReplacingReplacesTheRowHeldThereOrUsesTheFallback) {
  auto pulled = [](const QString& name, const QString& set, const QString& number, const QString& rarity,
                   std::int64_t quantity, std::optional<QString> thumb, std::int64_t boxId, bool review,
                   std::optional<QString> raw) {
    // Printing and foil are the same in each row built here, so the location alone decides whether
    // it meets a stored row.
    return CardRow{0,  uuid(1), name,  set,    number, rarity, quantity,           false,       thumb,
                   {}, {},      boxId, review, raw,    9.0,    QString("Instant"), QString("R")};
  };
  CardRow incoming = pulled("Bolt", "tst", "1", "rare", 3, QString("/t/first.png"), 0, false, QString("raw"));
  store->upsertReplacing(incoming, box);  // location 0: the fallback
  const std::int64_t row =
      std::stoll(db().scalar("SELECT id FROM cards WHERE box_id = " + std::to_string(box)));

  incoming = pulled("Bolt (new)", "TST", "01", "uncommon", 5, std::nullopt, box, true, QString("other raw"));
  store->upsertReplacing(incoming, binder);
  EXPECT_EQ(rowCount(), 1);
  // Quantity 5 replaces the 3 instead of making 8, and name, set, number, rarity and flag are the
  // incoming ones. The stored thumbnail and raw text stay, even though other raw text came in.
  EXPECT_EQ(cell("quantity::text || name || set_code || collector_number || rarity || needs_review || "
                 "thumbnail_path || "
                 "raw_ocr",
                 row),
            "5Bolt (new)TST01uncommontrue/t/first.pngraw");

  // The binder has no such row yet, so this one is added with its own thumbnail; the fallback is
  // ignored because the row names a location.
  incoming = pulled("Bolt", "tst", "1", "rare", 1, QString("/t/second.png"), binder, false, std::nullopt);
  store->upsertReplacing(incoming, box);
  EXPECT_EQ(rowCount(), 2);
  EXPECT_EQ(db().scalar("SELECT thumbnail_path FROM cards WHERE box_id = " + std::to_string(binder)),
            "/t/second.png");
}

}  // namespace
}  // namespace qm::test
