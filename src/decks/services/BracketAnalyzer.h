#pragma once

#include "decks/services/CommanderBracket.h"
#include "model/DeckCard.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qm {

// A deck's recommended bracket with the listed cards that led to it and the sentences that
// explain it. Each list holds names as the deck spells them, once each (letter case
// ignored), in the order the deck first names them.
struct BracketAssessment {
  CommanderBracket recommended = CommanderBracket::core;
  QStringList gameChangers;
  QStringList massLandDestruction;
  QStringList unrestrictedTutors;
  QStringList comboPieces;
  QStringList reasoning;

  bool operator==(const BracketAssessment&) const = default;
};

// Recommends a Commander bracket from card names alone (no rules text, prices or
// quantities). Pure; callable from any thread.
namespace BracketAnalyzer {

// Every line counts once, whatever its board and quantity; only `name` is read.
BracketAssessment assess(const std::vector<DeckCard>& cards);
// `names` without repeats that differ only in letter case; the first spelling and order stay.
QStringList dedupeCaseInsensitive(const QStringList& names);

}  // namespace BracketAnalyzer

}  // namespace qm
