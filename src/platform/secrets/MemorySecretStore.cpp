/*
 * Keeps the secrets in a hash under a mutex; each operation first runs check(), which throws while
 * `refuse` is set, so a refused write or remove leaves the stored values as they were.
 */
#include "platform/secrets/MemorySecretStore.h"

namespace qm {

void MemorySecretStore::check() const {
  if (refuse) throw SecretStoreError("The keychain refused the request.");
}

std::optional<QString> MemorySecretStore::read(const QString& key) {
  check();
  std::lock_guard lock(mutex_);
  if (auto it = values_.constFind(key); it != values_.constEnd()) return *it;
  return std::nullopt;
}

void MemorySecretStore::write(const QString& key, const QString& value) {
  check();
  std::lock_guard lock(mutex_);
  values_.insert(key, value);
}

void MemorySecretStore::remove(const QString& key) {
  check();
  std::lock_guard lock(mutex_);
  values_.remove(key);
}

}  // namespace qm
