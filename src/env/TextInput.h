#pragma once

#include <QString>

namespace qm::app {

// Leading and trailing space separators and tabs removed; line breaks stay. What the screens
// do to a typed location name before they store it.
QString trimSpaces(const QString& text);

}  // namespace qm::app
