/*
 * Decides whether a card's colours pass a selection, and maps each mode to its stored text and
 * menu title. The stored text is also the JSON form, read back through fromRawValue.
 */
#include "model/ColorMode.h"

namespace qm {

const std::array<ColorMode, 5>& ColorMode::allCases() {
  static const std::array<ColorMode, 5> all{match, exact, mono, multi, colorless};
  return all;
}

std::optional<ColorMode> ColorMode::fromRawValue(QStringView raw) {
  // Only modes listed in allCases() can be found, so a new mode must be added there too.
  for (ColorMode m : allCases())
    if (raw == m.rawValue()) return m;
  return std::nullopt;
}

QString ColorMode::rawValue() const {
  switch (value_) {
    case match:
      return QStringLiteral("match");
    case exact:
      return QStringLiteral("exact");
    case mono:
      return QStringLiteral("mono");
    case multi:
      return QStringLiteral("multi");
    case colorless:
      return QStringLiteral("colorless");
  }
  return {};
}

QString ColorMode::title() const {
  switch (value_) {
    case match:
      return QStringLiteral("Match");
    case exact:
      return QStringLiteral("Exactly");
    case mono:
      return QStringLiteral("Mono");
    case multi:
      return QStringLiteral("Multi");
    case colorless:
      return QStringLiteral("Colorless");
  }
  return {};
}

bool ColorMode::matches(const QSet<QString>& card, const QSet<QString>& selected) const {
  switch (value_) {
    case match:
      if (selected.isEmpty()) return true;
      // One picked colour asks only that the card has it: W passes a W,U card. Two or more must
      // equal the card's colours, so W,U rejects W,U,B.
      if (selected.size() == 1) return card.contains(*selected.begin());
      return card == selected;
    case exact:
      return selected.isEmpty() || card == selected;
    case mono:
      if (card.size() != 1) return false;
      // The selection works as a list of alternatives: with W,U picked, a card of just U passes.
      return selected.isEmpty() || selected.contains(*card.begin());
    case multi:
      // The card must hold every picked colour and may have more; an empty selection passes any
      // card of two or more colours.
      return card.size() >= 2 && card.contains(selected);
    case colorless:
      // The selection is ignored here.
      return card.isEmpty();
  }
  return false;
}

nlohmann::json toJson(ColorMode mode, const DateCoding&) { return mode.rawValue().toStdString(); }

template <>
ColorMode JsonReader::as<ColorMode>() const {
  const QString raw = as<QString>();
  if (auto m = ColorMode::fromRawValue(raw)) return *m;
  // No return follows, so this call has to leave by throwing.
  failDataCorrupted(QStringLiteral("Cannot initialize ColorMode from invalid String value %1").arg(raw));
}

}  // namespace qm
