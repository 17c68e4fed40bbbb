#include "database/Database.h"

#include "DatabaseTestSupport.h"
#include "database/DatabaseError.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

Q_LOGGING_CATEGORY(lcTest, "qm.test")

namespace qm {
namespace {

using test::configFor;

std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

class DatabaseTest : public test::PgTest {
 protected:
  DatabaseConfig config() { return configFor(db().server(), db().name()); }

  // A database name no other test uses; dropped again at the end of the test.
  std::string uniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    std::string name = stem + std::to_string(getpid()) + "_" + std::to_string(counter++);
    created_.push_back(name);
    return name;
  }

  bool serverHas(const std::string& name) {
    return db().scalar("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") == "1";
  }

  void TearDown() override {
    for (const auto& name : created_)
      test::execOnServer(db().server(), "postgres",
                         "DROP DATABASE IF EXISTS " + quoted(name) + " WITH (FORCE)");
    test::PgTest::TearDown();
  }

 protected:
  // Dropped after the test, whether created or not.
  std::vector<std::string> created_;
};

TEST_F(DatabaseTest, PingAnswersAndAnUnreachableServerFailsWithTheClientError) {
  Database database(config());
  EXPECT_NO_THROW(database.ping());

  DatabaseConfig nowhere = config();
  nowhere.port = 1;               // nothing listens on port 1 of loopback
  Database unreachable(nowhere);  // does not connect yet
  EXPECT_THROW(unreachable.ping(), pg::Error);
}

TEST_F(DatabaseTest, EnsureDatabaseExistsFindsAnExistingDatabase) {
  EXPECT_NO_THROW(Database::ensureDatabaseExists(config()));
}

// Created names keep their case exactly (quoted identifier), so the probe finds them again.
TEST_F(DatabaseTest, EnsureDatabaseExistsCreatesMissingDatabasesUnderTheirExactName) {
  for (const char* stem : {"qm_lower_é_", "QmCapitals_", "qm_числа_٣_"}) {
    DatabaseConfig c = config();
    const std::string name = uniqueName(stem);
    c.database = QString::fromStdString(name);
    ASSERT_NO_THROW(Database::ensureDatabaseExists(c)) << name;
    EXPECT_TRUE(serverHas(name)) << name;
    EXPECT_NO_THROW(Database::ensureDatabaseExists(c)) << name;  // found, not created again
    EXPECT_NO_THROW(Database(c).ping()) << name;
  }
}

TEST_F(DatabaseTest, EnsureDatabaseExistsRefusesUnsafeNamesWithoutCreatingThem) {
  for (const char* stem : {"qm-hyphen-", "qm space ", "qm\";drop_"}) {
    DatabaseConfig c = config();
    const std::string name = uniqueName(stem);
    c.database = QString::fromStdString(name);
    try {
      Database::ensureDatabaseExists(c);
      ADD_FAILURE() << "no error for " << name;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.domain(), "Database");
      EXPECT_EQ(e.code(), 2);
      EXPECT_EQ(e.description(), "Database name has unsafe characters: " + c.database);
    }
    EXPECT_FALSE(serverHas(name)) << name;
  }
}

TEST_F(DatabaseTest, AnUnsafeNameThatAlreadyExistsIsFound) {
  const std::string name = uniqueName("qm-exists-");
  test::execOnServer(db().server(), "postgres", "CREATE DATABASE " + quoted(name));
  DatabaseConfig c = config();
  c.database = QString::fromStdString(name);
  EXPECT_NO_THROW(Database::ensureDatabaseExists(c));
}

TEST_F(DatabaseTest, NamesTheServerWouldCutOrRefuseFailClearlyBeforeReachingIt) {
  // The server cuts names to 63 bytes: such a name would be created once under its cut form
  // and then never found again.
  const std::string base = uniqueName("qm_");
  const std::string longest = base + std::string(63 - base.size(), 'x');
  const std::string cutMidCharacter = base + std::string(62 - base.size(), 'x') + "é";
  const std::pair<std::string, std::string> refused[] = {
      {"", "Database name is empty."},
      {longest + "y", "Database name is longer than 63 bytes: " + longest + "y"},
      {cutMidCharacter, "Database name is longer than 63 bytes: " + cutMidCharacter},
  };
  for (const auto& [name, text] : refused) {
    DatabaseConfig c = config();
    c.database = QString::fromStdString(name);
    try {
      Database::ensureDatabaseExists(c);
      ADD_FAILURE() << "no error for " << name;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.domain(), "Database");
      EXPECT_EQ(e.code(), 2);
      EXPECT_EQ(e.description(), QString::fromStdString(text));
    }
  }
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pg_database WHERE datname LIKE '" + base + "%'"), "0");

  // 63 bytes exactly is whole: created once, then found on every later run.
  DatabaseConfig c = config();
  c.database = QString::fromStdString(longest);
  created_.push_back(longest);
  ASSERT_NO_THROW(Database::ensureDatabaseExists(c));
  EXPECT_NO_THROW(Database::ensureDatabaseExists(c));
  EXPECT_TRUE(serverHas(longest));
}

TEST(DatabaseNameTest, AllowsLettersNumeralsAndUnderscoreOnly) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"brenvik", true}, {"Brenvik_2", true}, {"café", true}, {"名前", true},  {"٣x", true},
      {"Ⓐbc", true},     {"Ⅻ", true},         {"", true},     {"a-b", false},  {"a b", false},
      {"a;b", false},    {"a\"b", false},     {"a.b", false}, {"a\tb", false}, {"a💥", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Database::isSafeDatabaseName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

// A backend the server terminates is dropped from the pool; the next statement gets a new one.
TEST_F(DatabaseTest, AKilledConnectionIsReplaced) {
  Database database(config());
  const auto pidBefore = database.client()->query(lcTest(), "SELECT pg_backend_pid()").scalar<std::int64_t>();
  ASSERT_TRUE(pidBefore);
  // The two-argument form waits until the backend is gone.
  ASSERT_EQ(db().scalar("SELECT pg_terminate_backend(" + std::to_string(*pidBefore) + ", 10000)"), "t");
  EXPECT_NO_THROW(database.ping());
  const auto pidAfter = database.client()->query(lcTest(), "SELECT pg_backend_pid()").scalar<std::int64_t>();
  EXPECT_NE(pidAfter, pidBefore);
}

TEST_F(DatabaseTest, DestroyingTheDatabaseClosesItsConnections) {
  const std::string countSql =
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
  {
    Database database(config());
    database.ping();
    EXPECT_EQ(db().scalar(countSql), "1");
  }
  // The server ends a backend shortly after its client leaves; wait for that, at most 10 s.
  std::string open;
  for (int i = 0; i < 200 && (open = db().scalar(countSql)) != "0"; ++i) usleep(50'000);
  EXPECT_EQ(open, "0");
}

}  // namespace
}  // namespace qm
