#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qm {

// The five Commander power brackets, from casual showcase decks to tournament play. The raw
// value is the bracket's number; JSON holds it as that number.
enum class CommanderBracket { exhibition = 1, core = 2, upgraded = 3, optimized = 4, cedh = 5 };

inline constexpr std::array<CommanderBracket, 5> kCommanderBrackets{
    CommanderBracket::exhibition, CommanderBracket::core, CommanderBracket::upgraded,
    CommanderBracket::optimized, CommanderBracket::cedh};

inline int rawValue(CommanderBracket b) { return static_cast<int>(b); }
// The bracket of a raw number; nothing outside 1 to 5.
std::optional<CommanderBracket> commanderBracket(std::int64_t rawValue);

// "Exhibition", "Core", "Upgraded", "Optimized", "cEDH".
QString title(CommanderBracket b);
// One line on what the bracket is for.
QString blurb(CommanderBracket b);

nlohmann::json toJson(CommanderBracket b, const DateCoding& dates = DateCoding::iso8601());
template <>
CommanderBracket JsonReader::as<CommanderBracket>() const;

}  // namespace qm
