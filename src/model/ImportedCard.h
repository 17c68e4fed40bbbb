#pragma once

#include "model/DeckTexts.h"
#include "model/Hashing.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// One card line of an imported deck, as deck import hands it to the deck store.
struct ImportedCard {
  QString name;
  std::optional<QString> setCode;  // in whatever case the source gives
  std::optional<QString> collectorNumber;
  std::int64_t quantity = 0;
  QString board;  // DeckBoard texts
  bool foil = false;

  bool operator==(const ImportedCard&) const = default;
};

// The result of one deck import.
struct ImportResult {
  QString name;
  std::optional<QString> format;
  QString source;  // DeckSource texts
  std::optional<QString> sourceURL;
  std::vector<ImportedCard> cards;

  bool operator==(const ImportResult&) const = default;
};

std::size_t qHash(const ImportedCard& card, std::size_t seed = 0) noexcept;

}  // namespace qm

template <>
struct std::hash<qm::ImportedCard> {
  std::size_t operator()(const qm::ImportedCard& v) const noexcept { return qm::qHash(v); }
};
