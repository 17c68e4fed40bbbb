#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qm::test {

// The throw-away server that scripts/test starts (QM_TEST_PGHOST/PORT/USER).
struct PgServer {
  std::string host;
  int port = 0;
  std::string user;
};

std::optional<PgServer> pgServer();

// A freshly created database of its own for one test, dropped when destroyed, so tests can
// run in parallel against one server. Talks to the server with plain libpq so that it does
// not depend on the code under test.
class PgTestDatabase {
 public:
  explicit PgTestDatabase(const PgServer& server);
  ~PgTestDatabase();
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  const std::string& name() const { return name_; }
  const PgServer& server() const { return server_; }

  // Runs SQL (possibly several statements) in this database; throws on error.
  void exec(const std::string& sql) const;
  // First column of the first row as text; empty when there is no row or it is NULL.
  std::string scalar(const std::string& sql) const;

 private:
  PgServer server_;
  std::string name_;
};

// Runs SQL in the server's maintenance database; throws on error.
void execOnServer(const PgServer& server, const std::string& database, const std::string& sql);

// Base fixture: a test database per test case; skips when no server is configured
// (fails instead under CI, where scripts/test always starts one).
class PgTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { db_.reset(); }
  PgTestDatabase& db() { return *db_; }

 private:
  std::unique_ptr<PgTestDatabase> db_;
};

}  // namespace qm::test
