#pragma once

#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace qm::pg {

// PostgreSQL keeps microseconds; every timestamp of the system uses this type.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// Type OIDs of the values the system binds and reads.
enum class Oid : unsigned {
  Bool = 16,
  Int8 = 20,
  Int2 = 21,
  Int4 = 23,
  Text = 25,
  Float4 = 700,
  Float8 = 701,
  Varchar = 1043,
  Timestamptz = 1184,
  Numeric = 1700,
  Uuid = 2950,
};

// One bound parameter, sent in PostgreSQL's text form with its type OID; no text means NULL.
struct Param {
  Oid type = Oid::Text;
  std::optional<std::string> value;
};

// Call these qualified (`pg::bind(x)`): unqualified, argument-dependent lookup would also
// find std::bind for std types such as std::optional.
Param bind(const QString& v);
Param bind(const std::string& v);
Param bind(const char* v);
Param bind(std::int64_t v);
Param bind(int v);
Param bind(bool v);
Param bind(const QUuid& v);
Param bind(Timestamp v);
// An absent optional goes as a NULL of the same type.
Param bind(const std::optional<QString>& v);
Param bind(const std::optional<std::string>& v);
Param bind(const std::optional<std::int64_t>& v);
Param bind(const std::optional<bool>& v);
Param bind(const std::optional<QUuid>& v);
Param bind(const std::optional<Timestamp>& v);

// A failure of the server or of the connection. `sqlstate` is empty when the server never
// answered (unreachable, connection lost); `what()` is the server's primary message or
// libpq's connection message.
class Error : public std::runtime_error {
 public:
  Error(std::string sqlstate, const std::string& message)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const { return sqlstate_; }
  QString text() const { return QString::fromUtf8(what()); }

 private:
  std::string sqlstate_;
};

// A row that does not decode into the expected column types (NULL in a non-optional
// column, a column of another type, an unreadable value).
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats and parses timestamps in the form the server uses under TimeZone=UTC.
std::string formatTimestamp(Timestamp t);
Timestamp parseTimestamp(const std::string& text);  // throws DecodeError

}  // namespace qm::pg
