/*
 * Builds the fixed model values that tests share: a timestamp, a UUID, card rows and deck lines.
 * at() and sampleUuid() feed sampleRow(), and bareRow() starts from that full row and clears its
 * optional fields.
 */
#pragma once

#include "model/CardRow.h"
#include "model/DeckCard.h"

#include <chrono>

namespace qm::test {

using namespace std::chrono_literals;

// 2025-03-01T14:05:09Z plus an optional fraction.
inline Timestamp at(std::chrono::microseconds fraction = {}) {
  // Coarser durations convert without loss, so at(123ms) is 14:05:09.123.
  return Timestamp{std::chrono::sys_days{2025y / 3 / 1} + 14h + 5min + 9s} + fraction;
}

inline QUuid sampleUuid() {
  return QUuid::fromString(QStringLiteral("0000579f-7b35-4ed3-b44c-db2a538066fe"));
}

// A full row; tests change the fields they are about.
inline CardRow sampleRow() {
  // Values are matched by position. The two timestamps differ by half a second, so swapped fields
  // compare unequal.
  return CardRow{7,
                 sampleUuid(),
                 QStringLiteral("Lightning Bolt"),
                 QStringLiteral("lea"),
                 QStringLiteral("161"),
                 QStringLiteral("common"),
                 4,
                 false,
                 QStringLiteral("/thumbs/a.png"),
                 at(),
                 at(500ms),
                 2,
                 false,
                 QStringLiteral("Lightning Bolt\nLEA 161"),
                 1.25,
                 QStringLiteral("Instant"),
                 QStringLiteral("R")};
}

// A row with all five optional fields absent.
inline CardRow bareRow() {
  CardRow r = sampleRow();
  r.thumbnailPath.reset();
  r.rawOcr.reset();
  r.priceUSD.reset();
  r.typeLine.reset();
  r.colorIdentity.reset();
  return r;
}

inline DeckCard deckLine(std::int64_t id, std::int64_t quantity, const QString& board) {
  // The id also goes into the card name: id 3 gives "Card 3".
  return DeckCard{
      id,       1,     std::nullopt, QStringLiteral("Card %1").arg(id), std::nullopt, std::nullopt,
      quantity, board, false};
}

}  // namespace qm::test
