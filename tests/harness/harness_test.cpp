#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class HarnessTest : public PgTest {};

// The throw-away server answers and every test gets a database of its own.
TEST_F(HarnessTest, WritesAndReadsARowInItsOwnDatabase) {
  db().exec("CREATE TABLE t (id bigint PRIMARY KEY, name text NOT NULL)");
  db().exec("INSERT INTO t (id, name) VALUES (1, 'Æther Vial')");
  EXPECT_EQ(db().scalar("SELECT name FROM t WHERE id = 1"), "Æther Vial");
  EXPECT_EQ(db().scalar("SELECT current_database()"), db().name());
  // lower() must fold every letter, which needs a UTF-8 cluster with a C.UTF-8 collation.
  EXPECT_EQ(db().scalar("SELECT lower('ÆTHER')"), "æther");
}

TEST_F(HarnessTest, DatabasesAreSeparate) {
  PgTestDatabase other(db().server());
  other.exec("CREATE TABLE only_here (x int)");
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pg_tables WHERE tablename = 'only_here'"), "0");
}

}  // namespace
}  // namespace qm::test
