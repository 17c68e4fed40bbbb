#pragma once

#include "model/DeckCard.h"
#include "model/JsonCoding.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qm {

// A deck's lines, each with the copies the library holds, and the totals the deck screens
// show. Everything is derived on access; nothing is cached. Not hashed.
struct DeckCoverage {
  struct Line {
    DeckCard card;
    std::int64_t owned = 0;  // may exceed card.quantity

    bool operator==(const Line&) const = default;

    // Copies still needed, never below 0.
    std::int64_t missing() const;
    bool isComplete() const { return owned >= card.quantity; }
  };

  std::vector<Line> lines;

  bool operator==(const DeckCoverage&) const = default;

  std::int64_t totalNeeded() const;
  // Surplus copies of one line never make up for another line's shortfall.
  std::int64_t totalOwned() const;
  // totalOwned / totalNeeded, 0 when nothing is needed.
  double ratio() const;
  // Copies needed on the board with exactly this text (case-sensitive, untrimmed).
  std::int64_t quantity(const QString& onBoard) const;
  // The commander counts as part of the main deck.
  std::int64_t mainCount() const;
  std::int64_t sideboardCount() const;
  std::int64_t maybeboardCount() const;
};

nlohmann::json toJson(const DeckCoverage::Line& line, const DateCoding& dates = DateCoding::iso8601());
nlohmann::json toJson(const DeckCoverage& coverage, const DateCoding& dates = DateCoding::iso8601());
template <>
DeckCoverage::Line JsonReader::as<DeckCoverage::Line>() const;
template <>
DeckCoverage JsonReader::as<DeckCoverage>() const;

}  // namespace qm
