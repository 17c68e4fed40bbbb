#pragma once

#include "catalogue/ScryfallAPI.h"
#include "model/CardRow.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace qm::sheets {

// The card detail sheet's working copy of a row: the nine fields the user can change.
// Nothing of it reaches the database until the sheet saves.
struct CardEdits {
  QString name;
  QString setCode;
  QString collectorNumber;
  QString rarity;
  std::int64_t quantity = 0;
  bool foil = false;
  bool needsReview = false;
  QUuid scryfallId;
  std::int64_t boxId = 0;

  static CardEdits of(const CardRow& row);

  bool operator==(const CardEdits&) const = default;

  // True when any field differs from the row's (texts exactly: case and spaces count).
  bool differFrom(const CardRow& row) const { return !(*this == of(row)); }

  // The edits carried over to a reloaded copy of the same row: a field the user changed
  // keeps the user's value, every other field takes the reloaded row's, so a quantity that
  // grew in the database meanwhile is not written back over by the next save.
  CardEdits rebasedOnto(const CardRow& before, const CardRow& after) const;
};

// The printings newest first by their release-date text; undated ones last; equal dates
// keep the order they came in.
std::vector<ScryfallAPI::Card> newestFirst(std::vector<ScryfallAPI::Card> printings);

// The status texts of re-resolve, switching and add copy.
QString noPrintingFoundText(const QString& setCode, const QString& collectorNumber);
QString switchedToText(const ScryfallAPI::Card& printing);
QString addedText(const ScryfallAPI::Card& printing);

}  // namespace qm::sheets
