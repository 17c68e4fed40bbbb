#pragma once

#include "catalogue/ScryfallAPI.h"
#include "model/Box.h"
#include "sheets/CardEdits.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qm::sheets {

// Everything the card detail sheet shows besides its row: the edits, what the loads brought,
// and the flags of running work. Lives on the GUI thread.
struct CardDetailState {
  CardEdits edits;
  std::vector<Box> boxes;
  std::optional<ScryfallAPI::Card> apiCard;
  std::vector<ScryfallAPI::Card> printings;
  std::vector<ScryfallAPI::Ruling> rulings;
  QSet<QUuid> ownedScryfallIds;
  bool loadingDetails = false;
  bool loadingPrintings = false;
  bool loadingRulings = false;
  std::optional<QString> resolveStatus;
  std::optional<QString> error;
  bool working = false;
  bool printingsExpanded = false;
};

}  // namespace qm::sheets
