/*
 * Checks the card mirror, the sync cursors and the queue of pending changes against a real SQLite
 * file in a temporary directory. The fixture opens the cache, while raw() and exec() reach the
 * same file through short-lived second connections, to read columns directly and to plant values
 * the cache would not write itself. The last test needs no database: it checks the JSON form in
 * which a queued change is stored.
 */
#include "model/JsonCoding.h"
#include "sync/LocalCache.h"
#include "sync/Mutation.h"
#include "sync/SyncTestSupport.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <limits>

namespace qm::test {
namespace {

class LocalCacheTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs without a
  // directory to hold its file.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    cache = std::make_unique<LocalCache>(path());
  }
  QString path() const { return dir.filePath("cache.sqlite"); }
  // Another connection, for what the operations never read.
  std::string raw(const std::string& sql) {
    SQLite::Database db(path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement s(db, sql);
    // Gives only the first column of the first row. No row yields an empty string and SQL NULL
    // yields the text "NULL", so a test can tell the two apart.
    if (!s.executeStep()) return {};
    return s.getColumn(0).isNull() ? std::string("NULL") : s.getColumn(0).getString();
  }
  void exec(const std::string& sql) {
    SQLite::Database db(path().toStdString(), SQLite::OPEN_READWRITE);
    db.exec(sql);
  }

  // Declared before the cache so that it is destroyed after it: the database is closed before its
  // directory is removed.
  QTemporaryDir dir;
  std::unique_ptr<LocalCache> cache;
};

// The 123456 microseconds are there to show what storage drops: the mirror keeps 123 milliseconds,
// while the queue payload gives back the full value.
CardRow fullCard(std::int64_t id) {
  CardRow c = serverCard(id, printing(int(id)), 3, true, at(1700000000, 123456));
  c.thumbnailPath = "t.png";
  c.rawOcr = "ocr";
  c.priceUSD = 1.5;
  c.typeLine = "Creature";
  c.colorIdentity = "W,U";
  c.boxId = 4;
  return c;
}

TEST_F(LocalCacheTest, MigrationsApplyOnceAndKeepRows) {
  cache->upsert({fullCard(1)}, std::nullopt);
  // Card 2 goes only into the queue, which is why the mirror still counts one row below.
  cache->enqueue(Mutation::upsertCard(fullCard(2)));
  cache.reset();
  cache = std::make_unique<LocalCache>(path());
  EXPECT_EQ(cache->count(), 1);
  EXPECT_EQ(cache->pendingCount(), 1);
  EXPECT_EQ(raw("SELECT group_concat(name, ',') FROM (SELECT name FROM cache_migrations ORDER BY rowid)"),
            "v1_cards_mirror,v1_sync_state,v1_pending_mutations,v2_set_aside_mutations");
}

TEST_F(LocalCacheTest, UpsertReplacesRowsAndKeepsServerTime) {
  cache->upsert({}, std::nullopt);
  EXPECT_EQ(cache->count(), 0);

  // Same id as the full card in the batch, but without its optional fields, so a merge instead of
  // a replacement would show up as leftover values.
  CardRow later = serverCard(1, printing(9), 7, false, at(1700000100));
  cache->upsert({fullCard(1), later}, at(1700000500));
  EXPECT_EQ(cache->recent(10), std::vector<CardRow>{later});  // optionals cleared, later row wins
  EXPECT_EQ(raw("SELECT server_updated_at FROM cards"), "2023-11-14T22:21:40.000Z");
  // An upsert without a server time still replaces the card's own fields, but must leave the
  // stored server_updated_at as it was.
  cache->upsert({fullCard(1)}, std::nullopt);
  EXPECT_EQ(raw("SELECT server_updated_at FROM cards"), "2023-11-14T22:21:40.000Z");
  EXPECT_EQ(raw("SELECT first_scanned_at FROM cards"), "2023-11-14T22:13:20.123Z");

  CardRow stored = fullCard(1);
  stored.firstScannedAt = stored.lastScannedAt = at(1700000000, 123000);  // milliseconds kept
  EXPECT_EQ(cache->recent(1), std::vector<CardRow>{stored});
}

TEST_F(LocalCacheTest, ReadsAreLenientAboutRowsChangedByOtherMeans) {
  cache->upsert({fullCard(1), fullCard(2), fullCard(3)}, std::nullopt);
  // Card 1 gets an id that is no UUID and a date without a fraction. The date must still be read,
  // as 1704067200.
  exec("UPDATE cards SET scryfall_id = 'nope', last_scanned_at = '2024-01-01T00:00:00Z' WHERE id = 1");
  exec("UPDATE cards SET last_scanned_at = 'garbage' WHERE id = 2");
  // A limit of 0 gives no rows, while -1 below lifts the limit.
  EXPECT_TRUE(cache->recent(0).empty());
  const auto before = std::chrono::system_clock::now();
  const auto rows = cache->recent(-1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 2);  // "garbage" sorts last in text, but reads as the time of the read
  // The row's time has microsecond precision, so the earlier clock reading is cut to the same; its
  // leftover nanoseconds could otherwise make it look later than the read.
  EXPECT_GE(rows[0].lastScannedAt, std::chrono::time_point_cast<std::chrono::microseconds>(before));
  const CardRow& one = rows[1].id == 1 ? rows[1] : rows[2];
  EXPECT_EQ(one.lastScannedAt, at(1704067200));
  // An unreadable scryfall_id is replaced by a new value on each read, so two reads of the same
  // row differ.
  EXPECT_NE(one.scryfallId, cache->recent(-1)[rows[1].id == 1 ? 1 : 2].scryfallId);
}

TEST_F(LocalCacheTest, CursorsAndClear) {
  EXPECT_FALSE(cache->cursor("cards_cursor"));
  cache->setCursor(at(1700000000, 5000), "cards_cursor");
  // Setting the same key again replaces its row, hence the single row counted below.
  cache->setCursor(at(1700000001), "cards_cursor");
  EXPECT_EQ(cache->cursor("cards_cursor"), at(1700000001));
  EXPECT_EQ(raw("SELECT COUNT(*) FROM sync_state"), "1");
  cache->upsert({fullCard(1)}, std::nullopt);
  cache->enqueue(Mutation::upsertCard(fullCard(1)));
  // clear() empties the mirror alone: unsent changes and the cursor outlive it, whereas
  // forgetAccount() below drops those too.
  cache->clear();
  EXPECT_EQ(cache->count(), 0);
  EXPECT_EQ(cache->pendingCount(), 1);
  EXPECT_TRUE(cache->cursor("cards_cursor"));
  exec("UPDATE sync_state SET value = '2024-01-01T00:00:00Z'");
  EXPECT_FALSE(cache->cursor("cards_cursor")) << "the cursor form needs its fraction";
  // A readable cursor is put back first. The malformed one already reads as none, so the check
  // after forgetAccount() would pass without it.
  cache->setCursor(at(1), "cards_cursor");
  cache->forgetAccount();
  EXPECT_FALSE(cache->cursor("cards_cursor"));
  EXPECT_EQ(cache->pendingCount(), 0);
}

TEST_F(LocalCacheTest, QueueKeepsOrderAttemptsAndSetsAside) {
  const auto a = cache->enqueue(Mutation::upsertCard(fullCard(1)));
  const auto b = cache->enqueue(Mutation::upsertCard(fullCard(2)));
  const auto c = cache->enqueue(Mutation::upsertCard(fullCard(3)));
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // Deletes the highest id on purpose. A plain SQLite rowid could be handed out again after that,
  // but queue ids must keep growing.
  cache->deletePending(c);
  EXPECT_GT(cache->enqueue(Mutation::upsertCard(fullCard(4))), c);
  EXPECT_EQ(raw("SELECT kind FROM pending_mutations LIMIT 1"), "card_upsert");

  cache->markFailed(a, "first");
  cache->markFailed(a, "second");
  // Marking an id that is not in the queue is no error and changes no other entry.
  cache->markFailed(999, "nobody");
  const auto two = cache->pending(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].id, a);
  EXPECT_EQ(two[0].mutation, Mutation::upsertCard(fullCard(1)));
  EXPECT_EQ(two[0].attempts, 2);
  EXPECT_EQ(two[0].lastError, "second");
  EXPECT_EQ(two[1].attempts, 0);
  EXPECT_FALSE(two[1].lastError);

  // Valid JSON, but without the key that names the kind of change. pending(1) stops before this
  // row, so only a limit that reaches it fails.
  exec("UPDATE pending_mutations SET payload = '{}' WHERE id = " + std::to_string(b));
  EXPECT_NO_THROW(cache->pending(1));
  try {
    cache->pending(2);
    FAIL() << "a bad payload within the limit fails the read";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.debugDescription(), "Invalid number of keys found, expected one.");
  }
  // The byte FF never occurs in UTF-8, so this payload fails with the cache's own error before any
  // JSON is parsed.
  exec("UPDATE pending_mutations SET payload = CAST(X'7B22FF' AS TEXT) WHERE id = " + std::to_string(b));
  try {
    cache->pending(2);
    FAIL();
  } catch (const LocalCacheError& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(e.description(), "Mutation payload not UTF-8");
  }
  // Unlike pending(), queued() does not fail on a bad payload: it lists the entry with an empty
  // mutation, so its id can be passed to setAside().
  const auto entries = cache->queued(10);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[1].mutation);
  cache->setAside(b, "never decodes");
  EXPECT_EQ(cache->pendingCount(), 2);
  ASSERT_EQ(cache->setAsideEntries().size(), 1u);
  EXPECT_EQ(cache->setAsideEntries()[0].id, b);
  EXPECT_EQ(cache->setAsideEntries()[0].error, "never decodes");
  EXPECT_EQ(cache->pending(10).size(), 2u);
}

TEST(MutationPayload, EncodesAndDecodes) {
  CardRow c = fullCard(1);
  // Payload dates are seconds counted from 2001-01-01 UTC, which is 978307200 in Unix time. Half a
  // second earlier is therefore written as -0.5.
  c.firstScannedAt = at(978307200);  // the reference date: 0
  c.lastScannedAt = at(978307199, 500000);
  const Mutation m = Mutation::upsertCard(c);
  const QByteArray payload = m.encode();
  EXPECT_TRUE(payload.startsWith(R"({"upsertCard":{"_0":{)")) << payload.toStdString();
  EXPECT_TRUE(payload.contains(R"("firstScannedAt":0)"));
  EXPECT_TRUE(payload.contains(R"("lastScannedAt":-0.5)"));
  EXPECT_EQ(Mutation::decode(payload), m);

  const Mutation bare = Mutation::upsertCard(serverCard(2, printing(2), 1, false, at(1700000000, 654321)));
  const QByteArray barePayload = bare.encode();
  for (const char* key : {"thumbnailPath", "rawOcr", "priceUSD", "typeLine", "colorIdentity"})
    EXPECT_FALSE(barePayload.contains(key)) << key;
  EXPECT_EQ(Mutation::decode(barePayload), bare);
  QByteArray extra = barePayload;
  // Inserted right after the opening brace, giving {"other":[1],"upsertCard":...}. An unknown key
  // beside a known one is ignored; an unknown key alone, as below, counts as no key.
  extra.insert(1, R"("other":[1],)");
  EXPECT_EQ(Mutation::decode(extra), bare);

  for (const char* bad : {"{}", R"({"other":{}})"}) {
    try {
      Mutation::decode(bad);
      FAIL() << bad;
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.debugDescription(), "Invalid number of keys found, expected one.");
    }
  }
  CardRow inf = c;
  // JSON has no number for infinity, so encoding has to fail.
  inf.priceUSD = std::numeric_limits<double>::infinity();
  EXPECT_THROW(Mutation::upsertCard(inf).encode(), EncodingError);
}

}  // namespace
}  // namespace qm::test
