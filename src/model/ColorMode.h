#pragma once

#include "model/JsonCoding.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qm {

// The rule by which a library row's colours pass the user's colour selection.
class ColorMode {
 public:
  enum Value { match, exact, mono, multi, colorless };

  constexpr ColorMode(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }
  constexpr Value value() const { return value_; }

  // In menu order.
  static const std::array<ColorMode, 5>& allCases();
  // Nothing for any text but a raw value.
  static std::optional<ColorMode> fromRawValue(QStringView raw);

  QString rawValue() const;
  QString id() const { return rawValue(); }
  QString title() const;

  // Whether a card with `cardColors` passes when `selected` is picked (exact text compare).
  bool matches(const QSet<QString>& cardColors, const QSet<QString>& selected) const;

 private:
  Value value_;
};

inline std::size_t qHash(ColorMode m, std::size_t seed = 0) noexcept { return ::qHash(int(m.value()), seed); }

nlohmann::json toJson(ColorMode mode, const DateCoding& dates = DateCoding::iso8601());
template <>
ColorMode JsonReader::as<ColorMode>() const;

}  // namespace qm

template <>
struct std::hash<qm::ColorMode> {
  std::size_t operator()(qm::ColorMode v) const noexcept { return qm::qHash(v); }
};
