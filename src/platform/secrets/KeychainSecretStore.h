#pragma once

#include "platform/secrets/SecretStore.h"

#include <thread>

class QEventLoop;
class QObject;

namespace qm {

// The system keychain (Secret Service) through qtkeychain, one generic-password item per key
// under `service`. qtkeychain's jobs finish through signals, so they run on a thread of the
// store's own with its own event loop; the caller waits for the answer without spinning an
// event loop of its own (no re-entrance on the GUI thread). The thread is joined, not only
// waited for: the C library frees a thread's own buffers (a failed library load's error text
// among them) only as the thread truly ends.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service);
  ~KeychainSecretStore() override;

  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

 private:
  QString service_;
  std::thread thread_;
  QObject* context_ = nullptr;  // lives on thread_
  QEventLoop* loop_ = nullptr;  // thread_'s
};

}  // namespace qm
