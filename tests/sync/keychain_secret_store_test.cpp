#include "platform/secrets/KeychainSecretStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

// With no keychain service to talk to, every call is an error the caller can show, answered
// without an event loop on the calling thread, and nothing lands in a file instead.
TEST(KeychainSecretStore, WithoutAServiceFailsAndWritesNoFile) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiremark-test-bus", 1);
  setenv("HOME", home.path().toUtf8().constData(), 1);
  setenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", home.filePath("data").toUtf8().constData(), 1);

  KeychainSecretStore store(QStringLiteral("quiremark-test"));
  EXPECT_THROW(store.write(QStringLiteral("quiremarkToken"), QStringLiteral("secret")), SecretStoreError);
  EXPECT_THROW(store.read(QStringLiteral("quiremarkToken")), SecretStoreError);
  EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace qm::test
