/*
 * Turns a row into its editable copy, merges edits into a reloaded row, and supplies the ordering
 * and the status texts used around printings; all of it works on values alone, without shared
 * state.
 */
#include "sheets/CardEdits.h"

#include <algorithm>

namespace qm::sheets {

CardEdits CardEdits::of(const CardRow& row) {
  // The values are positional and must follow the order in which CardEdits declares its fields.
  return {row.name, row.setCode,     row.collectorNumber, row.rarity, row.quantity,
          row.foil, row.needsReview, row.scryfallId,      row.boxId};
}

// A three-way merge per field. If the row went from quantity 2 to 3 and the edit still says 2, the
// result is 3; if the edit says 5, it stays 5.
CardEdits CardEdits::rebasedOnto(const CardRow& before, const CardRow& after) const {
  const CardEdits old = of(before);
  CardEdits next = of(after);
  auto keep = [](auto& target, const auto& edited, const auto& original) {
    if (edited != original) target = edited;
  };
  keep(next.name, name, old.name);
  keep(next.setCode, setCode, old.setCode);
  keep(next.collectorNumber, collectorNumber, old.collectorNumber);
  keep(next.rarity, rarity, old.rarity);
  keep(next.quantity, quantity, old.quantity);
  keep(next.foil, foil, old.foil);
  keep(next.needsReview, needsReview, old.needsReview);
  keep(next.scryfallId, scryfallId, old.scryfallId);
  keep(next.boxId, boxId, old.boxId);
  return next;
}

std::vector<ScryfallAPI::Card> newestFirst(std::vector<ScryfallAPI::Card> printings) {
  std::stable_sort(printings.begin(), printings.end(), [](const auto& a, const auto& b) {
    return a.releasedAt.value_or(QString()) > b.releasedAt.value_or(QString());
  });
  return printings;
}

QString noPrintingFoundText(const QString& setCode, const QString& collectorNumber) {
  return QStringLiteral("No printing found for %1 %2").arg(setCode.toUpper(), collectorNumber);
}

QString switchedToText(const ScryfallAPI::Card& printing) {
  return QStringLiteral("Switched to ") + printing.setName.value_or(printing.setCode.toUpper());
}

QString addedText(const ScryfallAPI::Card& printing) {
  return QStringLiteral("Added %1 %2 to library").arg(printing.setCode.toUpper(), printing.collectorNumber);
}

}  // namespace qm::sheets
