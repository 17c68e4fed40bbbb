/*
 * Lends database connections to threads from a bounded pool and runs statements on them. The count
 * open_ covers idle, lent and still connecting ones; it and the idle list change only under the
 * mutex. acquire() takes the newest usable idle connection, opens one while below the limit, or
 * waits until release() or closeIdle() signals.
 */
#include "platform/pg/PgClient.h"

#include "platform/pg/PgConnection.h"

Q_LOGGING_CATEGORY(lcPostgres, "brenvik.postgres", QtInfoMsg)

namespace qm::pg {

// At least one connection is allowed, since with a limit of zero acquire() would wait forever.
Client::Client(ConnectionSettings settings, int maxConnections)
    : settings_(std::move(settings)), maxConnections_(std::max(1, maxConnections)) {}

Client::~Client() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

Client::Lease::~Lease() {
  if (conn) owner->release(std::move(conn));
}

Client::Lease Client::acquire() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!idle_.empty()) {
      std::unique_ptr<Connection> c = std::move(idle_.back());
      idle_.pop_back();
      if (c->usable()) return Lease{this, std::move(c)};
      // The server dropped it while it sat in the pool: replace it.
      --open_;
      qCInfo(lcPostgres) << "dropping a broken pooled connection";
    }
    if (open_ < maxConnections_) break;
    available_.wait(lock);
  }
  // The slot is taken before unlocking, so slow connecting blocks nobody and two threads cannot
  // both claim the last one.
  ++open_;
  lock.unlock();
  try {
    auto c = std::make_unique<Connection>(settings_);
    return Lease{this, std::move(c)};
  } catch (...) {
    // Gives the slot back and wakes a waiter that may now open a connection itself.
    lock.lock();
    --open_;
    available_.notify_one();
    throw;
  }
}

void Client::release(std::unique_ptr<Connection> c) {
  // A connection that broke, or that still has a transaction open, never goes back.
  bool keep = c->usable() && c->idleInTransaction();
  if (!keep) c.reset();
  std::lock_guard lock(mutex_);
  if (keep) {
    idle_.push_back(std::move(c));
  } else {
    --open_;
  }
  available_.notify_one();
}

void Client::closeIdle() {
  std::lock_guard lock(mutex_);
  open_ -= int(idle_.size());
  idle_.clear();
  available_.notify_all();
}

Result Client::query(Log log, std::string_view sql, const std::vector<Param>& params,
                     std::source_location where) {
  // The lease ends with this call, so consecutive queries may run on different connections and
  // cannot share a transaction.
  Lease lease = acquire();
  return lease.conn->exec(log, sql, params, where);
}

Result Session::query(Log log, std::string_view sql, const std::vector<Param>& params,
                      std::source_location where) {
  return conn_.exec(log, sql, params, where);
}

void Session::copyIn(Log log, std::string_view sql, std::string_view rows, std::source_location where) {
  conn_.copyIn(log, sql, rows, where);
}

void Client::beginTx(Session& s, Log log, std::source_location where) { s.query(log, "BEGIN", {}, where); }

void Client::commitTx(Session& s, Log log, std::source_location where) { s.query(log, "COMMIT", {}, where); }

void Client::rollbackTx(Session& s, Log log, std::source_location where) noexcept {
  try {
    s.query(log, "ROLLBACK", {}, where);
  } catch (...) {
    // The connection is dropped on release when the rollback could not run.
  }
}

}  // namespace qm::pg
