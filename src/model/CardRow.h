#pragma once

#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/Timestamp.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qm {

// One library row: one printing, in one finish, in one location, with its copies, plus three
// values taken from the catalogue. Only priceUSD, typeLine and colorIdentity are meant to be
// reassigned on a copy; the rest is fixed once built. Built by aggregate initialisation with
// all seventeen fields in declaration order.
struct CardRow {
  std::int64_t id = 0;
  QUuid scryfallId;
  QString name;
  QString setCode;
  QString collectorNumber;
  QString rarity;
  std::int64_t quantity = 0;
  bool foil = false;
  std::optional<QString> thumbnailPath;
  Timestamp firstScannedAt{};
  Timestamp lastScannedAt{};
  std::int64_t boxId = 0;
  bool needsReview = false;
  std::optional<QString> rawOcr;
  std::optional<double> priceUSD;
  std::optional<QString> typeLine;
  // Colour letters joined by commas ("W,U"); empty or absent for colourless cards.
  std::optional<QString> colorIdentity;

  bool operator==(const CardRow&) const = default;

  // priceUSD (0 when absent) times quantity; not cut to cents.
  double lineValueUSD() const;
  // The type bucket ("Creature", "Land", … "Other"); nothing when typeLine is absent.
  std::optional<QString> primaryType() const;
  // The trimmed, upper-cased pieces of colorIdentity.
  QSet<QString> colorSet() const;
  bool isMonoColored() const { return colorSet().size() == 1; }
  bool isMultiColored() const { return colorSet().size() > 1; }
  bool isColorless() const { return colorSet().isEmpty(); }
};

std::size_t qHash(const CardRow& row, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const CardRow& row, const DateCoding& dates = DateCoding::iso8601());
template <>
CardRow JsonReader::as<CardRow>() const;

}  // namespace qm

template <>
struct std::hash<qm::CardRow> {
  std::size_t operator()(const qm::CardRow& v) const noexcept { return qm::qHash(v); }
};
