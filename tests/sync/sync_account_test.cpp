/*
 * Checks where a sign-in session is kept and how it is forgotten: the token belongs in the secret
 * store, the user id and last push time in an INI settings file. A later program start is imitated
 * by building another SyncAccount over the same store and settings. The in-memory store can be
 * told to refuse, which shows what happens to a token that cannot be saved.
 */
#include "platform/secrets/MemorySecretStore.h"
#include "sync/LocalCache.h"
#include "sync/SyncAccount.h"
#include "sync/SyncTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class SyncAccountTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString settingsPath() const { return dir.filePath("settings.ini"); }

  QTemporaryDir dir;
  MemorySecretStore keychain;
  // Its initializer calls settingsPath(), which uses the directory, so it has to stay declared
  // after it.
  Preferences settings{{}, settingsPath()};
};

TEST_F(SyncAccountTest, SessionGoesToTheKeychainAndSignOutForgetsTheAccount) {
  SyncAccount account(keychain, settings);
  EXPECT_FALSE(account.isSignedIn());
  account.storeSession(AuthSession{"tok", 7, std::nullopt});
  // The quarter second is dropped on writing, so the next run reads back exactly 1700000000.
  account.setLastPushedAt(at(1700000000, 250000));
  EXPECT_EQ(settings.quiremarkLastPushedAt(), "2023-11-14T22:13:20Z") << "whole seconds";
  EXPECT_TRUE(account.isSignedIn());
  EXPECT_EQ(keychain.read(SyncAccount::kTokenKey), "tok");
  EXPECT_TRUE(settings.legacyQuiremarkToken().isEmpty());

  SyncAccount nextRun(keychain, settings);
  EXPECT_EQ(nextRun.token(), "tok");
  EXPECT_EQ(nextRun.userId(), 7);
  EXPECT_EQ(nextRun.lastPushedAt(), at(1700000000));

  LocalCache cache(dir.filePath("cache.sqlite"));
  cache.upsert({serverCard(1, printing(1), 1, false, at(1))}, std::nullopt);
  cache.setCursor(at(1), "cards_cursor");
  cache.enqueue(Mutation::upsertCard(serverCard(1, printing(1), 1, false, at(1))));
  // Given the cache, signing out also empties the mirror, the queue and the cursor, so nothing of
  // this account is left for the next one.
  nextRun.signOut(&cache);
  EXPECT_FALSE(nextRun.isSignedIn());
  EXPECT_FALSE(keychain.read(SyncAccount::kTokenKey));
  EXPECT_EQ(nextRun.userId(), 0);
  EXPECT_FALSE(nextRun.lastPushedAt());
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.pendingCount(), 0);
  EXPECT_FALSE(cache.cursor("cards_cursor"));
}

TEST_F(SyncAccountTest, OldSettingsTokenMovesOnlyOnceTheKeychainHoldsIt) {
  // The temporary QSettings is destroyed at the end of this statement, which writes the value out
  // to the file.
  QSettings(settingsPath(), QSettings::IniFormat)
      .setValue(Preferences::name(Preferences::Key::legacyQuiremarkToken), "legacy");
  settings.setQuiremarkUserID(3);
  keychain.refuse = false;
  {
    MemorySecretStore locked;
    // While the store refuses, token() throws and the old entry stays. Removing it first would
    // lose the only copy.
    locked.refuse = true;
    EXPECT_THROW(SyncAccount(locked, settings).token(), SecretStoreError);
    EXPECT_EQ(settings.legacyQuiremarkToken(), "legacy");
  }
  SyncAccount account(keychain, settings);
  EXPECT_EQ(account.token(), "legacy");
  EXPECT_TRUE(account.isSignedIn());
  EXPECT_EQ(keychain.read(SyncAccount::kTokenKey), "legacy");
  EXPECT_TRUE(settings.legacyQuiremarkToken().isEmpty());
}

TEST_F(SyncAccountTest, RefusingKeychainKeepsTheSessionInMemoryOnly) {
  SyncAccount account(keychain, settings);
  keychain.refuse = true;
  // The call reports the failure by throwing, yet the session is already usable in memory.
  EXPECT_THROW(account.storeSession(AuthSession{"tok", 7, std::nullopt}), SecretStoreError);
  EXPECT_TRUE(account.isSignedIn()) << "signed in for this run";
  EXPECT_TRUE(settings.legacyQuiremarkToken().isEmpty()) << "never in plain text";
  keychain.refuse = false;
  // The store works again here, but it never received the token, so a new account finds none.
  EXPECT_FALSE(SyncAccount(keychain, settings).token()) << "gone on the next start";
}

}  // namespace
}  // namespace qm::test
