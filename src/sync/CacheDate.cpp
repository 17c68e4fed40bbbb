/*
 * Writes and reads timestamps as UTC text, leaving calendar work to Iso8601.
 */
#include "sync/CacheDate.h"

#include "model/Iso8601.h"

#include <chrono>

namespace qm::CacheDate {

using namespace std::chrono;

QString format(pg::Timestamp t) {
  const auto ms = floor<milliseconds>(t);
  const auto secs = floor<seconds>(ms);
  // Flooring keeps the fraction at 0 to 999 even before 1970; 7 ms is padded to ".007Z".
  const auto frac = (ms - secs).count();
  QString whole = Iso8601::format(time_point_cast<microseconds>(secs));  // "…:SSZ"
  whole.chop(1);
  return whole + QStringLiteral(".%1Z").arg(frac, 3, 10, QLatin1Char('0'));
}

std::optional<pg::Timestamp> parse(QStringView text) { return Iso8601::parseWithFraction(text); }

pg::Timestamp parseLenient(QStringView text) {
  if (auto t = Iso8601::parse(text)) return *t;
  // Callers cannot tell this fallback from a parsed time.
  return time_point_cast<microseconds>(system_clock::now());
}

}  // namespace qm::CacheDate
