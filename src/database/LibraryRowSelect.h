#pragma once

#include "model/CardRow.h"
#include "platform/pg/PgResult.h"

#include <optional>
#include <string_view>
#include <vector>

namespace qm::libraryrow {

// The start of every library-row query: the fourteen columns of `cards` and, as three
// columns of their own, the unit price text, the type line and the colour identity of the
// joined catalogue row (so no character of one can spill into another).
inline constexpr std::string_view kSelectHead =
    "SELECT c.id, c.scryfall_id, c.name, c.set_code, c.collector_number, c.rarity,\n"
    "       c.quantity, c.foil_flag, c.thumbnail_path,\n"
    "       c.first_scanned_at, c.last_scanned_at, c.box_id, c.needs_review, c.raw_ocr,\n"
    "       CASE WHEN c.foil_flag THEN sc.price_usd_foil ELSE sc.price_usd END AS price,\n"
    "       sc.type_line, sc.color_identity\n"
    "FROM cards c\n"
    "LEFT JOIN scryfall_cards sc ON sc.scryfall_id = c.scryfall_id\n";

// Every row of a query that starts with kSelectHead, in the order received. A NULL or empty
// catalogue value leaves its field absent; so does a price text that is not a number.
std::vector<CardRow> decode(const pg::Result& result);

// The whole text as one number, C locale: optional sign, digits with an optional fraction,
// optional exponent. Leading or trailing blanks, a comma for the point, "inf", "nan", an
// out-of-range value or the empty text give nothing.
std::optional<double> parseNumber(std::string_view text);

}  // namespace qm::libraryrow
