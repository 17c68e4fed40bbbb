#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace qm {

// Secrets in memory, for tests; `refuse` makes every call fail as a locked keychain would.
class MemorySecretStore : public SecretStore {
 public:
  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

  std::atomic<bool> refuse{false};

 private:
  void check() const;
  std::mutex mutex_;
  QHash<QString, QString> values_;
};

}  // namespace qm
