#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace qm {

// The canonical 8-4-4-4-12 hexadecimal text, upper case (the JSON form).
QString uuidText(const QUuid& id);
// The same in lower case (the detailed CSV form).
QString uuidTextLower(const QUuid& id);
// Reads exactly the 36-character hyphenated form, in either case; braces and other forms
// that QUuid would take are refused.
std::optional<QUuid> parseUuid(QStringView text);

}  // namespace qm
