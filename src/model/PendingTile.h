#pragma once

#include "model/Hashing.h"
#include "model/RecognizedCard.h"
#include "model/Timestamp.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>

namespace qm {

// One tile of the scan screen's pending batch: a recognised printing or an unknown card, with
// the number of copies it stands for.
struct PendingTile {
  // What recognition read from a card it could not match; any text may be empty.
  struct Unknown {
    QString name;
    QString setCode;
    QString collectorNumber;
    QString rawOcr;

    bool operator==(const Unknown&) const = default;
  };

  // Either a recognised printing or an unknown card.
  class Kind {
   public:
    Kind() = default;
    Kind(RecognizedCard card) : value_(std::move(card)) {}
    Kind(Unknown unknown) : value_(std::move(unknown)) {}

    static Kind recognized(RecognizedCard card) { return Kind(std::move(card)); }
    static Kind unknown(QString name, QString setCode, QString collectorNumber, QString rawOcr) {
      return Kind(
          Unknown{std::move(name), std::move(setCode), std::move(collectorNumber), std::move(rawOcr)});
    }

    bool isRecognized() const { return std::holds_alternative<RecognizedCard>(value_); }
    bool isUnknown() const { return std::holds_alternative<Unknown>(value_); }
    // Null when the tile holds the other case.
    const RecognizedCard* recognizedCard() const { return std::get_if<RecognizedCard>(&value_); }
    const Unknown* unknownCard() const { return std::get_if<Unknown>(&value_); }
    const std::variant<RecognizedCard, Unknown>& value() const { return value_; }

    bool operator==(const Kind&) const = default;

   private:
    std::variant<RecognizedCard, Unknown> value_;
  };

  QUuid id;  // identity within the batch
  std::int64_t quantity = 0;
  std::optional<QString> thumbnailPath;  // capture thumbnail in the "thumbs" folder, if written
  Timestamp createdAt{};
  Timestamp lastIncrementedAt{};
  Kind kind;

  bool operator==(const PendingTile&) const = default;
};

std::size_t qHash(const PendingTile::Unknown& unknown, std::size_t seed = 0) noexcept;
std::size_t qHash(const PendingTile::Kind& kind, std::size_t seed = 0) noexcept;
std::size_t qHash(const PendingTile& tile, std::size_t seed = 0) noexcept;

}  // namespace qm

template <>
struct std::hash<qm::PendingTile> {
  std::size_t operator()(const qm::PendingTile& v) const noexcept { return qm::qHash(v); }
};
