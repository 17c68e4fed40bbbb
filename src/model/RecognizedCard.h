#pragma once

#include "model/Hashing.h"
#include "model/JsonCoding.h"

#include <QString>
#include <QUuid>

namespace qm {

// A catalogue printing as recognition and the catalogue lookups return it, with a foil flag.
// It has no identity of its own and compares as a whole.
struct RecognizedCard {
  QUuid scryfallId;
  QString name;
  QString setCode;
  QString collectorNumber;
  QString rarity;
  bool foil = false;

  bool operator==(const RecognizedCard&) const = default;
};

std::size_t qHash(const RecognizedCard& card, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const RecognizedCard& card, const DateCoding& dates = DateCoding::iso8601());
template <>
RecognizedCard JsonReader::as<RecognizedCard>() const;

}  // namespace qm

template <>
struct std::hash<qm::RecognizedCard> {
  std::size_t operator()(const qm::RecognizedCard& v) const noexcept { return qm::qHash(v); }
};
