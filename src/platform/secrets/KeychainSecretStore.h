#pragma once

#include "platform/secrets/SecretStore.h"

#include <memory>

class QThread;
class QObject;

namespace qm {

// The system keychain (Secret Service) through qtkeychain, one generic-password item per key
// under `service`. qtkeychain's jobs finish through signals, so they run on a thread of the
// store's own with its own event loop; the caller waits for the answer without spinning an
// event loop of its own (no re-entrance on the GUI thread).
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service);
  ~KeychainSecretStore() override;

  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

 private:
  QString service_;
  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;  // lives on thread_
};

}  // namespace qm
