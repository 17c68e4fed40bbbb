/*
 * Gives typed access to what the server returned in text form. A Result shares ownership of the
 * PGresult, while a Row is just a pointer to its Result plus an index, so a Row must not outlive
 * the Result it came from. The decoders first pass through expectType, which settles that the
 * column exists, has an accepted type and is not NULL, and then parse the text strictly. Failures
 * go through throwDecode, which names the column.
 */
#include "platform/pg/PgResult.h"

#include <charconv>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace qm::pg {

Result::Result(PGresult* r) : res_(r, PQclear) {}

int Result::size() const { return res_ ? PQntuples(res_.get()) : 0; }
int Result::columns() const { return res_ ? PQnfields(res_.get()) : 0; }
Row Result::operator[](int row) const { return Row(this, row); }

// libpq reports the count as text, and as an empty string for statements that have none, which
// becomes 0.
std::int64_t Result::affectedRows() const {
  if (!res_) return 0;
  const char* n = PQcmdTuples(res_.get());
  return (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
}

bool Row::isNull(int column) const { return PQgetisnull(result_->raw(), row_, column) != 0; }
Oid Row::type(int column) const { return static_cast<Oid>(PQftype(result_->raw(), column)); }
// The explicit length keeps the value whole whatever bytes it has. A NULL also reads as an empty
// string here, so isNull must be asked to tell the two apart.
std::string Row::text(int column) const {
  return std::string(PQgetvalue(result_->raw(), row_, column), PQgetlength(result_->raw(), row_, column));
}
std::string Row::columnName(int column) const {
  const char* n = PQfname(result_->raw(), column);
  return n ? n : "?";
}
int Row::columns() const { return result_->columns(); }

// Also accepts a column past the end, as Result::decode passes for short rows: with two columns,
// index 2 is reported as "column 2 (?)".
void throwDecode(const Row& row, int column, const std::string& why) {
  std::string name = column < row.columns() ? row.columnName(column) : "?";
  throw DecodeError("cannot decode column " + std::to_string(column) + " (" + name + "): " + why);
}

// The type is checked before NULL, so a NULL in a column of the wrong type is reported as a type
// error.
void expectType(const Row& row, int column, std::initializer_list<Oid> accepted, const char* what) {
  if (column >= row.columns()) throwDecode(row, column, "no such column");
  const Oid t = row.type(column);
  for (Oid a : accepted)
    if (a == t) {
      if (row.isNull(column)) throwDecode(row, column, std::string("NULL where ") + what + " is required");
      return;
    }
  throwDecode(row, column,
              std::string("column type ") + std::to_string(static_cast<unsigned>(t)) + " is not " + what);
}

std::int64_t ColumnDecoder<std::int64_t>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Int8, Oid::Int4, Oid::Int2}, "an integer");
  std::string s = r.text(c);
  std::int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed: "12x" parses as 12 but stops at the x and is refused.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) throwDecode(r, c, "unreadable integer " + s);
  return v;
}

QString ColumnDecoder<QString>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Text, Oid::Varchar}, "text");
  return QString::fromStdString(r.text(c));
}

std::string ColumnDecoder<std::string>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Text, Oid::Varchar}, "text");
  return r.text(c);
}

bool ColumnDecoder<bool>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Bool}, "a boolean");
  std::string s = r.text(c);
  if (s == "t") return true;
  if (s == "f") return false;
  throwDecode(r, c, "unreadable boolean " + s);
}

QUuid ColumnDecoder<QUuid>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Uuid}, "a UUID");
  QUuid u = QUuid::fromString(QString::fromStdString(r.text(c)));
  // A null QUuid stands both for text that did not parse and for the valid nil UUID, so the text
  // decides which it was.
  if (u.isNull() && r.text(c) != "00000000-0000-0000-0000-000000000000") throwDecode(r, c, "unreadable UUID");
  return u;
}

Timestamp ColumnDecoder<Timestamp>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Timestamptz}, "a timestamp");
  try {
    return parseTimestamp(r.text(c));
  } catch (const DecodeError& e) {
    // Thrown again because parseTimestamp knows the text but not the column.
    throwDecode(r, c, e.what());
  }
}

double ColumnDecoder<double>::decode(const Row& r, int c) {
  expectType(r, c, {Oid::Float8, Oid::Float4, Oid::Numeric, Oid::Int8, Oid::Int4, Oid::Int2}, "a number");
  std::string s = r.text(c);
  // The server's text form is locale-free; parse it the same way.
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // A numeric beyond the range of double, such as 1e400 written out, fails here too and is
  // reported, not turned into infinity.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    // Covers the server's spellings of the special values where from_chars does not read them.
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    throwDecode(r, c, "unreadable number " + s);
  }
  return v;
}

}  // namespace qm::pg
