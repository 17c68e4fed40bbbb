#pragma once

#include "model/AuthSession.h"
#include "platform/pg/PgTypes.h"
#include "platform/preferences/Preferences.h"
#include "platform/secrets/SecretStore.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace qm {

class LocalCache;

// The signed-in sync account: the session token in the keychain (one item, never in the
// settings file), the user id and the incremental-push cursor in the preferences. Keychain
// calls block, so callers run these on a worker. Thread-safe.
class SyncAccount {
 public:
  // The keychain item's name.
  static inline const QString kTokenKey = QStringLiteral("quiremarkToken");

  SyncAccount(SecretStore& secrets, Preferences& preferences);

  // The session token; nothing when signed out. A token an older version left in the
  // settings moves into the keychain on first read, and leaves the settings only once the
  // keychain has stored it. Throws SecretStoreError when the keychain refuses to read.
  std::optional<QString> token();
  std::int64_t userId() const;
  // A non-empty token and a user id above 0.
  bool isSignedIn();

  // Keeps a new session. When the keychain refuses the token, SecretStoreError is thrown
  // for the caller to show, and the session lives in memory for this run only.
  void storeSession(const AuthSession& session);

  // The incremental-push cursor, kept to whole seconds ("2025-03-01T14:05:09Z"); nothing
  // when empty or unreadable.
  std::optional<pg::Timestamp> lastPushedAt() const;
  void setLastPushedAt(std::optional<pg::Timestamp> at);

  // Forgets the token, user id and push cursor, and the offline cache's cards, cursor and
  // queue, so nothing of this account goes out under the next one's token. The library's
  // links stay: they are kept per account. A keychain refusal is thrown after everything
  // else is cleared.
  void signOut(LocalCache* cache);

 private:
  SecretStore& secrets_;
  Preferences& preferences_;
  mutable std::mutex mutex_;
  bool loaded_ = false;
  std::optional<QString> token_;
};

}  // namespace qm
