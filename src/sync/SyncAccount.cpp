#include "sync/SyncAccount.h"

#include "model/Iso8601.h"
#include "sync/CacheDate.h"
#include "sync/LocalCache.h"

namespace qm {

SyncAccount::SyncAccount(SecretStore& secrets, QSettings& settings)
    : secrets_(secrets), settings_(settings) {}

std::optional<QString> SyncAccount::token() {
  std::lock_guard lock(mutex_);
  if (loaded_) return token_;
  std::optional<QString> stored = secrets_.read(kTokenKey);
  if (stored && stored->isEmpty()) stored.reset();
  if (!stored) {
    const QString old = settings_.value(kTokenKey).toString();
    if (!old.isEmpty()) {
      stored = old;
      try {
        secrets_.write(kTokenKey, old);
        settings_.remove(kTokenKey);
      } catch (const SecretStoreError&) {
        // Left where it was; the move is tried again on the next start.
      }
    }
  }
  token_ = stored;
  loaded_ = true;
  return token_;
}

std::int64_t SyncAccount::userId() const {
  std::lock_guard lock(mutex_);
  return settings_.value(kUserIdKey, 0).toLongLong();
}

bool SyncAccount::isSignedIn() {
  const std::optional<QString> t = token();
  return t && !t->isEmpty() && userId() > 0;
}

void SyncAccount::storeSession(const AuthSession& session) {
  std::lock_guard lock(mutex_);
  token_ = session.token;
  loaded_ = true;
  settings_.setValue(kUserIdKey, qlonglong(session.userID));
  secrets_.write(kTokenKey, session.token);
}

std::optional<pg::Timestamp> SyncAccount::lastPushedAt() const {
  std::lock_guard lock(mutex_);
  const QString text = settings_.value(kLastPushedKey).toString();
  if (text.isEmpty()) return std::nullopt;
  return Iso8601::parse(text);
}

void SyncAccount::setLastPushedAt(std::optional<pg::Timestamp> at) {
  std::lock_guard lock(mutex_);
  if (at)
    settings_.setValue(kLastPushedKey, CacheDate::format(*at));
  else
    settings_.remove(kLastPushedKey);
}

void SyncAccount::signOut(LocalCache* cache) {
  std::lock_guard lock(mutex_);
  token_.reset();
  loaded_ = true;
  settings_.remove(kUserIdKey);
  settings_.remove(kLastPushedKey);
  settings_.remove(kTokenKey);
  if (cache) cache->forgetAccount();
  secrets_.remove(kTokenKey);
}

}  // namespace qm
