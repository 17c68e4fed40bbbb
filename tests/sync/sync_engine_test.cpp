/*
 * Runs the sync engine over real HTTP against the fake server, with the local cache in a temporary
 * SQLite file. Pulls bring pages of cards into the mirror and move a stored cursor; pushes send
 * queued changes oldest first. Faults are scripted on the server before a call, and the outcome is
 * read from the engine's result, the cache and what the server saw. The push tests pin down which
 * failures take a change out of the queue and which stop the push with the queue intact.
 */
#include "sync/SyncEngine.h"
#include "sync/SyncTestSupport.h"
#include "syncfake/FakeSyncServer.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

class SyncEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    user = server.addAccount("a@x", "pw", "tok");
    cache = std::make_unique<LocalCache>(dir.filePath("cache.sqlite"));
  }
  // The "since" value of each card page request in the order sent, with an empty string where the
  // request had none.
  std::vector<std::string> sinces() {
    std::vector<std::string> out;
    for (const auto& r : server.http().requests("GET", "/v1/cards")) {
      const auto q = r.target.find('?');
      const QUrlQuery query(QString::fromStdString(r.target.substr(q + 1)));
      out.push_back(query.queryItemValue("since", QUrl::FullyDecoded).toStdString());
    }
    return out;
  }
  // The time is fixed, so two changes of the same card differ only in quantity.
  Mutation change(std::int64_t id, std::int64_t quantity = 1) {
    return Mutation::upsertCard(serverCard(id, printing(int(id)), quantity, false, at(1700000000)));
  }

  // The clients below take the server's address in their initializers, so it must be declared, and
  // thus started, before them.
  FakeSyncServer server;
  std::int64_t user = 0;
  QTemporaryDir dir;
  std::unique_ptr<LocalCache> cache;
  APIClient api{QUrl(server.baseUrl()), QStringLiteral("tok"), httpClient()};
  APIClient anonymous{QUrl(server.baseUrl()), std::nullopt, httpClient()};
};

TEST_F(SyncEngineTest, PullFollowsTheCursorOnePagePerCall) {
  server.seed(user,
              {serverCard(1, printing(1), 1, false, at(1000)), serverCard(2, printing(2), 1, false, at(2000)),
               serverCard(3, printing(3), 1, false, at(3000))});
  SyncEngine engine(api, *cache);
  // A full page keeps its last second open; the next page closes it.
  EXPECT_EQ(engine.pull(2), (SyncEngine::PullResult{2, 2, at(1999)}));
  // Asking for cards after 1999 brings card 2 a second time together with card 3: two received,
  // but the mirror is keyed by id and grows only from 2 to 3.
  EXPECT_EQ(engine.pull(2), (SyncEngine::PullResult{2, 3, at(2999)}));
  // One card is less than the limit of 2, so the page is known to be the last and the cursor can
  // move to 3000 itself.
  EXPECT_EQ(engine.pull(2), (SyncEngine::PullResult{1, 3, at(3000)}));
  EXPECT_EQ(engine.pull(2), (SyncEngine::PullResult{0, 3, std::nullopt}));
  EXPECT_EQ(cache->cursor(SyncEngine::kCursorKey), at(3000));
  EXPECT_EQ(sinces(), (std::vector<std::string>{"", "1970-01-01T00:33:19.000Z", "1970-01-01T00:49:59.000Z",
                                                "1970-01-01T00:50:00.000Z"}));

  // Clearing leaves the cursor at 3000 and the server has nothing newer, so the mirror stays
  // empty.
  engine.clearCache();
  EXPECT_EQ(engine.pull(10).cacheCount, 0) << "the kept cursor does not refill the mirror";
  SyncEngine withoutToken(anonymous, *cache);
  EXPECT_THROW(withoutToken.pull(10), APIError);
}

TEST_F(SyncEngineTest, ASecondFullerThanThePageIsReadWholeInBothServerModes) {
  for (auto mode : {FakeSyncServer::SinceMode::strictlyAfter, FakeSyncServer::SinceMode::atOrAfter}) {
    // A server of its own for each mode, so that its cards and its count of page requests start
    // from nothing.
    FakeSyncServer one;
    const auto id = one.addAccount("a@x", "pw", "tok");
    one.setSinceMode(mode);
    std::vector<CardRow> cards;
    // All 2500 cards share one second, so a page of 1000 ends in the middle of it. With a cursor
    // of 5000, the strict mode would skip the remaining 1500 and the other mode would send the
    // same first 1000 again.
    for (int i = 1; i <= 2500; ++i) cards.push_back(serverCard(i, printing(i), 1, false, at(5000)));
    one.seed(id, cards);
    QTemporaryDir folder;
    LocalCache local(folder.filePath("cache.sqlite"));
    APIClient client(QUrl(one.baseUrl()), QStringLiteral("tok"), httpClient());
    SyncEngine engine(client, local);
    for (int call = 0; call < 4 && local.count() < 2500; ++call) engine.pull(1000);
    EXPECT_EQ(local.count(), 2500);
    // Limits the requests as well as the pulls, so the engine cannot get there by asking in tiny
    // steps.
    EXPECT_LE(one.pageRequests(), 6);
    EXPECT_EQ(engine.pull(1000).cacheCount, 2500);
  }
}

TEST_F(SyncEngineTest, RecordShowsTheChangeAndQueuesIt) {
  SyncEngine engine(api, *cache);
  const auto first = engine.record(change(1));
  EXPECT_EQ(first.cacheCount, 1);
  // The mirror row is overwritten, but the queue keeps both changes as separate entries.
  const auto again = engine.record(change(1, 5));
  EXPECT_EQ(again.cacheCount, 1);
  EXPECT_GT(again.queuedId, first.queuedId);
  EXPECT_EQ(cache->pendingCount(), 2);
  EXPECT_EQ(cache->recent(1)[0].quantity, 5);
}

TEST_F(SyncEngineTest, PushSendsOldestFirstWithoutReplace) {
  SyncEngine engine(api, *cache);
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{0, 0, 0}));
  for (int id : {1, 2, 3}) engine.record(change(id));
  // The results read as sent, failed and still queued: the limit of 2 leaves the third change
  // waiting.
  EXPECT_EQ(engine.push(2), (SyncEngine::PushResult{2, 0, 1}));
  const auto stored = server.stored(user);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].card.id, 1);
  EXPECT_FALSE(stored[0].mode);
}

TEST_F(SyncEngineTest, FailuresThatCannotChangeAreSetAsideOthersStopThePush) {
  SyncEngine engine(api, *cache);
  // A 422 would be the same on each retry, so the change leaves the queue and the push goes on to
  // card 2.
  server.failCard(1, 422);
  const auto refused = engine.record(change(1)).queuedId;
  engine.record(change(2));
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{1, 1, 0}));
  ASSERT_EQ(cache->setAsideEntries().size(), 1u);
  EXPECT_EQ(cache->setAsideEntries()[0].id, refused);
  EXPECT_EQ(cache->setAsideEntries()[0].error, R"(HTTP 422: {"error":"card refused"})");

  // A transient failure keeps it and everything after it queued, in order.
  server.failCard(3, 503);
  engine.record(change(3));
  engine.record(change(4));
  // The push stops at card 3: one failure, and two changes still queued because card 4 was not
  // tried.
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{0, 1, 2}));
  const auto queued = cache->pending(10);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].mutation.card().id, 3);
  EXPECT_EQ(queued[0].attempts, 1);
  EXPECT_EQ(queued[0].lastError, R"(HTTP 503: {"error":"card refused"})");

  SyncEngine withoutToken(anonymous, *cache);
  // A missing token is no fault of the change, so it stays queued and nothing more is set aside.
  // pull() throws in the same situation.
  EXPECT_EQ(withoutToken.push(200), (SyncEngine::PushResult{0, 1, 2}));
  EXPECT_EQ(cache->pending(1)[0].lastError, "No auth token \u2014 sign in first.");
}

TEST_F(SyncEngineTest, ErrorPagesAreRecordedShortAndNonUtf8BodiesWithout) {
  SyncEngine engine(api, *cache);
  engine.record(change(1));
  const std::string page = "<html>" + std::string(2000, 'x') + "</html>";
  server.replyOnce("POST", "/v1/cards", FakeReply::text(page, 502, "text/html"));
  // Scripted replies are used up in order. Each push stops at its first failure and so takes one,
  // and the third push gets the server's own answer.
  server.replyOnce("POST", "/v1/cards", FakeReply::text("\xff\xfe", 503));
  EXPECT_EQ(engine.push(10).failed, 1);
  EXPECT_EQ(cache->pending(1)[0].lastError,
            QString::fromStdString("HTTP 502: " + page.substr(0, 500)) + u'\u2026');
  EXPECT_EQ(engine.push(10).failed, 1);
  // The body is not valid UTF-8, so only the status is recorded.
  EXPECT_EQ(cache->pending(1)[0].lastError, "HTTP 503");
  EXPECT_EQ(engine.push(10), (SyncEngine::PushResult{1, 0, 0}));
}

TEST_F(SyncEngineTest, ManyRefusedChangesNoLongerBlockTheQueue) {
  SyncEngine engine(api, *cache);
  for (int id = 1; id <= 200; ++id) {
    server.failCard(id, 400);
    engine.record(change(id));
  }
  engine.record(change(201));
  // Refused changes count towards the limit: the first push spends all 200 on them, and card 201
  // has to wait for the second.
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{0, 200, 1}));
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{1, 0, 0}));
  EXPECT_EQ(server.cards(user).size(), 1u);
}

TEST_F(SyncEngineTest, UndecodablePayloadIsSetAsideAndFullSyncStopsOnAnUnreadableQueue) {
  SyncEngine engine(api, *cache);
  const auto bad = engine.record(change(1)).queuedId;
  engine.record(change(2));
  {
    SQLite::Database db(dir.filePath("cache.sqlite").toStdString(), SQLite::OPEN_READWRITE);
    db.exec("UPDATE pending_mutations SET payload = '[]' WHERE id = " + std::to_string(bad));
  }
  EXPECT_EQ(engine.push(200), (SyncEngine::PushResult{1, 1, 0}));
  EXPECT_EQ(cache->setAsideEntries().at(0).id, bad);

  {
    SQLite::Database db(dir.filePath("cache.sqlite").toStdString(), SQLite::OPEN_READWRITE);
    // With the table gone the queue cannot be read at all. fullSync() must fail before it asks for
    // any page, which the request count of 0 confirms.
    db.exec("DROP TABLE pending_mutations");
  }
  EXPECT_ANY_THROW(engine.fullSync());
  EXPECT_EQ(server.pageRequests(), 0);
}

}  // namespace
}  // namespace qm::test
