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

}  // namespace qm::test
