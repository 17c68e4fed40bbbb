/*
 * Tests the Postgres client against a live server: typed binding and decoding, COPY, transactions,
 * error reports, and what happens when a connection dies or many threads call at once. The fixture
 * tests build a Client from settings(), which points at the test's own database, while db()
 * reaches that database separately. Server failures arrive as Error with an SQLSTATE, and a result
 * that does not fit the requested types as DecodeError. The last two tests need no server.
 */
#include "platform/pg/PgClient.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

Q_LOGGING_CATEGORY(lcPgTest, "brenvik.test")

namespace qm::pg {
namespace {

using namespace std::chrono;

class PgClientTest : public test::PgTest {
 protected:
  // The client opens its own connections from these settings, so a test can use db() to act on
  // them from outside.
  ConnectionSettings settings() {
    ConnectionSettings s;
    s.host = db().server().host;
    s.port = db().server().port;
    s.user = db().server().user;
    s.database = db().name();
    return s;
  }
};

TEST_F(PgClientTest, BoundValuesRoundTripWithTheirTypes) {
  Client c(settings());
  // Made fresh for each run; the other values are fixed and picked for their edges.
  const QUuid id = QUuid::createUuid();
  const Timestamp t = sys_days{2024y / 2 / 29} + 23h + 59min + 58s + 123456us;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would show. An empty optional is bound as NULL, and the int4 column is widened into a 64-bit
  // integer.
  auto rows =
      c.query(lcPgTest, "SELECT $1::int8, $2::text, $3::bool, $4::uuid, $5::timestamptz, $6::text, 7::int4",
              {pg::bind(std::int64_t{9007199254740993}), pg::bind(QString("Æther Vial ★")), pg::bind(true),
               pg::bind(id), pg::bind(t), pg::bind(std::optional<QString>{})})
          .decode<std::int64_t, QString, bool, QUuid, Timestamp, std::optional<QString>, std::int64_t>();
  ASSERT_EQ(rows.size(), 1u);
  auto [i, s, b, u, ts, none, four] = rows[0];
  EXPECT_EQ(i, 9007199254740993);
  EXPECT_EQ(s, "Æther Vial ★");
  EXPECT_TRUE(b);
  EXPECT_EQ(u, id);
  EXPECT_EQ(ts, t);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(four, 7);
}

TEST_F(PgClientTest, ValuesNeverBecomeSql) {
  Client c(settings());
  c.execute(lcPgTest, "CREATE TABLE t (name text)");
  // Pasted into the statement, the quote would end the literal and the rest would run as SQL.
  // Bound to $1 it is plain data; reading it back also shows that the table is still there.
  const QString hostile = "x'); DROP TABLE t; --";
  c.execute(lcPgTest, "INSERT INTO t (name) VALUES ($1)", {pg::bind(hostile)});
  EXPECT_EQ(c.query(lcPgTest, "SELECT name FROM t").scalar<QString>(), hostile);
}

// Postgres text cannot hold a NUL byte, and a C string ends at one, so "Nul\0Name" could be stored
// as "Nul" without notice. The refusal carries 22021, the SQLSTATE for an invalid character.
TEST_F(PgClientTest, TextWithANulIsRefusedRatherThanCut) {
  Client c(settings());
  c.execute(lcPgTest, "CREATE TABLE t (name text)");
  const Param values[] = {pg::bind(QStringLiteral("Nul") + QChar(0) + QStringLiteral("Name")),
                          pg::bind(std::string("Nul\0Name", 8)),
                          pg::bind(std::optional<QString>(QString(QChar(0))))};
  for (const Param& value : values) {
    try {
      c.execute(lcPgTest, "INSERT INTO t (name) VALUES ($1)", {value});
      ADD_FAILURE() << "stored";
    } catch (const Error& e) {
      EXPECT_EQ(e.sqlstate(), "22021");
    }
  }
  EXPECT_EQ(c.query(lcPgTest, "SELECT count(*) FROM t").scalar<std::int64_t>(), 0);
}

// Decoding never converts between types: NULL needs an optional, an int8 does not read as text,
// and the number of columns must equal the number of types.
TEST_F(PgClientTest, DecodingIsStrict) {
  Client c(settings());
  struct Case {
    const char* sql;
    std::function<void(const Result&)> decode;
  };
  const Case cases[] = {
      {"SELECT NULL::text", [](const Result& r) { r.decode<QString>(); }},
      {"SELECT 'a'::text", [](const Result& r) { r.decode<std::int64_t>(); }},
      {"SELECT 1::int8", [](const Result& r) { r.decode<QString>(); }},
      {"SELECT now()", [](const Result& r) { r.decode<QString>(); }},
      {"SELECT 1::int8", [](const Result& r) { r.decode<std::int64_t, std::int64_t>(); }},
  };
  for (const auto& k : cases) {
    // The query runs outside EXPECT_THROW, so only the decoding can satisfy it.
    Result r = c.query(lcPgTest, k.sql);
    EXPECT_THROW(k.decode(r), DecodeError) << k.sql;
  }
}

TEST_F(PgClientTest, ServerErrorsCarrySqlstateAndPrimaryMessage) {
  Client c(settings());
  c.execute(lcPgTest, "CREATE TABLE u (k text PRIMARY KEY)");
  c.execute(lcPgTest, "INSERT INTO u (k) VALUES ($1)", {pg::bind("a")});
  try {
    c.execute(lcPgTest, "INSERT INTO u (k) VALUES ($1)", {pg::bind("a")});
    FAIL() << "expected a unique violation";
  } catch (const Error& e) {
    EXPECT_EQ(e.sqlstate(), "23505");
    // The message is the server's primary text alone, without a severity prefix or the detail
    // line.
    EXPECT_EQ(std::string(e.what()), "duplicate key value violates unique constraint \"u_pkey\"");
  }
}

TEST_F(PgClientTest, CopyInLoadsRowsAndFailsWithTheServersError) {
  Client c(settings());
  c.execute(lcPgTest, "CREATE TABLE w (id uuid PRIMARY KEY, t text)");
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  // COPY's text form splits columns by tab and rows by newline. Tabs, newlines and backslashes
  // inside a value are therefore escaped, and \N stands for NULL.
  const std::string rows = a.toString(QUuid::WithoutBraces).toStdString() + "\ttab\\there\\nnew \\\\ line\n" +
                           b.toString(QUuid::WithoutBraces).toStdString() + "\t\\N\n";
  c.transaction(lcPgTest, [&](Session& s) { s.copyIn(lcPgTest, "COPY w (id, t) FROM STDIN", rows); });
  const auto loaded =
      c.query(lcPgTest, "SELECT id, t FROM w ORDER BY t NULLS LAST").decode<QUuid, std::optional<QString>>();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], std::make_tuple(a, std::optional<QString>(QStringLiteral("tab\there\nnew \\ line"))));
  EXPECT_EQ(loaded[1], std::make_tuple(b, std::optional<QString>()));

  struct Case {
    const char* what;
    std::string sql;
    std::string rows;
    const char* sqlstate;
  };
  // Sending the same rows again breaks the primary key. The three cases fail at different points:
  // on reading a value, on inserting a row, and before any data is taken.
  const Case cases[] = {
      {"a bad value", "COPY w (id, t) FROM STDIN", "not-a-uuid\tx\n", "22P02"},
      {"a repeated key", "COPY w (id, t) FROM STDIN", rows, "23505"},
      {"no such table", "COPY nowhere (id) FROM STDIN", "", "42P01"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      c.transaction(lcPgTest, [&](Session& s) { s.copyIn(lcPgTest, k.sql, k.rows); });
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.sqlstate(), k.sqlstate) << e.what();
    }
    // The connection goes on working.
    EXPECT_EQ(c.query(lcPgTest, "SELECT count(*) FROM w").scalar<std::int64_t>(), 2);
  }
}

TEST_F(PgClientTest, TransactionCommitsOrRollsBackWhole) {
  Client c(settings());
  c.execute(lcPgTest, "CREATE TABLE v (n int8 NOT NULL)");
  c.transaction(lcPgTest, [](Session& s) {
    s.execute(lcPgTest, "INSERT INTO v (n) VALUES ($1)", {pg::bind(1)});
    s.execute(lcPgTest, "INSERT INTO v (n) VALUES ($1)", {pg::bind(2)});
  });
  // The insert of 3 succeeds before the NULL breaks the constraint, so a count that stays at 2
  // proves it was undone too.
  EXPECT_THROW(c.transaction(lcPgTest,
                             [](Session& s) {
                               s.execute(lcPgTest, "INSERT INTO v (n) VALUES ($1)", {pg::bind(3)});
                               s.execute(lcPgTest, "INSERT INTO v (n) VALUES (NULL)");
                             }),
               Error);
  EXPECT_EQ(c.query(lcPgTest, "SELECT count(*) FROM v").scalar<std::int64_t>(), 2);
  // The pool still works after the failed transaction.
  EXPECT_EQ(c.query(lcPgTest, "SELECT 1::int8").scalar<std::int64_t>(), 1);
}

// Postgres prints timestamptz in the session's zone, so a fixed zone keeps the texts independent
// of the server's settings.
TEST_F(PgClientTest, SessionsRunInUtc) {
  Client c(settings());
  EXPECT_EQ(c.query(lcPgTest, "SHOW TimeZone").scalar<QString>(), "UTC");
}

TEST_F(PgClientTest, KilledConnectionIsReplaced) {
  Client c(settings());
  auto pid = c.query(lcPgTest, "SELECT pg_backend_pid()::int8").scalar<std::int64_t>();
  ASSERT_TRUE(pid);
  // Returns once the backend is gone (its farewell already sent), or false at the limit.
  ASSERT_EQ(db().scalar("SELECT pg_terminate_backend(" + std::to_string(*pid) + ", 60000)"), "t");
  // The first query after the kill has to succeed without an error reaching the caller, and a new
  // backend pid shows that it ran on a fresh connection.
  auto next = c.query(lcPgTest, "SELECT pg_backend_pid()::int8").scalar<std::int64_t>();
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *pid);
}

TEST_F(PgClientTest, IndependentCallersRunConcurrently) {
  Client c(settings(), 8);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  // Each sleeps on its own connection; all finishing proves none waited for the others'
  // connection (a pool of one would still pass, so also check distinct backends).
  std::mutex m;
  std::set<std::int64_t> pids;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto r = c.query(lcPgTest, "SELECT pg_backend_pid()::int8, pg_sleep(0.2)::text")
                   .decode<std::int64_t, std::optional<QString>>();
      // The set is shared by all threads and needs the lock; the counter is atomic.
      std::lock_guard l(m);
      pids.insert(std::get<0>(r[0]));
      ++done;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 8);
  // More than one is enough. Eight would be too strict, since a late thread may reuse a connection
  // that an early one has already given back.
  EXPECT_GT(pids.size(), 1u);
}

TEST(PgClientOffline, UnreachableServerFailsWithConnectionMessage) {
  ConnectionSettings s;
  s.host = "127.0.0.1";
  s.port = 1;  // nothing listens here
  s.user = "nobody";
  s.database = "none";
  Client c(s);
  try {
    c.query(lcPgTest, "SELECT 1");
    FAIL() << "expected a connection error";
  } catch (const Error& e) {
    // No server answered, so there is no SQLSTATE; the message must name the host instead.
    EXPECT_TRUE(e.sqlstate().empty());
    EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
  }
}

// The fraction is printed with six digits, so 4 microseconds become .000004. The offset is
// subtracted on parsing: 03:32:03 at +02:30 is 01:02:03 UTC.
TEST(PgTimestamp, FormatAndParseAgree) {
  const Timestamp t = sys_days{1999y / 12 / 31} + 1h + 2min + 3s + 4us;
  EXPECT_EQ(formatTimestamp(t), "1999-12-31 01:02:03.000004+00");
  EXPECT_EQ(parseTimestamp("1999-12-31 01:02:03.000004+00"), t);
  EXPECT_EQ(parseTimestamp("1999-12-31 03:32:03.000004+02:30"), t);
  EXPECT_EQ(parseTimestamp("2000-01-01 00:00:00+00"), sys_days{2000y / 1 / 1});
  // Nothing, a month 13, a date without a time, and a stray character after the seconds.
  for (const char* bad : {"", "1999-13-01 00:00:00+00", "1999-12-31", "1999-12-31 01:02:03x"})
    EXPECT_THROW(parseTimestamp(bad), DecodeError) << bad;
}

}  // namespace
}  // namespace qm::pg
