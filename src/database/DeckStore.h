#pragma once

#include "database/Database.h"
#include "model/Deck.h"
#include "model/DeckCard.h"
#include "model/DeckCoverage.h"
#include "model/ImportedCard.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qm {

// Reads and writes the decks and their lines (tables decks, deck_cards), and sets a deck
// against the library: coverage by card name, and adding a location's missing copies.
// Each call runs alone on the store; errors of the client pass through unchanged.
class DeckStore {
 public:
  // What materialize added: copies, lines (one insert each), and the deck's lines that have
  // no catalogue printing and so were left out.
  struct MaterializeResult {
    std::int64_t copiesAdded = 0;
    std::int64_t linesAdded = 0;
    std::int64_t unresolvedLines = 0;

    bool operator==(const MaterializeResult&) const = default;
  };

  explicit DeckStore(std::shared_ptr<Database> database);

  // Most recently updated first; equal times with the higher id first.
  std::vector<Deck> listDecks();
  // Throws DatabaseError ("DeckStore", 1, "Failed to create deck") when no id comes back.
  std::int64_t createDeck(const QString& name, const std::optional<QString>& format,
                          const std::optional<QString>& source, const std::optional<QString>& sourceURL);
  // Writes name, format (absent clears it) and updated_at; source and URL stay.
  void updateDeck(std::int64_t deckID, const QString& name, const std::optional<QString>& format);
  // The schema removes the deck's lines with it.
  void deleteDeck(std::int64_t deckID);
  // Ordered by board, then lower-cased name.
  std::vector<DeckCard> cards(std::int64_t deckID);
  // Replaces every line of the deck, each card resolved to a printing, and touches the
  // deck's updated_at. All or nothing: a failure keeps the former lines.
  void replaceCards(std::int64_t deckID, const std::vector<ImportedCard>& cards);
  // By set code (any case) and exact collector number when both are given, else by name
  // (any case).
  std::optional<QUuid> resolveScryfallID(const ImportedCard& card);

  // Adds to the location the copies of each resolved line it lacks for that printing and
  // foil flag. Runs in one transaction that holds the location's row, so overlapping calls
  // for one location cannot both add the same copies.
  MaterializeResult materialize(std::int64_t deckID, std::int64_t boxID);
  // Every line with the library's total copies of a card of its name (any case, every
  // location, printing and foil flag).
  DeckCoverage coverage(std::int64_t deckID);

 private:
  std::shared_ptr<Database> database_;
  std::mutex mutex_;
};

}  // namespace qm
