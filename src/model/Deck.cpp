/*
 * Hashes a deck and maps it to and from a JSON object. The deck's cards are not part of it; they
 * refer to the deck by its id.
 */
#include "model/Deck.h"

namespace qm {

std::size_t qHash(const Deck& d, std::size_t seed) noexcept {
  return hashing::all(seed, d.id, d.name, d.format, d.source, d.sourceURL, d.notes, d.createdAt, d.updatedAt);
}

nlohmann::json toJson(const Deck& d, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("id", d.id);
  w.put("name", d.name);
  // The four optional members use putIfPresent here and optional<> in the reader; a member's two
  // sides must agree.
  w.putIfPresent("format", d.format);
  w.putIfPresent("source", d.source);
  w.putIfPresent("sourceURL", d.sourceURL);
  w.putIfPresent("notes", d.notes);
  w.put("createdAt", d.createdAt);
  w.put("updatedAt", d.updatedAt);
  return w.take();
}

template <>
Deck JsonReader::as<Deck>() const {
  requireObject("Deck");
  // Matched by position: format, source, sourceURL and notes share one type, so swapping two would
  // compile unnoticed.
  return Deck{
      required<std::int64_t>("id"),     required<QString>("name"),        optional<QString>("format"),
      optional<QString>("source"),      optional<QString>("sourceURL"),   optional<QString>("notes"),
      required<Timestamp>("createdAt"), required<Timestamp>("updatedAt"),
  };
}

}  // namespace qm
