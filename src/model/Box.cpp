/*
 * Hashes a location and maps it to and from JSON; reading demands all four members.
 */
#include "model/Box.h"

namespace qm {

std::size_t qHash(const Box& b, std::size_t seed) noexcept {
  return hashing::all(seed, b.id, b.name, b.createdAt, b.isUnassigned);
}

nlohmann::json toJson(const Box& b, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("id", b.id);
  w.put("name", b.name);
  w.put("createdAt", b.createdAt);
  w.put("isUnassigned", b.isUnassigned);
  return w.take();
}

template <>
Box JsonReader::as<Box>() const {
  requireObject("Box");
  // The values are matched to Box by position, so they must keep the declaration order of its
  // members.
  return Box{
      required<std::int64_t>("id"),
      required<QString>("name"),
      required<Timestamp>("createdAt"),
      required<bool>("isUnassigned"),
  };
}

}  // namespace qm
