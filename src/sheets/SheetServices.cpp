/*
 * Implements the sheets' service interface by forwarding to the catalogue index, the box store and
 * the card store. Calls run directly on the calling thread, and results go back as the stores
 * return them. The only work done here is unpacking a printing or a row into the separate
 * arguments the card store takes.
 */
#include "sheets/SheetServices.h"

#include "catalogue/ScryfallIndex.h"
#include "database/BoxStore.h"
#include "env/AppEnvironment.h"

namespace qm::sheets {

// The three pointers are fetched once and shared, so the environment itself isn't kept. The index
// and stores stay alive as long as this object does.
EnvSheetServices::EnvSheetServices(const app::AppEnvironment& env)
    : index_(env.scryfallIndex()), boxes_(env.boxStore()), cards_(env.cardStore()) {}

QStringList EnvSheetServices::suggestNames(const QString& text, std::int64_t limit) {
  return index_->suggestNames(text, limit);
}

std::vector<RecognizedCard> EnvSheetServices::searchByName(const QString& name, std::int64_t limit) {
  return index_->searchByName(name, limit);
}

std::vector<Box> EnvSheetServices::listBoxes() { return boxes_->listBoxes(); }

std::int64_t EnvSheetServices::unassignedBoxId() { return boxes_->unassignedBoxId(); }

// Only the printing's identifying fields and its rarity are passed on; quantity, foil and box are
// the caller's choice.
void EnvSheetServices::addCard(const RecognizedCard& p, std::int64_t quantity, bool foil,
                               std::int64_t boxId) {
  cards_->addCard(p.scryfallId, p.name, p.setCode, p.collectorNumber, p.rarity, quantity, foil, boxId);
}

std::vector<CardRow> EnvSheetServices::reviewQueue(std::int64_t limit) { return cards_->reviewQueue(limit); }

std::optional<CardStore::ScryfallEntry> EnvSheetServices::lookupPrinting(const QString& setCode,
                                                                         const QString& collectorNumber) {
  return cards_->lookupPrinting(setCode, collectorNumber);
}

// The printing replaces the card's identity, while id, foil and box come from the existing row.
// The quantity is taken from the argument and not from the row, so a caller that wants it
// unchanged must pass the row's own.
std::optional<std::int64_t> EnvSheetServices::updateRow(const CardRow& row, const RecognizedCard& p,
                                                        std::int64_t quantity) {
  return cards_->updateRow(row.id, p.scryfallId, p.name, p.setCode, p.collectorNumber, p.rarity, quantity,
                           row.foil, false, row.boxId);
}

void EnvSheetServices::deleteRow(std::int64_t id) { cards_->deleteRow(id); }

QString EnvSheetServices::thumbnailsDir() const { return cards_->thumbnailsDir(); }

}  // namespace qm::sheets
