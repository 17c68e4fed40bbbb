#pragma once

#include "platform/pg/PgClient.h"

#include <libpq-fe.h>

Q_DECLARE_LOGGING_CATEGORY(lcPostgres)

namespace qm::pg {

// One libpq connection. Not thread-safe; the pool hands it to one caller at a time.
class Connection {
 public:
  explicit Connection(const ConnectionSettings& settings);  // throws Error
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result exec(Log log, std::string_view sql, const std::vector<Param>& params, std::source_location where);
  // Runs a "COPY ... FROM STDIN" statement and sends `data` (COPY's text format) as its input.
  void copyIn(Log log, std::string_view sql, std::string_view data, std::source_location where);

  // False once the server has gone away (restart, terminated backend) or a protocol
  // error left the connection unusable.
  bool usable();
  // True when no transaction is open, so the connection can go back to the pool.
  bool idleInTransaction() const { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

 private:
  // Throws the server's error a failed result carries.
  [[noreturn]] void throwFailure(Log log, PGresult* raw);
  // The statement and its call site, at debug level.
  static void logStatement(Log log, std::string_view sql, std::source_location where);

  PGconn* conn_ = nullptr;
};

}  // namespace qm::pg
