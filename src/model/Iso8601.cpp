/*
 * Writes timestamps as fixed-width UTC text and reads such text back character by character, so
 * only the strict layout passes. Both public parsers share one routine that moves a single
 * position through the text, using two small helpers that advance it only on success. Calendar and
 * clock ranges are checked once the layout has matched; then the offset is subtracted and the
 * resulting UTC year is checked. A failure gives an empty optional.
 */
#include "model/Iso8601.h"

#include <chrono>

namespace qm::Iso8601 {

using namespace std::chrono;

namespace {

// Reads `count` ASCII digits at `pos`, advancing it.
bool digits(QStringView s, qsizetype& pos, int count, int& out) {
  // The length check comes first so the loop cannot index past the end. On failure, pos and out
  // keep their values.
  if (pos + count > s.size()) return false;
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t c = s[pos + i].unicode();
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  pos += count;
  out = v;
  return true;
}

bool literal(QStringView s, qsizetype& pos, char16_t c) {
  if (pos >= s.size() || s[pos].unicode() != c) return false;
  ++pos;
  return true;
}

// The fraction is required or refused, not optional: without withFraction, a "." reaches the
// offset step and fails there.
std::optional<Timestamp> parseForm(QStringView s, bool withFraction) {
  qsizetype pos = 0;
  int y, mo, d, h, mi, sec;
  if (!digits(s, pos, 4, y) || !literal(s, pos, u'-') || !digits(s, pos, 2, mo) || !literal(s, pos, u'-') ||
      !digits(s, pos, 2, d) || !literal(s, pos, u'T') || !digits(s, pos, 2, h) || !literal(s, pos, u':') ||
      !digits(s, pos, 2, mi) || !literal(s, pos, u':') || !digits(s, pos, 2, sec))
    return std::nullopt;

  std::int64_t micros = 0;
  if (withFraction) {
    if (!literal(s, pos, u'.')) return std::nullopt;
    int n = 0;
    while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
      // Digits after the sixth are consumed but not added, so they truncate rather than round.
      if (n < 6) micros = micros * 10 + (s[pos].unicode() - u'0');
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    // Scales short fractions up to microseconds: ".5" has n = 1, so 5 is multiplied by ten five
    // times to give 500000.
    for (int i = n; i < 6; ++i) micros *= 10;
  }

  int offsetMinutes = 0;
  if (literal(s, pos, u'Z')) {
    offsetMinutes = 0;
  } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
    const int sign = s[pos] == u'-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!digits(s, pos, 2, oh) || !literal(s, pos, u':') || !digits(s, pos, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // "+02:00" gives 120 and "-05:30" gives -330; subtracting it below turns 16:05:09+02:00 into
    // 14:05:09 UTC.
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // ok() refuses dates such as 30 February. Hour 24 and leap second 60 are refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  const auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec};
  const Timestamp t{duration_cast<microseconds>(local.time_since_epoch()) + microseconds{micros} -
                    minutes{offsetMinutes}};
  // The offset can carry a date past either end of the four-digit years, where it would no
  // longer format into a text that reads back.
  const year utcYear = year_month_day{floor<days>(t)}.year();
  if (utcYear < year{1} || utcYear > year{9999}) return std::nullopt;
  return t;
}

}  // namespace

QString format(Timestamp t) {
  // Flooring keeps the time of day non-negative before 1970: half a second before the epoch
  // becomes 1969-12-31T23:59:59Z.
  const auto secs = floor<seconds>(t);
  const auto dayStart = floor<days>(secs);
  const year_month_day ymd{dayStart};
  const hh_mm_ss hms{secs - dayStart};
  // Qt's formatter ignores the process locale.
  return QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                           unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                           int(hms.seconds().count()));
}

std::optional<Timestamp> parseWithFraction(QStringView text) { return parseForm(text, true); }

std::optional<Timestamp> parseWithoutFraction(QStringView text) { return parseForm(text, false); }

std::optional<Timestamp> parse(QStringView text) {
  if (auto t = parseWithFraction(text)) return t;
  return parseWithoutFraction(text);
}

QString invalidDateMessage(const QString& text) { return QStringLiteral("Invalid ISO 8601 date: ") + text; }

}  // namespace qm::Iso8601
