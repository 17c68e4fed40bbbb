#pragma once

#include "database/Database.h"
#include "database/Migrator.h"
#include "support/PgTestDatabase.h"

#include <QString>

#include <memory>

namespace qm::test {

inline DatabaseConfig configFor(const PgServer& server, const std::string& database) {
  return DatabaseConfig{QString::fromStdString(server.host), server.port, QString::fromStdString(server.user),
                        std::nullopt, QString::fromStdString(database)};
}

// A test database with the bundled migrations applied and a Database on it.
class MigratedTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    database = std::make_shared<Database>(configFor(db().server(), db().name()));
    Migrator(database).migrate();
  }
  void TearDown() override {
    database.reset();
    PgTest::TearDown();
  }

  std::shared_ptr<Database> database;
};

// A migrated test database with one store of type Store built on it.
template <typename Store>
class StoreTest : public MigratedTest {
 protected:
  void SetUp() override {
    MigratedTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    store = std::make_unique<Store>(database);
  }
  void TearDown() override {
    store.reset();
    MigratedTest::TearDown();
  }

  std::unique_ptr<Store> store;
};

}  // namespace qm::test
