#pragma once

#include "platform/pg/PgTypes.h"

#include <QString>
#include <QStringView>

#include <optional>

// ISO-8601 in UTC with exactly three fraction digits ("2025-03-01T14:05:09.123Z"): the one
// date form of the offline cache and of the sync server's "since" query.
namespace qm::CacheDate {

// Microseconds past the millisecond are dropped (towards the past).
QString format(pg::Timestamp t);
// Only the form above with a fraction (any number of digits); nothing otherwise.
std::optional<pg::Timestamp> parse(QStringView text);
// With a fraction, else without; the current time when neither reads.
pg::Timestamp parseLenient(QStringView text);

}  // namespace qm::CacheDate
