#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

// A store that refused or failed; what() is the store's own wording, shown to the user.
class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

// Secrets kept outside the settings files (the system keychain). Calls block until the
// store has answered, so screens make them on a worker, never on the GUI thread. There is
// no plain-text fallback: a store that cannot keep a secret throws SecretStoreError.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing when no secret is stored under the key.
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual void write(const QString& key, const QString& value) = 0;
  // Removing a key that holds nothing succeeds.
  virtual void remove(const QString& key) = 0;
};

}  // namespace qm
