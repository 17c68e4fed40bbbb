#pragma once

#include "model/DeckTexts.h"
#include "model/Hashing.h"
#include "model/JsonCoding.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qm {

// One line of a deck. id, deckID and scryfallID are fixed; the rest may be reassigned on a
// copy. `board` is not checked against the DeckBoard texts.
struct DeckCard {
  std::int64_t id = 0;
  std::int64_t deckID = 0;
  std::optional<QUuid> scryfallID;  // absent while the line is not resolved to a printing
  QString name;
  std::optional<QString> setCode;
  std::optional<QString> collectorNumber;
  std::int64_t quantity = 0;
  QString board;
  bool foil = false;

  bool operator==(const DeckCard&) const = default;
};

std::size_t qHash(const DeckCard& card, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const DeckCard& card, const DateCoding& dates = DateCoding::iso8601());
template <>
DeckCard JsonReader::as<DeckCard>() const;

}  // namespace qm

template <>
struct std::hash<qm::DeckCard> {
  std::size_t operator()(const qm::DeckCard& v) const noexcept { return qm::qHash(v); }
};
