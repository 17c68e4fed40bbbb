#pragma once

#include "model/DeckTexts.h"
#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/Timestamp.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

// One imported deck. id and createdAt are fixed; the rest may be reassigned on a copy.
struct Deck {
  std::int64_t id = 0;
  QString name;
  std::optional<QString> format;
  std::optional<QString> source;  // DeckSource texts
  std::optional<QString> sourceURL;
  std::optional<QString> notes;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  bool operator==(const Deck&) const = default;
};

std::size_t qHash(const Deck& deck, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const Deck& deck, const DateCoding& dates = DateCoding::iso8601());
template <>
Deck JsonReader::as<Deck>() const;

}  // namespace qm

template <>
struct std::hash<qm::Deck> {
  std::size_t operator()(const qm::Deck& v) const noexcept { return qm::qHash(v); }
};
