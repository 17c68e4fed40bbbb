/*
 * Hashes a recognised card and converts it to and from a JSON object, using the same six keys in
 * both directions.
 */
#include "model/RecognizedCard.h"

namespace qm {

std::size_t qHash(const RecognizedCard& c, std::size_t seed) noexcept {
  return hashing::all(seed, c.scryfallId, c.name, c.setCode, c.collectorNumber, c.rarity, c.foil);
}

nlohmann::json toJson(const RecognizedCard& c, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("scryfallId", c.scryfallId);
  w.put("name", c.name);
  w.put("setCode", c.setCode);
  w.put("collectorNumber", c.collectorNumber);
  w.put("rarity", c.rarity);
  w.put("foil", c.foil);
  return w.take();
}

template <>
RecognizedCard JsonReader::as<RecognizedCard>() const {
  requireObject("RecognizedCard");
  // The values are positional, and swapping two strings would still compile. Braces evaluate left
  // to right, so the first bad member in this order is the one reported.
  return RecognizedCard{
      required<QUuid>("scryfallId"),        required<QString>("name"),   required<QString>("setCode"),
      required<QString>("collectorNumber"), required<QString>("rarity"), required<bool>("foil"),
  };
}

}  // namespace qm
