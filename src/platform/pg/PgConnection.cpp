/*
 * Drives one libpq connection: opens it with fixed session options, tells whether it can still be
 * reused, runs statements with bound parameters and feeds COPY input. A result under examination
 * is held by a Result, so the paths that throw release it as well. Failures surface as Error, with
 * an SQLSTATE when there is one and an empty string otherwise. The calls block and share conn_, so
 * the results of one statement must be read to the end before the next is sent.
 */
#include "platform/pg/PgConnection.h"

#include <QString>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace qm::pg {

namespace {

// Cuts the line break libpq puts at the end of its messages; a null pointer gives an empty string.
std::string trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

const char* fileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// Throws on failure, and since a constructor that throws never reaches the destructor, the failed
// handle is released here.
Connection::Connection(const ConnectionSettings& s) {
  // These strings must outlive the connect call, because the arrays below hold only pointers to
  // them.
  const std::string port = std::to_string(s.port);
  const std::string timeout = std::to_string(s.connectTimeoutSeconds);
  std::vector<const char*> keys = {
      "host",    "port",           "user", "dbname", "sslmode", "connect_timeout", "application_name",
      "options", "client_encoding"};
  // Matched to keys by position: an entry added to one array needs its counterpart at the same
  // index in the other.
  std::vector<const char*> values = {s.host.c_str(),
                                     port.c_str(),
                                     s.user.c_str(),
                                     s.database.c_str(),
                                     s.sslmode.c_str(),
                                     timeout.c_str(),
                                     s.applicationName.c_str(),
                                     "-c TimeZone=UTC",
                                     "UTF8"};
  // Without a password the keyword is left out altogether, so libpq can still look in its own
  // sources, such as PGPASSWORD or the password file.
  if (s.password) {
    keys.push_back("password");
    values.push_back(s.password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The closing 0 turns off expansion of dbname, so a database name containing "=" stays a name
  // and is not read as a connection string.
  conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    // The message has to be copied before PQfinish, which frees the memory it points to.
    std::string msg = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw Error("", msg);
  }
  PQsetNoticeProcessor(
      conn_,
      [](void*, const char* message) {
        qCDebug(lcPostgres).noquote() << QString::fromUtf8(message).trimmed();
      },
      nullptr);
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

bool Connection::usable() {
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  // An idle connection has nothing to read unless the server is telling us it is going
  // away (terminated backend, shutdown); such a connection is dropped, not reused.
  pollfd pfd{PQsocket(conn_), POLLIN, 0};
  // A zero timeout makes this a check without waiting. Both a failed poll and a readable or closed
  // socket count as unusable.
  int ready = ::poll(&pfd, 1, 0);
  if (ready < 0) return false;
  if (ready > 0) return false;
  return true;
}

// Values go separately from the SQL text and come back in text form, which the column decoders
// rely on. A value with a NUL byte is refused before anything is sent.
Result Connection::exec(Log log, std::string_view sql, const std::vector<Param>& params,
                        std::source_location where) {
  logStatement(log, sql, where);
  // libpq needs a terminated string, which a string_view does not promise.
  std::string text(sql);
  std::vector<unsigned> types;
  std::vector<const char*> values;
  types.reserve(params.size());
  values.reserve(params.size());
  for (const Param& p : params) {
    // A value travels as a C string and would end at its first NUL, and the server keeps
    // no NUL in text anyway: refuse it as the server would rather than store a cut value.
    if (p.value && p.value->find('\0') != std::string::npos)
      throw Error("22021", "invalid byte sequence for encoding \"UTF8\": 0x00");
    types.push_back(static_cast<unsigned>(p.type));
    // Points into params, which stays alive until the call returns; a null pointer is sent as SQL
    // NULL.
    values.push_back(p.value ? p.value->c_str() : nullptr);
  }
  PGresult* raw =
      PQexecParams(conn_, text.c_str(), int(params.size()), params.empty() ? nullptr : types.data(),
                   params.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
  // Takes ownership before the status is looked at, so throwFailure may throw without leaking raw.
  Result result(raw);
  if (!raw) throw Error("", trimmed(PQerrorMessage(conn_)));
  switch (PQresultStatus(raw)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
      return result;
    default:
      throwFailure(log, raw);
  }
}

void Connection::logStatement(Log log, std::string_view sql, std::source_location where) {
  // Only the SQL text and call site are written; bound values are not part of the line.
  qCDebug(log.category).noquote() << QString::fromUtf8(sql.data(), qsizetype(sql.size())) << "["
                                  << fileName(where.file_name()) << ":" << where.line() << "]";
}

void Connection::throwFailure(Log log, PGresult* raw) {
  const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
  const char* primary = PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY);
  // Falls back from the primary message to the full result message, then to the connection's. The
  // text is copied because raw is cleared while the exception unwinds.
  std::string msg = primary ? primary : trimmed(PQresultErrorMessage(raw));
  if (msg.empty()) msg = trimmed(PQerrorMessage(conn_));
  qCDebug(log.category).noquote() << "statement failed:" << (state ? state : "")
                                  << QString::fromStdString(msg);
  throw Error(state ? state : "", msg);
}

void Connection::copyIn(Log log, std::string_view sql, std::string_view data, std::source_location where) {
  logStatement(log, sql, where);
  const std::string text(sql);
  {
    // The inner scope clears this first result before any data is sent.
    Result started(PQexec(conn_, text.c_str()));
    PGresult* raw = started.raw();
    if (!raw) throw Error("", trimmed(PQerrorMessage(conn_)));
    if (PQresultStatus(raw) != PGRES_COPY_IN) {
      if (PQresultStatus(raw) == PGRES_FATAL_ERROR) throwFailure(log, raw);
      // Anything else means the statement was not a COPY FROM STDIN; its outcome is drained
      // below so the connection stays usable.
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
      throw Error("", "not a COPY FROM STDIN statement");
    }
  }
  // libpq buffers what it is given; pieces keep each call small.
  constexpr std::size_t kPiece = 1u << 20;
  bool sent = true;
  // With 2.5 MiB of data this makes three calls, of 1, 1 and 0.5 MiB. Pieces may split a row,
  // since COPY treats its input as one stream. Empty data skips the loop and ends as a COPY of no
  // rows.
  for (std::size_t at = 0; at < data.size() && sent; at += kPiece) {
    const std::size_t n = std::min(kPiece, data.size() - at);
    sent = PQputCopyData(conn_, data.data() + at, int(n)) == 1;
  }
  // The null argument ends the input normally; a text there would make the COPY fail.
  if (!sent || PQputCopyEnd(conn_, nullptr) != 1) throw Error("", trimmed(PQerrorMessage(conn_)));
  // The server's verdict, then nothing more.
  std::optional<Result> failure;
  // Must run until PQgetResult returns null, or the connection would not be ready for another
  // statement. Hence the first failure is kept and thrown only after the loop.
  while (PGresult* raw = PQgetResult(conn_)) {
    Result r(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failure) failure.emplace(std::move(r));
  }
  if (failure) throwFailure(log, failure->raw());
}

}  // namespace qm::pg
