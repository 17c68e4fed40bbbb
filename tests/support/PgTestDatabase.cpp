/*
 * Gives tests a PostgreSQL database of their own and runs SQL in it through plain libpq. All SQL
 * goes through runSql, which opens a connection for the one call and closes it again, so session
 * state such as temporary tables or SET does not carry over between calls. Creating and dropping
 * go through the "postgres" database, because PostgreSQL cannot drop the database a session is
 * connected to. PgTest::SetUp reads the server from the environment and builds the database, and
 * TearDown destroys it.
 */
#include "support/PgTestDatabase.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace qm::test {

namespace {

struct Conn {
  PGconn* c = nullptr;
  Conn(const PgServer& s, const std::string& db) {
    const std::string port = std::to_string(s.port);
    const char* keys[] = {"host", "port", "user", "dbname", "connect_timeout", nullptr};
    const char* vals[] = {s.host.c_str(), port.c_str(), s.user.c_str(), db.c_str(), "10", nullptr};
    c = PQconnectdbParams(keys, vals, 0);
    // A constructor that throws gets no destructor call, so the connection is finished here, after
    // its message has been copied out of it.
    if (PQstatus(c) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(c);
      PQfinish(c);
      throw std::runtime_error("test database connection failed: " + msg);
    }
  }
  ~Conn() { PQfinish(c); }
};

std::string runSql(const PgServer& s, const std::string& db, const std::string& sql, bool wantScalar) {
  Conn conn(s, db);
  PGresult* r = PQexec(conn.c, sql.c_str());
  auto st = PQresultStatus(r);
  // An empty SQL string gives neither status and so throws too.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    throw std::runtime_error("test SQL failed: " + msg + " in: " + sql);
  }
  std::string out;
  if (wantScalar && st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
    out = PQgetvalue(r, 0, 0);
  PQclear(r);
  return out;
}

}  // namespace

std::optional<PgServer> pgServer() {
  const char* host = std::getenv("QM_TEST_PGHOST");
  const char* port = std::getenv("QM_TEST_PGPORT");
  const char* user = std::getenv("QM_TEST_PGUSER");
  if (!host || !port || !user || !*host || !*port || !*user) return std::nullopt;
  return PgServer{host, std::atoi(port), user};
}

void execOnServer(const PgServer& server, const std::string& database, const std::string& sql) {
  runSql(server, database, sql, false);
}

PgTestDatabase::PgTestDatabase(const PgServer& server) : server_(server) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The process id separates parallel test binaries and the counter separates databases within
  // one, as in qmtest_4711_0_52817. Lower-case letters, digits and underscores need no quoting in
  // the SQL below.
  name_ = "qmtest_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
          std::to_string(rd() % 1000000);
  runSql(server_, "postgres", "CREATE DATABASE " + name_, false);
}

PgTestDatabase::~PgTestDatabase() {
  try {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    runSql(server_, "postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", false);
  } catch (...) {
    // A database left behind goes with the throw-away cluster.
  }
}

void PgTestDatabase::exec(const std::string& sql) const { runSql(server_, name_, sql, false); }

std::string PgTestDatabase::scalar(const std::string& sql) const { return runSql(server_, name_, sql, true); }

void PgTest::SetUp() {
  auto server = pgServer();
  if (!server) {
    if (std::getenv("CI")) FAIL() << "no PostgreSQL test server configured (QM_TEST_PG*)";
    GTEST_SKIP() << "no PostgreSQL test server (run through scripts/test)";
  }
  db_ = std::make_unique<PgTestDatabase>(*server);
}

}  // namespace qm::test
