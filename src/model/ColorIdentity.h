#pragma once

#include <QString>
#include <QStringList>

// The canonical order and names of the five colour letters.
namespace qm::ColorIdentity {

// "W", "U", "B", "R", "G".
const QStringList& order();

// True when a's rank is below b's; letters rank by their place in order(), anything else 99.
bool precedes(const QString& a, const QString& b);

// A copy in canonical order: the five letters first, everything else after them in its own
// order, duplicates kept (stable).
QStringList sortedWUBRG(const QStringList& letters);

// "White", "Blue", "Black", "Red", "Green" for a letter in either case; any other text back
// unchanged.
QString name(const QString& letter);

}  // namespace qm::ColorIdentity
