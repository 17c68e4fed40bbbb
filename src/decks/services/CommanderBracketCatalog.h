#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The built-in card lists the bracket assessment looks for, as sets of lower-cased names.
// Each set is built once, on first use, safely from any thread, and never changes.
namespace qm::CommanderBracketCatalog {

const QSet<QString>& gameChangers();
const QSet<QString>& massLandDestruction();
const QSet<QString>& unrestrictedTutors();
const QSet<QString>& twoCardComboPieces();

QSet<QString> makeLowercasedSet(const QStringList& names);
// True when `name`, lower-cased, is in `set`: whole names only, letter case ignored.
bool contains(const QSet<QString>& set, const QString& name);

}  // namespace qm::CommanderBracketCatalog
