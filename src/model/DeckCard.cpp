/*
 * Hashes a deck line and maps it to and from JSON. A line is complete without a printing:
 * scryfallID, setCode and collectorNumber may be absent, while name, quantity and board are
 * required.
 */
#include "model/DeckCard.h"

namespace qm {

std::size_t qHash(const DeckCard& c, std::size_t seed) noexcept {
  return hashing::all(seed, c.id, c.deckID, c.scryfallID, c.name, c.setCode, c.collectorNumber, c.quantity,
                      c.board, c.foil);
}

nlohmann::json toJson(const DeckCard& c, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("id", c.id);
  w.put("deckID", c.deckID);
  w.putIfPresent("scryfallID", c.scryfallID);
  w.put("name", c.name);
  w.putIfPresent("setCode", c.setCode);
  w.putIfPresent("collectorNumber", c.collectorNumber);
  w.put("quantity", c.quantity);
  w.put("board", c.board);
  w.put("foil", c.foil);
  return w.take();
}

template <>
DeckCard JsonReader::as<DeckCard>() const {
  requireObject("DeckCard");
  // Matched to DeckCard by position, so the order must follow its declaration. The board text is
  // taken as it comes, and an unknown one does not fail the read.
  return DeckCard{
      required<std::int64_t>("id"),
      required<std::int64_t>("deckID"),
      optional<QUuid>("scryfallID"),
      required<QString>("name"),
      optional<QString>("setCode"),
      optional<QString>("collectorNumber"),
      required<std::int64_t>("quantity"),
      required<QString>("board"),
      required<bool>("foil"),
  };
}

}  // namespace qm
