#include "model/USDFormat.h"

#include <charconv>
#include <string>

namespace qm::USDFormat {

namespace {

// printf's "%.<n>f" without the locale: the exact binary value rounded, ties to even.
std::string fixed(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// The en_US currency form ("$1,234.50"). Like the platform's number formatter it rounds the
// shortest decimal form of the value (half to even), not its exact binary expansion, so
// 1234.565 gives $1,234.56 where printf gives 1234.57.
std::string currency(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  std::string intPart = s, frac;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    intPart = s.substr(0, dot);
    frac = s.substr(dot + 1);
  }
  std::string digits = intPart + (frac + "00").substr(0, 2);
  bool roundUp = false;
  if (frac.size() > 2) {
    const char next = frac[2];
    const bool restNonZero = frac.find_first_not_of('0', 3) != std::string::npos;
    const bool lastOdd = (digits.back() - '0') % 2 == 1;
    roundUp = next > '5' || (next == '5' && (restNonZero || lastOdd));
  }
  if (roundUp) {
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0)
      ++digits[i];
    else
      digits.insert(digits.begin(), '1');
  }
  const std::string whole = digits.substr(0, digits.size() - 2);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  return "$" + grouped + "." + digits.substr(digits.size() - 2);
}

QString dollars(const std::string& number, const char* suffix = "") {
  return QString::fromLatin1("$" + number + suffix);
}

}  // namespace

QString compact(double v) {
  if (v >= 1'000'000) return dollars(fixed(v / 1'000'000, 2), "M");
  if (v >= 10'000) return dollars(fixed(v / 1'000, 0), "K");
  if (v >= 1'000) return QString::fromLatin1(currency(v));
  return exact(v);
}

QString exact(double v) { return dollars(fixed(v, 2)); }

}  // namespace qm::USDFormat
