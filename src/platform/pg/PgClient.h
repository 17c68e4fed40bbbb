#pragma once

#include "platform/pg/PgResult.h"
#include "platform/pg/PgTypes.h"

#include <QLoggingCategory>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace qm::pg {

// The logger a statement is recorded through: a category, or the function that
// Q_LOGGING_CATEGORY declares for one.
struct Log {
  Log(const QLoggingCategory& c) : category(c) {}
  Log(const QLoggingCategory& (*f)()) : category(f()) {}
  const QLoggingCategory& category;
};

// Where and how to connect. Sent through PQconnectdbParams keyword arrays, never as a
// conninfo text, so no setting can smuggle in another keyword.
struct ConnectionSettings {
  std::string host = "localhost";
  int port = 5432;
  std::string user;
  std::optional<std::string> password;
  std::string database;
  std::string sslmode = "prefer";
  int connectTimeoutSeconds = 10;
  std::string applicationName = "quiremark";
};

// Something statements can be sent through: the pool (each statement on any free
// connection) or a session holding one connection (a transaction).
class Executor {
 public:
  virtual ~Executor() = default;

  // Sends one statement with bound parameters (a plain statement when there are none) and
  // returns all its rows. The statement is logged at debug level through `log` with the
  // call site. Throws Error on failure.
  virtual Result query(Log log, std::string_view sql, const std::vector<Param>& params = {},
                       std::source_location where = std::source_location::current()) = 0;

  // Same, for statements whose rows are not read.
  void execute(Log log, std::string_view sql, const std::vector<Param>& params = {},
               std::source_location where = std::source_location::current()) {
    query(log, sql, params, where);
  }
};

class Connection;

// One connection taken from the pool for the length of a unit of work.
class Session : public Executor {
 public:
  Result query(Log log, std::string_view sql, const std::vector<Param>& params = {},
               std::source_location where = std::source_location::current()) override;
  using Executor::execute;

  // Runs `sql`, a "COPY <table> (<columns>) FROM STDIN" statement written by the caller, with
  // `rows` as its input in COPY's text format (tab-separated, "\N" for NULL, backslash
  // escapes). Fails like a statement: the server's error as Error. Values travel as data,
  // never as SQL text.
  void copyIn(Log log, std::string_view sql, std::string_view rows,
              std::source_location where = std::source_location::current());

 private:
  friend class Client;
  explicit Session(Connection& c) : conn_(c) {}
  Connection& conn_;
};

// The pooled PostgreSQL client. Thread-safe: independent callers run their statements at
// the same time on separate connections. Connections open lazily, and one found broken
// (server restarted, backend terminated) is dropped so that the next statement gets a new
// one. Sessions run with TimeZone=UTC.
class Client : public Executor {
 public:
  explicit Client(ConnectionSettings settings, int maxConnections = 16);
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Result query(Log log, std::string_view sql, const std::vector<Param>& params = {},
               std::source_location where = std::source_location::current()) override;
  using Executor::execute;

  // Runs `work` inside BEGIN/COMMIT on one connection; any exception rolls back and is
  // rethrown. Returns what `work` returns.
  template <typename F>
  auto transaction(Log log, F&& work, std::source_location where = std::source_location::current())
      -> decltype(work(std::declval<Session&>()));

  // Runs `work` with one connection held, without a transaction (for statements that
  // cannot run inside one, or that need the same backend).
  template <typename F>
  auto withSession(F&& work) -> decltype(work(std::declval<Session&>()));

  const ConnectionSettings& settings() const { return settings_; }

  // Closes every idle connection; later statements open new ones.
  void closeIdle();

 private:
  struct Lease {
    Client* owner;
    std::unique_ptr<Connection> conn;
    ~Lease();
  };
  Lease acquire();
  void release(std::unique_ptr<Connection> c);
  void beginTx(Session& s, Log log, std::source_location where);
  void commitTx(Session& s, Log log, std::source_location where);
  void rollbackTx(Session& s, Log log, std::source_location where) noexcept;

  ConnectionSettings settings_;
  int maxConnections_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

template <typename F>
auto Client::withSession(F&& work) -> decltype(work(std::declval<Session&>())) {
  Lease lease = acquire();
  Session s(*lease.conn);
  return work(s);
}

template <typename F>
auto Client::transaction(Log log, F&& work, std::source_location where)
    -> decltype(work(std::declval<Session&>())) {
  Lease lease = acquire();
  Session s(*lease.conn);
  beginTx(s, log, where);
  try {
    if constexpr (std::is_void_v<decltype(work(s))>) {
      work(s);
      commitTx(s, log, where);
    } else {
      auto r = work(s);
      commitTx(s, log, where);
      return r;
    }
  } catch (...) {
    rollbackTx(s, log, where);
    throw;
  }
}

}  // namespace qm::pg
