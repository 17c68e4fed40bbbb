/*
 * Keeps the session token in memory in front of the secret store, and leaves the user id and push
 * cursor to the preferences. One mutex covers both. Once loaded_ is true, token_ is the answer
 * even when it holds nothing, and the secret store is not read again.
 */
#include "sync/SyncAccount.h"

#include "model/Iso8601.h"
#include "sync/LocalCache.h"

namespace qm {

SyncAccount::SyncAccount(SecretStore& secrets, Preferences& preferences)
    : secrets_(secrets), preferences_(preferences) {}

std::optional<QString> SyncAccount::token() {
  std::lock_guard lock(mutex_);
  if (loaded_) return token_;
  std::optional<QString> stored = secrets_.read(kTokenKey);
  if (stored && stored->isEmpty()) stored.reset();
  if (!stored) {
    const QString old = preferences_.legacyQuiremarkToken();
    if (!old.isEmpty()) {
      stored = old;
      try {
        secrets_.write(kTokenKey, old);
        preferences_.removeLegacyQuiremarkToken();
      } catch (const SecretStoreError&) {
        // Left where it was; the move is tried again on the next start.
      }
    }
  }
  // Reached after a failed move too, so the old token still serves this run. A read that throws
  // never gets here, so the next call reads again.
  token_ = stored;
  loaded_ = true;
  return token_;
}

std::int64_t SyncAccount::userId() const {
  std::lock_guard lock(mutex_);
  return preferences_.quiremarkUserID();
}

bool SyncAccount::isSignedIn() {
  // token() and userId() each lock the mutex, which is not recursive, so this method must not hold
  // it.
  const std::optional<QString> t = token();
  return t && !t->isEmpty() && userId() > 0;
}

void SyncAccount::storeSession(const AuthSession& session) {
  std::lock_guard lock(mutex_);
  token_ = session.token;
  loaded_ = true;
  preferences_.setQuiremarkUserID(session.userID);
  secrets_.write(kTokenKey, session.token);
}

std::optional<pg::Timestamp> SyncAccount::lastPushedAt() const {
  std::lock_guard lock(mutex_);
  const QString text = preferences_.quiremarkLastPushedAt();
  if (text.isEmpty()) return std::nullopt;
  return Iso8601::parse(text);
}

void SyncAccount::setLastPushedAt(std::optional<pg::Timestamp> at) {
  std::lock_guard lock(mutex_);
  preferences_.setQuiremarkLastPushedAt(at ? Iso8601::format(*at) : QString());
}

void SyncAccount::signOut(LocalCache* cache) {
  std::lock_guard lock(mutex_);
  token_.reset();
  // With no token held, this stops a later token() from reading the store again.
  loaded_ = true;
  preferences_.setQuiremarkUserID(0);
  preferences_.setQuiremarkLastPushedAt({});
  preferences_.removeLegacyQuiremarkToken();
  if (cache) cache->forgetAccount();
  secrets_.remove(kTokenKey);
}

}  // namespace qm
