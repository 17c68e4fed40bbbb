/*
 * Runs CloudSync between two real PostgreSQL libraries and an in-process fake server, and checks
 * that both sides end up with the same cards. A typical test stocks machine A, pushes, pulls on B,
 * and then compares totals() of the two, because locations stay local and rows() may differ. A new
 * CloudSync is built for each call, so whatever it remembers between calls has to come from the
 * library database, such as the cloud_links table. Later tests cover progress reports, partial
 * failures, paging, the account key and the spreading of quantities.
 */
#include "sync/CloudSync.h"
#include "sync/SyncMachine.h"
#include "sync/SyncTestSupport.h"
#include "syncfake/FakeSyncServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace qm::test {
namespace {

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Two machines, each with a library of its own, signed in to one account of a fake server.
class CloudSyncTest : public ::testing::Test {
 protected:
  // When this fails or skips, GoogleTest does not run the test body, so the tests may use a and b
  // without checking them.
  void SetUp() override {
    const auto server = pgServer();
    if (!server) {
      if (std::getenv("CI")) FAIL() << "no PostgreSQL test server configured (QM_TEST_PG*)";
      GTEST_SKIP() << "no PostgreSQL test server (run through scripts/test)";
    }
    a = std::make_unique<SyncMachine>(*server);
    b = std::make_unique<SyncMachine>(*server);
    // The token must match the one that api is built with below, or the fake server would not know
    // the caller.
    user = fake.addAccount("a@x", "pw", "tok");
  }

  CloudSync syncA() { return a->sync(api, user); }
  CloudSync syncB() { return b->sync(api, user); }
  // The returned callback refers to calls, which must outlive the sync it is passed to.
  static CloudSync::Progress recorder(Calls& calls) {
    return [&calls](std::int64_t done, std::int64_t failed) { calls.emplace_back(done, failed); };
  }
  // A library spread over the Unassigned location and two named ones.
  void stockA() {
    const auto binder = a->boxes->createBox("Binder");
    const auto deckBox = a->boxes->createBox("Deck box");
    a->add(1, 4, a->boxes->unassignedBoxId());
    a->add(1, 2, binder);
    a->add(2, 1, binder, true);
    a->add(3, 3, deckBox);
  }

  // Must stay above api, whose initializer asks it for the base URL.
  FakeSyncServer fake;
  std::int64_t user = 0;
  APIClient api{QUrl(fake.baseUrl()), QStringLiteral("tok"), httpClient()};
  std::unique_ptr<SyncMachine> a, b;
};

TEST_F(CloudSyncTest, PushThenPullChangesNothingAndPullingTwiceEqualsOnce) {
  stockA();
  const std::string before = a->rows();
  // One card is sent for each of the four rows; the two rows of printing 001 are not joined into
  // one.
  EXPECT_EQ(syncA().pushAll(), 4);
  EXPECT_EQ(syncA().pull().written, 0);
  EXPECT_EQ(a->rows(), before);

  EXPECT_EQ(syncB().pull().written, 4);
  const std::string once = b->rows();
  EXPECT_EQ(syncB().pull().written, 0);
  EXPECT_EQ(b->rows(), once);
  EXPECT_EQ(b->totals(), a->totals());
  // B has none of A's locations, so everything lands in Unassigned and the 4 and 2 copies of 001
  // join into one row of 6.
  EXPECT_EQ(once, "Unassigned/001/false=6 Unassigned/002/true=1 Unassigned/003/false=3");

  // What leaves the machine: fresh ids below 2^53, location 0, no local path, replace mode.
  std::set<std::int64_t> ids;
  for (const auto& s : fake.stored(user)) {
    EXPECT_GT(s.card.id, 0);
    EXPECT_LT(s.card.id, std::int64_t(1) << 53);
    EXPECT_EQ(s.card.boxId, 0);
    EXPECT_EQ(s.body.find("thumbnailPath"), std::string::npos);
    EXPECT_EQ(s.mode, "replace");
    ids.insert(s.card.id);
  }
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(CloudSyncTest, BothMachinesEndWithTheUnionAndNothingDoubled) {
  stockA();
  syncA().pushAll();
  syncB().pull();
  const auto bBox = b->boxes->createBox("Shoebox");
  b->add(1, 5, b->boxes->unassignedBoxId());  // more of a card A has
  b->add(7, 2, bBox);                         // a card only B has
  // A starting time of 0 puts every row in range, so the count shows that rows which already agree
  // with the server are left out: just the enlarged 001 and the new 007 go up.
  const auto pushed = syncB().pushChanges(at(0));
  EXPECT_EQ(pushed.pushed, 2);
  ASSERT_TRUE(pushed.latest);
  EXPECT_EQ(syncB().pushChanges(*pushed.latest).pushed, 0);

  syncA().pull();
  syncB().pull();
  // The 6 shared copies of 001 plus the 5 added on B make 11; a total of 17 would mean that the
  // shared ones were counted twice.
  EXPECT_EQ(a->totals(), "001/false=11 002/true=1 003/false=3 007/false=2");
  EXPECT_EQ(b->totals(), a->totals());
  // A keeps its locations; B's new card arrives unassigned, its extra copies of 001 join
  // one of A's two rows of it.
  const std::string rowsA = a->rows();
  for (const char* kept : {"Binder/002/true=1", "Deck box/003/false=3", "Unassigned/007/false=2"})
    EXPECT_NE(rowsA.find(kept), std::string::npos) << rowsA;
}

TEST_F(CloudSyncTest, EditsMovesAndMergesReachTheOtherMachine) {
  stockA();
  syncA().pushAll();
  syncB().pull();
  const auto cursor = syncA().pushChanges(at(0)).latest;  // nothing new: the links agree
  EXPECT_FALSE(cursor);

  const auto binder = std::stoll(a->db.scalar("SELECT id FROM boxes WHERE name = 'Binder'"));
  const auto deckBox = std::stoll(a->db.scalar("SELECT id FROM boxes WHERE name = 'Deck box'"));
  // Looks the row up afresh at each use, since edits and moves can merge rows. The '00' prefix
  // fits one-digit printing numbers.
  const auto row = [&](int printingNo, std::int64_t box, bool foil) {
    return std::stoll(a->db.scalar("SELECT id FROM cards WHERE right(scryfall_id::text, 3) = '00" +
                                   std::to_string(printingNo) + "' AND box_id = " + std::to_string(box) +
                                   " AND foil_flag = " + (foil ? "true" : "false")));
  };
  const auto u = a->boxes->unassignedBoxId();
  // Decrease: 4 unassigned copies of 001 become 1.
  a->store->updateRow(row(1, u, false), SyncMachine::printingId(1), "Card 1", "tst", "1", "rare", 1, false,
                      false, std::nullopt);
  // Foil edit: the binder's foil 002 becomes non-foil.
  a->store->updateRow(row(2, binder, true), SyncMachine::printingId(2), "Card 2", "tst", "2", "rare", 1,
                      false, false, std::nullopt);
  // Printing edit: the deck box's 003 is really 004.
  a->store->updateRow(row(3, deckBox, false), SyncMachine::printingId(4), "Card 4", "tst", "4", "rare", 3,
                      false, false, std::nullopt);
  // Move and merge: the binder's 001 goes to Unassigned, where it merges.
  a->store->moveRow(row(1, binder, false), u);
  // 001 has 1 copy left after the decrease plus the 2 that moved in; the foil 002 and the old 003
  // are gone under their former keys.
  EXPECT_EQ(a->totals(), "001/false=3 002/false=1 004/false=3");

  const std::int64_t serverCards = std::int64_t(fake.stored(user).size());
  syncA().pushChanges(at(0));
  // A changed foil flag or printing must overwrite the card already on the server. New ids would
  // leave the old cards behind, and B would pull both.
  EXPECT_EQ(std::int64_t(fake.stored(user).size()), serverCards) << "edits reuse the cards' ids";
  syncB().pull();
  EXPECT_EQ(b->totals(), a->totals());
  syncA().pull();
  EXPECT_EQ(a->totals(), "001/false=3 002/false=1 004/false=3");

  // A merge through an edit, then a delete: the deleted row is not brought back.
  a->add(5, 2, binder);
  syncA().pushChanges(at(0));
  syncB().pull();
  // Turns the binder's 2 copies of 005 into 001 and moves them to Unassigned, where they merge
  // with the 3 there and give the 5 expected at the end.
  a->store->updateRow(row(5, binder, false), SyncMachine::printingId(1), "Card 1", "tst", "1", "rare", 2,
                      false, false, u);
  syncA().pushChanges(at(0));
  syncB().pull();
  EXPECT_EQ(b->totals(), a->totals());
  a->store->deleteRow(row(2, binder, false));
  // The server may still hold the card at this point, since nothing was pushed after the delete;
  // the pull must not recreate the row.
  syncA().pull();
  EXPECT_EQ(a->totals(), "001/false=5 004/false=3");
}

TEST_F(CloudSyncTest, RepeatedPushAfterALostReplyAddsNothing) {
  stockA();
  // The server stores these two cards, but the client sees failures, so it cannot know that they
  // arrived.
  fake.loseReplies(2);
  try {
    syncA().pushAll();
    FAIL() << "lost replies fail the push";
  } catch (const CloudSync::SyncError& e) {
    EXPECT_EQ(e.kind(), CloudSync::SyncError::Kind::partial);
    EXPECT_EQ(e.failed(), 2);
  }
  // The server took the cards whose replies were lost; a pull in between changes nothing.
  EXPECT_EQ(syncA().pull().written, 0);
  syncA().pushAll();
  // Still four cards: the second push reused the ids of the first, including those whose replies
  // were lost.
  EXPECT_EQ(fake.stored(user).size(), 4u);
  syncB().pull();
  EXPECT_EQ(b->totals(), a->totals());
}

TEST_F(CloudSyncTest, PullWritesNothingThatPushesBack) {
  fake.seed(user, {serverCard(11, printing(1), 2, false, at(1000)),
                   serverCard(12, printing(2), 1, true, at(1000))});
  EXPECT_EQ(syncA().pull().written, 2);
  const int before = fake.upsertRequests();
  // Pulled rows are new to this library and in range from time 0, yet they must not count as local
  // changes, or two machines would keep sending each other the same cards.
  EXPECT_EQ(syncA().pushChanges(at(0)).pushed, 0);
  EXPECT_EQ(fake.upsertRequests(), before);
}

TEST_F(CloudSyncTest, LinksAreKeptPerAccount) {
  stockA();
  syncA().pushAll();
  const auto other = fake.addAccount("b@x", "pw", "tok2");
  APIClient otherApi(QUrl(fake.baseUrl()), QStringLiteral("tok2"), httpClient());
  // The same four rows go up again because the links made for the first account say nothing about
  // this one.
  EXPECT_EQ(a->sync(otherApi, other).pushChanges(at(0)).pushed, 4) << "a new account starts clean";
  EXPECT_EQ(fake.stored(other).size(), 4u);
  // Pushing to the second account must not have disturbed the first one's links.
  EXPECT_EQ(syncA().pushChanges(at(0)).pushed, 0) << "the first account is recognised";
  EXPECT_EQ(fake.stored(user).size(), 4u);
}

TEST_F(CloudSyncTest, PulledThumbnailPathsMustLieInTheThumbnailsFolder) {
  const QString inside = QDir(a->thumbs.path()).filePath("x.png");
  QFile f(inside);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  CardRow kept = serverCard(1, printing(1), 1, false, at(1000));
  kept.thumbnailPath = inside;
  CardRow dropped = serverCard(2, printing(2), 1, false, at(1000));
  // Starts with the folder's path but climbs out of it, so comparing prefixes without resolving
  // ".." would let it through. The card itself is kept and only its path becomes NULL, shown as
  // '-' below.
  dropped.thumbnailPath = QDir(a->thumbs.path()).filePath("../elsewhere.png");
  fake.seed(user, {kept, dropped});
  syncA().pull();
  EXPECT_EQ(
      a->db.scalar("SELECT string_agg(coalesce(thumbnail_path, '-'), ',' ORDER BY scryfall_id) FROM cards"),
      inside.toStdString() + ",-");
}

TEST_F(CloudSyncTest, PushProgressAndPartialFailure) {
  Calls empty;
  EXPECT_EQ(syncA().pushAll(recorder(empty)), 0);
  // An empty library still reports once, so that a caller waiting for progress gets an end.
  EXPECT_EQ(empty, (Calls{{0, 0}}));

  const auto u = a->boxes->unassignedBoxId();
  for (int i = 1; i <= 25; ++i) a->add(i, 1, u);
  Calls calls;
  EXPECT_EQ(syncA().pushAll(recorder(calls)), 25);
  // The first report comes after 25 rows and the second closes the push, so a count that lands
  // exactly on the step is reported twice.
  EXPECT_EQ(calls, (Calls{{25, 0}, {25, 0}}));

  for (int i = 26; i <= 30; ++i) a->add(i, 1, u);
  // The 3rd row by id fails: its server card is refused.
  const auto third =
      std::stoll(a->db.scalar("SELECT l.server_id FROM cloud_links l JOIN cards c ON c.id = l.row_id ORDER "
                              "BY c.id OFFSET 2 LIMIT 1"));
  // Takes the server's id for the card, not the local row id, hence the join through cloud_links.
  fake.failCard(third, 500);
  calls.clear();
  try {
    syncA().pushAll(recorder(calls));
    FAIL();
  } catch (const CloudSync::SyncError& e) {
    // Failures count towards the step: 24 sent and 1 refused make the first 25, and the remaining
    // five bring it to 29 and 1.
    EXPECT_EQ(calls, (Calls{{24, 1}, {29, 1}}));
    EXPECT_EQ(e.description(),
              R"(Push partially failed: 29 succeeded, 1 failed. HTTP 500: {"error":"card refused"})");
  }
  // Without a cause the text keeps its trailing space.
  EXPECT_EQ(CloudSync::SyncError::partial(1, 2, std::nullopt).description(),
            "Push partially failed: 1 succeeded, 2 failed. ");
}

TEST_F(CloudSyncTest, PullProgressEmptyAccountAndErrors) {
  Calls calls;
  EXPECT_EQ(syncA().pull(recorder(calls)).written, 0);
  EXPECT_EQ(calls, (Calls{{0, 0}}));

  std::vector<CardRow> cards;
  for (int i = 1; i <= 1000; ++i) cards.push_back(serverCard(i, printing(i), 1, false, at(1000 + i)));
  fake.seed(user, cards);
  calls.clear();
  const int before = fake.pageRequests();
  EXPECT_EQ(syncA().pull(recorder(calls)).written, 1000);
  // Twenty reports in steps of 50 for 1000 cards, plus the closing one.
  EXPECT_EQ(calls.size(), 21u);
  EXPECT_EQ(calls.front(), (std::pair<std::int64_t, std::int64_t>{50, 0}));
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{1000, 0}));
  // Exactly 1000 cards fill the first page, which cannot show that it was the last; the second
  // request settles that.
  EXPECT_EQ(fake.pageRequests() - before, 2) << "a full page asks once more";

  APIClient anonymous(QUrl(fake.baseUrl()), std::nullopt, httpClient());
  EXPECT_THROW(b->sync(anonymous, user).pull(), APIError);
  // The failed pull left no rows behind.
  EXPECT_EQ(b->totals(), "");
}

TEST(CloudSyncAccountKey, OneAccountWhateverTheAddressSpelling) {
  const QString key = LibrarySyncStore::accountKey(QUrl("https://sync.example.com/api"), 7);
  // Spellings that name the same address: a trailing slash, upper case in scheme and host, and a
  // path with "..". A different key for one of them would make the library look like one never
  // synced with that account.
  for (const char* same :
       {"https://sync.example.com/api/", "HTTPS://Sync.Example.COM/api", "https://sync.example.com/x/../api"})
    EXPECT_EQ(LibrarySyncStore::accountKey(QUrl(same), 7), key) << same;
  for (const char* other :
       {"https://sync.example.com/api2", "https://sync.example.com:8443/api", "http://sync.example.com/api"})
    EXPECT_NE(LibrarySyncStore::accountKey(QUrl(other), 7), key) << other;
  EXPECT_NE(LibrarySyncStore::accountKey(QUrl("https://sync.example.com/api"), 8), key);
}

TEST(CloudSyncSpread, ChangesFallOnTheFirstLinkAndDecreasesFromTheLast) {
  using V = std::vector<std::int64_t>;
  // The sum is 5, so the 2 extra copies go to the first link: 2 becomes 4.
  EXPECT_EQ(LibrarySyncStore::spread(7, {2, 3}), (V{4, 3}));
  EXPECT_EQ(LibrarySyncStore::spread(4, {2, 3}), (V{2, 2}));
  // Four copies have to go: the last link gives its 3 and drops to 0, then the first gives 1.
  EXPECT_EQ(LibrarySyncStore::spread(1, {2, 3}), (V{1, 0}));
  EXPECT_EQ(LibrarySyncStore::spread(5, {2, 3}), (V{2, 3}));
}

// Combines how the server reads the since parameter, excluding or including cards at that very
// time, with whether all cards share one second.
struct PagingCase {
  FakeSyncServer::SinceMode mode;
  bool oneSecond;
};

class CloudSyncPaging : public CloudSyncTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(CloudSyncPaging, EveryCardArrivesOnceInFewRequests) {
  fake.setSinceMode(GetParam().mode);
  std::vector<CardRow> cards;
  // In the spread case i / 7 is an integer division, so up to seven cards share a second and page
  // borders can still fall inside one. In the other case all 2500 do, and time alone cannot tell
  // the pages apart.
  for (int i = 1; i <= 2500; ++i)
    cards.push_back(serverCard(i, printing(i), 1, false, at(GetParam().oneSecond ? 5000 : 5000 + i / 7)));
  fake.seed(user, cards);
  Calls calls;
  const auto result = syncA().pull(recorder(calls));
  EXPECT_EQ(result.written, 2500);
  EXPECT_EQ(a->db.scalar("SELECT SUM(quantity) FROM cards"), "2500");
  EXPECT_LE(fake.pageRequests(), 8);
  // 2500 cards in steps of 50 give 50 reports plus the closing one; index 49 is the last of the
  // steps.
  EXPECT_EQ(calls.size(), 51u);
  EXPECT_EQ(calls[49], (std::pair<std::int64_t, std::int64_t>{2500, 0}));

  // A server that caps its pages: harmless while pages move on, an error (never a gap) once
  // a second holds more cards than a page.
  fake.capLimit(1000);
  // With all 2500 cards in one second and pages held to 1000, asking again from that second cannot
  // get past them, so the pull has to fail rather than miss cards.
  if (GetParam().oneSecond)
    EXPECT_THROW(syncB().pull(), CloudSync::SyncError);
  else
    EXPECT_EQ(syncB().pull().written, 2500);
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudSyncPaging,
                         ::testing::Values(PagingCase{FakeSyncServer::SinceMode::strictlyAfter, true},
                                           PagingCase{FakeSyncServer::SinceMode::strictlyAfter, false},
                                           PagingCase{FakeSyncServer::SinceMode::atOrAfter, true},
                                           PagingCase{FakeSyncServer::SinceMode::atOrAfter, false}),
                         [](const ::testing::TestParamInfo<PagingCase>& info) {
                           // Gives each case a readable, unique name, such as
                           // strictlyAfter_oneSecond.
                           return std::string(info.param.mode == FakeSyncServer::SinceMode::strictlyAfter
                                                  ? "strictlyAfter"
                                                  : "atOrAfter") +
                                  (info.param.oneSecond ? "_oneSecond" : "_spread");
                         });

}  // namespace
}  // namespace qm::test
