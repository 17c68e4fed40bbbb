#pragma once

#include "support/PgTestDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct pg_conn;

namespace qm::test {

// A PostgreSQL server of one test's own on loopback, which the test may stop and start again
// (the shared server serves every test at once). Its database "outage" exists from the start;
// the role is "postgres", trusted. Needs the server binaries of the shared one.
class PgOwnServer {
 public:
  // Initialises and starts it; throws std::runtime_error with the tool's output on failure.
  PgOwnServer();
  // Stops it at once and removes its files.
  ~PgOwnServer();
  PgOwnServer(const PgOwnServer&) = delete;
  PgOwnServer& operator=(const PgOwnServer&) = delete;

  // Whether the server binaries are installed.
  static bool available();

  // A fast shutdown: every session is ended, as when the server goes down under the program.
  void stop();
  // Starts it again on the same port.
  void start();
  // Takes the session-level advisory lock `key` on a connection of its own, held until the
  // server stops: a write that asks for the lock waits meanwhile.
  void holdAdvisoryLock(int key);

  const PgServer& server() const { return server_; }
  std::string database() const { return "outage"; }

 private:
  void run(const QString& tool, const QStringList& arguments) const;

  QTemporaryDir dir_;
  std::unique_ptr<pg_conn, void (*)(pg_conn*)> lockHolder_{nullptr, nullptr};
  QString bin_;
  PgServer server_;
};

// Polls `state` until it holds; false when it has not within `limit`. For states of another
// process that send no notice (a backend waiting on a lock).
bool eventually(const std::function<bool()>& state, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace qm::test
