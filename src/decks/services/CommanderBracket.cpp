/*
 * Converts brackets between raw numbers, display text and JSON. The range check sits in
 * commanderBracket(), and the JSON reader goes through it, so a number outside the enum is not
 * cast.
 */
#include "decks/services/CommanderBracket.h"

namespace qm {

std::optional<CommanderBracket> commanderBracket(std::int64_t rawValue) {
  // Tests the full 64-bit value before the cast narrows it.
  if (rawValue < 1 || rawValue > 5) return std::nullopt;
  return static_cast<CommanderBracket>(rawValue);
}

QString title(CommanderBracket b) {
  switch (b) {
    case CommanderBracket::exhibition:
      return QStringLiteral("Exhibition");
    case CommanderBracket::core:
      return QStringLiteral("Core");
    case CommanderBracket::upgraded:
      return QStringLiteral("Upgraded");
    case CommanderBracket::optimized:
      return QStringLiteral("Optimized");
    case CommanderBracket::cedh:
      // Leaves the switch for the final return, which gives the function a result on every path.
      break;
  }
  return QStringLiteral("cEDH");
}

QString blurb(CommanderBracket b) {
  switch (b) {
    case CommanderBracket::exhibition:
      return QStringLiteral("Casual showcase decks. No game changers, no MLD.");
    case CommanderBracket::core:
      return QStringLiteral("Precons + light upgrades. Low-stakes pods.");
    case CommanderBracket::upgraded:
      return QStringLiteral("Most home games. Up to 3 game changers.");
    case CommanderBracket::optimized:
      return QStringLiteral("High-power play. Game changers, fast mana, MLD allowed.");
    case CommanderBracket::cedh:
      break;
  }
  return QStringLiteral("Tournament-level. Anything goes.");
}

nlohmann::json toJson(CommanderBracket b, const DateCoding&) { return rawValue(b); }

template <>
CommanderBracket JsonReader::as<CommanderBracket>() const {
  // Reads a plain integer first: 3 becomes upgraded, while 0 or 6 is reported as corrupt data with
  // the number in the message.
  const auto raw = as<std::int64_t>();
  const auto bracket = commanderBracket(raw);
  if (!bracket)
    failDataCorrupted(
        QStringLiteral("Cannot initialize CommanderBracket from invalid Int value %1").arg(raw));
  return *bracket;
}

}  // namespace qm
