#include "FuzzInput.h"
#include "model/Iso8601.h"

#include <chrono>

using namespace qm;

// Whatever parses formats to a text that parses again to the same instant, less the fraction.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzz::text(data, size);
  Iso8601::parseWithFraction(input);
  Iso8601::parseWithoutFraction(input);
  const auto t = Iso8601::parse(input);
  if (!t) return 0;
  const QString formatted = Iso8601::format(*t);
  const auto again = Iso8601::parseWithoutFraction(formatted);
  fuzz::check(again.has_value(), "a parsed date formats to a text that parses",
              input + QStringLiteral(" -> ") + formatted);
  fuzz::check(*again == std::chrono::floor<std::chrono::seconds>(*t), "a formatted date reads back the same",
              input + QStringLiteral(" -> ") + formatted);
  return 0;
}
