/*
 * Drives the account section of the settings page through its buttons and checks what the user
 * reads, what the push cursor holds and which cards end up in the database and on the fake server.
 * The fixture signs the account in before the page opens, so every test starts ready to sync. Most
 * tests go through statusesOf(), which gathers the status texts of one action, progress first and
 * result last. Texts are compared word for word, plurals included. Several steps build on the
 * state left by the step before, so their order within a test matters.
 */
#include "SettingsHarness.h"

#include "database/CardStore.h"
#include "sync/SyncAccount.h"
#include "sync/SyncTestSupport.h"

#include <QRegularExpression>

namespace qm::settings::test {
namespace {

using qm::test::printing;

// The id also shifts the timestamp, so cards with different ids get different times: ids 2 and 3
// give 1700000002 and 1700000003. The collector number is set here to match the printing.
CardRow serverCard(std::int64_t id, int printingNo, const QString& name, std::int64_t quantity) {
  CardRow card =
      qm::test::serverCard(id, printing(printingNo), quantity, false, qm::test::at(1700000000 + id), name);
  card.collectorNumber = QString::number(printingNo);
  return card;
}
QUuid printingId(int n) { return printing(n); }

// Signed in before the page opens, with the account's token in the keychain.
class SyncActionsTest : public SettingsHarness {
 protected:
  void SetUp() override {
    SettingsHarness::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that function, so it has to be
    // checked here before anything touches the server.
    if (IsSkipped() || HasFatalFailure()) return;
    userId = server.addAccount("me@example.com", "password1", "tok");
    // The token must be the one the server was given for this account, and it has to be stored
    // before open(), because the page is expected to come up already signed in.
    keychain->write("quiremarkToken", "tok");
    start();
    prefs().setQuiremarkUserID(userId);
    prefs().setQuiremarkEmail("me@example.com");
    open();
    ASSERT_TRUE(account().isSignedIn());
    find<QPushButton>("developerOptions")->click();
  }

  void addCard(int printing, std::int64_t quantity) {
    env->cardStore()->addCard(printingId(printing), QStringLiteral("Card %1").arg(printing), "tst",
                              QString::number(printing), "rare", quantity, false, env->unassignedBoxId());
  }
  // Runs an action and returns every status text it showed, in order.
  QStringList statusesOf(const char* button) {
    // Empty texts and a text equal to the one before are dropped, since the changed signal may
    // fire without a new status. The list is empty if no status was shown, so back() needs at
    // least one.
    QStringList seen;
    auto c = QObject::connect(&account(), &AccountSection::changed, [&] {
      const QString s = account().syncStatus().value_or(QString());
      if (!s.isEmpty() && (seen.isEmpty() || seen.back() != s)) seen << s;
    });
    runAccountAction(button);
    // The lambda holds a reference to the local list, so the connection must end before this
    // function returns.
    QObject::disconnect(c);
    return seen;
  }

  std::int64_t userId = 0;
};

TEST_F(SyncActionsTest, PushTextsPluralsAndTheCursor) {
  addCard(1, 2);
  QStringList seen = statusesOf("pushToCloud");
  ASSERT_FALSE(seen.isEmpty()) << account().syncError().value_or("-").toStdString();
  EXPECT_EQ(seen.back(), "Pushed 1 card to the cloud.");
  EXPECT_EQ(seen.front(), "Pushing\u2026 1 succeeded, 0 failed.") << "progress comes first";
  const QString cursor = prefs().quiremarkLastPushedAt();
  // The cursor is stored in UTC with whole seconds, such as 2024-01-31T08:05:09Z.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(cursor).hasMatch())
      << cursor.toStdString();

  EXPECT_EQ(statusesOf("pushToCloud").back(), "Already up to date \u2014 no changes to push.");
  EXPECT_EQ(prefs().quiremarkLastPushedAt(), cursor) << "nothing pushed: the cursor stays";

  addCard(2, 1);
  addCard(3, 1);
  seen = statusesOf("pushToCloud");
  EXPECT_EQ(seen.back(), "Pushed 2 cards to the cloud.");
  // Writing i + 1 < size leaves out the last entry, the result, and also copes with an empty list.
  for (int i = 0; i + 1 < seen.size(); ++i)
    EXPECT_TRUE(seen[i].startsWith("Pushing\u2026")) << "all before the result";

  // An unreadable cursor means the distant past, not a failure.
  prefs().setQuiremarkLastPushedAt("yesterday");
  // Even with the cursor in the distant past no card is sent again, so being up to date does not
  // rest on the cursor alone.
  EXPECT_EQ(statusesOf("pushToCloud").back(), "Already up to date \u2014 no changes to push.");
  EXPECT_FALSE(account().syncError());

  // The forced push sends cards 1, 2 and 3 although none has changed. The count at the end shows
  // that they replaced their server copies and added no duplicates.
  EXPECT_EQ(statusesOf("forceFullPush").back(), "Pushed 3 cards to the cloud.");
  find<QPushButton>("resetPushCursor")->click();
  EXPECT_EQ(account().syncStatus(), "Push cursor cleared. Next push will be full.");
  EXPECT_TRUE(prefs().quiremarkLastPushedAt().isEmpty());
  EXPECT_EQ(server.cards(userId).size(), 3u);
}

TEST_F(SyncActionsTest, AFailedCardEndsInThePartialErrorWithTheLastProgressShown) {
  addCard(1, 1);
  addCard(2, 1);
  EXPECT_EQ(statusesOf("pushToCloud").back(), "Pushed 2 cards to the cloud.");
  const QString cursor = prefs().quiremarkLastPushedAt();
  // The link row exists only after a successful push, so the server's id for printing 2 can be
  // looked up only now.
  const std::int64_t failing = std::stoll(db().scalar(
      "SELECT l.server_id FROM cloud_links l JOIN cards c ON c.id = l.row_id WHERE c.scryfall_id = '" +
      printingId(2).toString(QUuid::WithoutBraces).toStdString() + "'"));
  server.failCard(failing, 500);
  // This changes the card that is already linked, leaving one card to push, and it is the one set
  // to fail: 0 succeeded, 1 failed.
  addCard(2, 1);
  statusesOf("pushToCloud");
  ASSERT_TRUE(account().syncError());
  EXPECT_TRUE(account().syncError()->startsWith("Push partially failed: "))
      << account().syncError()->toStdString();
  EXPECT_EQ(account().syncStatus(), "Pushing\u2026 0 succeeded, 1 failed.");
  EXPECT_EQ(prefs().quiremarkLastPushedAt(), cursor) << "the cursor stays";
}

TEST_F(SyncActionsTest, PullCacheSyncAndTheirPlurals) {
  server.seed(userId, {serverCard(1, 7, QStringLiteral("Opt"), 3)});
  EXPECT_EQ(statusesOf("pullFromCloud").back(), "Pulled 1 cards from the cloud.");
  EXPECT_EQ(db().scalar("SELECT quantity FROM cards"), "3");

  EXPECT_EQ(statusesOf("cacheSync").back(), "Synced 1 row from server. Local cache holds 1 cards.");
  server.seed(userId, {serverCard(2, 8, QStringLiteral("Ponder"), 1),
                       serverCard(3, 9, QStringLiteral("Brainstorm"), 1)});
  // The second sync fetches only the two new rows, and the cache then holds 1 + 2 = 3 cards.
  EXPECT_EQ(statusesOf("cacheSync").back(), "Synced 2 rows from server. Local cache holds 3 cards.");
}

TEST_F(SyncActionsTest, ATrailingSpaceInTheAddressIsTrimmedOnlyForTheLibraryActions) {
  type(find<QLineEdit>("serverURL"), server.baseUrl() + " ");
  addCard(1, 1);
  EXPECT_EQ(statusesOf("pushToCloud").back(), "Pushed 1 card to the cloud.");
  // The server's only card is the one just pushed from here, so there is nothing to pull.
  EXPECT_EQ(statusesOf("pullFromCloud").back(), "Pulled 0 cards from the cloud.");
  EXPECT_EQ(statusesOf("forceFullPush").back(), "Pushed 1 cards to the cloud.");
  // These two tools use the address with its space and stop with an error before any status
  // appears.
  for (const char* tool : {"cacheSync", "pushTestMutation"}) {
    runAccountAction(tool);
    EXPECT_EQ(account().syncError(), "Server URL doesn't parse.") << tool;
    EXPECT_FALSE(account().syncStatus()) << tool;
  }
}

TEST_F(SyncActionsTest, TheTestMutationSaysWhetherItsOwnChangeWasSent) {
  runAccountAction("pushTestMutation");
  EXPECT_EQ(account().syncStatus(), "Local cache is empty \u2014 run Sync now first.");
  EXPECT_FALSE(account().syncError());

  server.seed(userId, {serverCard(5, 7, QStringLiteral("Opt"), 3)});
  runAccountAction("cacheSync");
  runAccountAction("pushTestMutation");
  EXPECT_EQ(account().syncStatus(), "Push: ok=1, failed=0, still queued=0. Card 'Opt' bumped server-side.");
  EXPECT_FALSE(account().syncError());
  ASSERT_EQ(server.cards(userId).size(), 1u);
  // The test mutation adds one to the quantity: 3 becomes 4.
  EXPECT_EQ(server.cards(userId).front().quantity, 4);

  // A change the server refuses for good is set aside: not sent, and its error shows.
  server.failCard(5, 422);
  runAccountAction("pushTestMutation");
  ASSERT_TRUE(account().syncStatus());
  // Only the end is compared, so the counts at the front of the text are left open.
  EXPECT_TRUE(account().syncStatus()->endsWith("Card 'Opt' not sent."))
      << account().syncStatus()->toStdString();
  ASSERT_TRUE(account().syncError());
  EXPECT_FALSE(account().syncError()->isEmpty());
  EXPECT_EQ(server.cards(userId).front().quantity, 4);
}

}  // namespace
}  // namespace qm::settings::test
