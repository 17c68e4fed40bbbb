#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <QStringView>

#include <optional>

// ISO-8601 internet date-time, strictly: "2025-03-01T14:05:09Z", "2025-03-01T14:05:09.123Z",
// "2025-03-01T16:05:09+02:00". Date-only texts, a space for "T", lower-case designators and
// other forms that QDateTime would take are refused, and so is a time that falls outside the
// years 0001 to 9999 in UTC.
namespace qm::Iso8601 {

// UTC with whole seconds and "Z"; any fraction is dropped.
QString format(Timestamp t);

// With a point and at least one fraction digit; digits past microseconds are dropped.
std::optional<Timestamp> parseWithFraction(QStringView text);
// The same form without the point and fraction.
std::optional<Timestamp> parseWithoutFraction(QStringView text);
// The first form, then the second.
std::optional<Timestamp> parse(QStringView text);

// The text of the error for a date neither form accepts.
QString invalidDateMessage(const QString& text);

}  // namespace qm::Iso8601
