/*
 * Converts values between C++ types and PostgreSQL's text form. The bind overloads pair a text
 * with the type OID the server should read it as, and the optional ones add a typed NULL.
 * Timestamps pass through formatTimestamp on the way out and parseTimestamp on the way in, both
 * working in UTC microseconds.
 */
#include "platform/pg/PgTypes.h"

#include <charconv>
#include <cstdio>

namespace qm::pg {

Param bind(const QString& v) { return {Oid::Text, v.toStdString()}; }
Param bind(const std::string& v) { return {Oid::Text, v}; }
// Needs a real string: a null pointer is not turned into NULL, which is what the optional
// overloads are for.
Param bind(const char* v) { return {Oid::Text, std::string(v)}; }
Param bind(std::int64_t v) { return {Oid::Int8, std::to_string(v)}; }
// Without this overload a plain int would be ambiguous between the std::int64_t and bool versions.
// It is sent as Int8.
Param bind(int v) { return bind(static_cast<std::int64_t>(v)); }
Param bind(bool v) { return {Oid::Bool, std::string(v ? "t" : "f")}; }
// QUuid adds braces by default; they are left off to give the plain hyphenated form.
Param bind(const QUuid& v) { return {Oid::Uuid, v.toString(QUuid::WithoutBraces).toStdString()}; }
Param bind(Timestamp v) { return {Oid::Timestamptz, formatTimestamp(v)}; }

namespace {
// A NULL still carries nullType, so the server sees the same parameter type whether or not a value
// is present.
template <typename T>
Param bindOptional(const std::optional<T>& v, Oid nullType) {
  if (!v) return {nullType, std::nullopt};
  return bind(*v);
}
}  // namespace

Param bind(const std::optional<QString>& v) { return bindOptional(v, Oid::Text); }
Param bind(const std::optional<std::string>& v) { return bindOptional(v, Oid::Text); }
Param bind(const std::optional<std::int64_t>& v) { return bindOptional(v, Oid::Int8); }
Param bind(const std::optional<bool>& v) { return bindOptional(v, Oid::Bool); }
Param bind(const std::optional<QUuid>& v) { return bindOptional(v, Oid::Uuid); }
Param bind(const std::optional<Timestamp>& v) { return bindOptional(v, Oid::Timestamptz); }

std::string formatTimestamp(Timestamp t) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so times before 1970 keep a non-negative time of day: one
  // microsecond before the epoch becomes 1969-12-31 23:59:59.999999.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto tod = t - day;
  auto h = duration_cast<hours>(tod);
  auto m = duration_cast<minutes>(tod - h);
  auto s = duration_cast<seconds>(tod - h - m);
  auto us = duration_cast<microseconds>(tod - h - m - s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%06lld+00", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(h.count()), int(m.count()), int(s.count()),
                static_cast<long long>(us.count()));
  return buf;
}

namespace {
// Reads exactly n characters and moves pos only on success. With n = 2, "7:" is refused because
// parsing stops at the colon.
bool readInt(const std::string& s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  auto r = std::from_chars(s.data() + pos, s.data() + pos + n, out);
  if (r.ec != std::errc() || r.ptr != s.data() + pos + n) return false;
  pos += n;
  return true;
}
// Leaves pos alone on a mismatch, so the caller can try another character at the same place.
bool expect(const std::string& s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}
}  // namespace

// Reads the server's text form of timestamptz: "YYYY-MM-DD HH:MM:SS[.ffffff]+HH[:MM]".
Timestamp parseTimestamp(const std::string& text) {
  using namespace std::chrono;
  size_t p = 0;
  int y, mo, d, h, mi, s;
  // The chain stops at the first mismatch and leaves the later variables unset, so none may be
  // used before ok is checked.
  bool ok = readInt(text, p, 4, y) && expect(text, p, '-') && readInt(text, p, 2, mo) &&
            expect(text, p, '-') && readInt(text, p, 2, d) &&
            (expect(text, p, ' ') || expect(text, p, 'T')) && readInt(text, p, 2, h) &&
            expect(text, p, ':') && readInt(text, p, 2, mi) && expect(text, p, ':') && readInt(text, p, 2, s);
  if (!ok) throw DecodeError("unreadable timestamp: " + text);
  long long micros = 0;
  if (p < text.size() && text[p] == '.') {
    ++p;
    int digits = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      // Digits after the sixth are skipped, not rounded: ".1234567" gives 123456.
      if (digits < 6) {
        micros = micros * 10 + (text[p] - '0');
        ++digits;
      }
      ++p;
    }
    // Pads a short fraction to microseconds: ".5" is read as 5 with one digit, then multiplied up
    // to 500000.
    for (; digits < 6; ++digits) micros *= 10;
  }
  int offsetMinutes = 0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    int sign = text[p] == '-' ? -1 : 1;
    ++p;
    int oh = 0, om = 0;
    if (!readInt(text, p, 2, oh)) throw DecodeError("unreadable timestamp: " + text);
    if (p < text.size() && text[p] == ':') {
      ++p;
      if (!readInt(text, p, 2, om)) throw DecodeError("unreadable timestamp: " + text);
    }
    // The sign covers the minutes as well: "-03:30" gives -210.
    offsetMinutes = sign * (oh * 60 + om);
  }
  // Refuses leftover text, such as a " BC" suffix.
  if (p != text.size()) throw DecodeError("unreadable timestamp: " + text);
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // Catches dates that do not exist, such as 30 February.
  if (!ymd.ok()) throw DecodeError("unreadable timestamp: " + text);
  Timestamp t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
  // The text is local to its offset, so the offset is subtracted: 2024-03-01 01:30:00+02 becomes
  // 2024-02-29 23:30 UTC.
  return t - minutes{offsetMinutes};
}

}  // namespace qm::pg
