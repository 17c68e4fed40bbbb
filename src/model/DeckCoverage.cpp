/*
 * Adds up how much of a deck the library covers and maps the lines to and from JSON. Each total
 * walks the lines again, so it follows any change to them. Only the lines are written; the totals
 * are worked out anew after reading.
 */
#include "model/DeckCoverage.h"

#include "model/DeckTexts.h"

#include <algorithm>

namespace qm {

// Needing 4 and owning 1 gives 3; owning 6 gives -2, raised to 0.
std::int64_t DeckCoverage::Line::missing() const { return std::max<std::int64_t>(card.quantity - owned, 0); }

std::int64_t DeckCoverage::totalNeeded() const {
  std::int64_t sum = 0;
  for (const auto& l : lines) sum += l.card.quantity;
  return sum;
}

std::int64_t DeckCoverage::totalOwned() const {
  std::int64_t sum = 0;
  // Each line is capped at its need: 6 owned of 4 and 0 of 2 add up to 4, not 6.
  for (const auto& l : lines) sum += std::min(l.owned, l.card.quantity);
  return sum;
}

double DeckCoverage::ratio() const {
  const std::int64_t needed = totalNeeded();
  // Guards the division: zero needed copies would otherwise give 0/0, which is NaN.
  if (lines.empty() || needed == 0) return 0.0;
  return double(totalOwned()) / double(needed);
}

std::int64_t DeckCoverage::quantity(const QString& onBoard) const {
  std::int64_t sum = 0;
  for (const auto& l : lines)
    if (l.card.board == onBoard) sum += l.card.quantity;
  return sum;
}

std::int64_t DeckCoverage::mainCount() const {
  return quantity(DeckBoard::main) + quantity(DeckBoard::commander);
}

std::int64_t DeckCoverage::sideboardCount() const { return quantity(DeckBoard::side); }

std::int64_t DeckCoverage::maybeboardCount() const { return quantity(DeckBoard::maybe); }

nlohmann::json toJson(const DeckCoverage::Line& l, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("card", toJson(l.card, dates));
  w.put("owned", l.owned);
  return w.take();
}

nlohmann::json toJson(const DeckCoverage& c, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("lines", toJson(c.lines, dates));
  return w.take();
}

template <>
DeckCoverage::Line JsonReader::as<DeckCoverage::Line>() const {
  requireObject("Line");
  return DeckCoverage::Line{required<DeckCard>("card"), required<std::int64_t>("owned")};
}

template <>
DeckCoverage JsonReader::as<DeckCoverage>() const {
  requireObject("DeckCoverage");
  return DeckCoverage{requiredArray<DeckCoverage::Line>("lines")};
}

}  // namespace qm
