#include "FuzzInput.h"
#include "model/Iso8601.h"

#include <QRegularExpression>

#include <chrono>

using namespace qm;

namespace {

// Whatever parses formats to a text that parses again to the same instant, less the fraction.
void roundTrip(const QString& input) {
  Iso8601::parseWithFraction(input);
  Iso8601::parseWithoutFraction(input);
  const auto t = Iso8601::parse(input);
  if (!t) return;
  const QString formatted = Iso8601::format(*t);
  const auto again = Iso8601::parseWithoutFraction(formatted);
  fuzz::check(again.has_value(), "a parsed date formats to a text that parses",
              input + QStringLiteral(" -> ") + formatted);
  fuzz::check(*again == std::chrono::floor<std::chrono::seconds>(*t), "a formatted date reads back the same",
              input + QStringLiteral(" -> ") + formatted);
}

// A date text built field by field from the first bytes, so that edges (year 0000 or 9999, an
// offset that carries the instant past them, day 31 of a short month) are a byte away.
QString fieldText(const std::uint8_t* b) {
  static constexpr int kEdgeYears[] = {0, 1, 9999};
  const int year = b[0] % 4 < 3 ? kEdgeYears[b[0] % 4] : ((b[0] << 8) | b[1]) % 10000;
  QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, b[2] % 13, b[3] % 32, b[4] % 25,
                                   b[5] % 61, b[6] % 61);
  if (const int digits = b[7] % 8)
    text += u'.' + QString::number(b[8]).rightJustified(digits, u'0').right(digits);
  if (b[9] & 1) return text + u'Z';
  return text + QString::asprintf("%c%02d:%02d", (b[9] & 2) ? '+' : '-', b[10] % 25, b[11] % 61);
}

}  // namespace

// The whole input, the date its first bytes describe, and each piece between quotes and line breaks, so that
// the dates inside JSON seeds are tried (and mutated) one by one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzz::text(data, size);
  roundTrip(input);
  if (size >= 12) roundTrip(fieldText(data));
  static const QRegularExpression separators(QStringLiteral("[\"\\n]"));
  for (const QString& piece : input.split(separators, Qt::SkipEmptyParts)) roundTrip(piece);
  return 0;
}
