/*
 * Turns the result of a library-row query into CardRow values. decode reads each row with a fixed
 * list of column types, moves the texts across and passes the price text through parseNumber.
 * Catalogue values that are absent, empty or not numeric end up as empty optionals, so one odd
 * price never costs the whole row.
 */
#include "database/LibraryRowSelect.h"

#include <charconv>
#include <system_error>

namespace qm::libraryrow {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at `i`.
std::size_t digitsAt(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

std::optional<QString> nonEmpty(std::optional<QString> v) {
  if (v && v->isEmpty()) return std::nullopt;
  return v;
}

}  // namespace

// Walks an index over sign, digits, fraction and exponent, and accepts only if it ends exactly at
// the end: "-1.5e3" stops at 6 of 6, "1.5 " at 3 of 4.
std::optional<double> parseNumber(std::string_view text) {
  // Checked by hand first: from_chars alone would also take "inf", "nan" and hex digits.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t intDigits = digitsAt(text, i);
  i += intDigits;
  std::size_t fracDigits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fracDigits = digitsAt(text, i);
    i += fracDigits;
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." and "+" do not.
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t expDigits = digitsAt(text, i);
    if (expDigits == 0) return std::nullopt;
    i += expDigits;
  }
  // A digit has been counted by now, so the text is not empty and front() below has a character to
  // read.
  if (i != text.size()) return std::nullopt;

  // from_chars takes no leading "+".
  const std::string_view body = text.front() == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // A well-formed text can still be out of range for a double, such as "1e999".
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::vector<CardRow> decode(const pg::Result& result) {
  // The types are matched by position, so this list must follow the column order of kSelectHead.
  auto rows = result.decode<std::int64_t, QUuid, QString, QString, QString, QString, std::int64_t, bool,
                            std::optional<QString>, pg::Timestamp, pg::Timestamp, std::int64_t, bool,
                            std::optional<QString>, std::optional<std::string>, std::optional<QString>,
                            std::optional<QString>>();
  std::vector<CardRow> out;
  out.reserve(rows.size());
  for (auto& [id, scryfallId, name, setCode, collectorNumber, rarity, quantity, foil, thumbnailPath,
              firstScannedAt, lastScannedAt, boxId, needsReview, rawOcr, price, typeLine, colorIdentity] :
       rows) {
    out.push_back(CardRow{id, scryfallId, std::move(name), std::move(setCode), std::move(collectorNumber),
                          std::move(rarity), quantity, foil, std::move(thumbnailPath), firstScannedAt,
                          lastScannedAt, boxId, needsReview, std::move(rawOcr),
                          price ? parseNumber(*price) : std::nullopt, nonEmpty(std::move(typeLine)),
                          nonEmpty(std::move(colorIdentity))});
  }
  return out;
}

}  // namespace qm::libraryrow
