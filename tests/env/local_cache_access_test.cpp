#include "database/DatabaseConfig.h"
#include "env/AppEnvironment.h"
#include "sync/LocalCache.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

// The cache opens on first use and is kept; a failed open keeps nothing, so a later use
// opens it once the cause is gone.
TEST(AppEnvironmentLocalCache, OpensOnFirstUseAndRetriesAfterAFailure) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  setenv("HOME", home.path().toUtf8().constData(), 1);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  ASSERT_TRUE(data.startsWith(home.path())) << data.toStdString();
  ASSERT_TRUE(QDir().mkpath(data));
  // A file where the cache's folder belongs.
  QFile blocker(QDir(data).filePath("Quiremark"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  app::AppEnvironment::Options options;
  options.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.host = "127.0.0.1";
    c.port = 1;
    return c;
  };
  app::AppEnvironment env(options);
  EXPECT_ANY_THROW(env.localCache());

  ASSERT_TRUE(blocker.remove());
  LocalCache& cache = env.localCache();
  EXPECT_EQ(&env.localCache(), &cache);
  EXPECT_EQ(cache.path(), QDir(data).filePath("Quiremark/cache.sqlite"));
  EXPECT_TRUE(QFile::exists(cache.path()));
}

}  // namespace
}  // namespace qm::test
