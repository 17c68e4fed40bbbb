#pragma once

#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/Timestamp.h"

#include <QString>

#include <cstdint>

namespace qm {

// One location (a box, binder or shelf). Exactly one location, Unassigned, has the flag set.
struct Box {
  std::int64_t id = 0;
  QString name;
  Timestamp createdAt{};
  bool isUnassigned = false;

  bool operator==(const Box&) const = default;
};

std::size_t qHash(const Box& box, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const Box& box, const DateCoding& dates = DateCoding::iso8601());
template <>
Box JsonReader::as<Box>() const;

}  // namespace qm

template <>
struct std::hash<qm::Box> {
  std::size_t operator()(const qm::Box& v) const noexcept { return qm::qHash(v); }
};
