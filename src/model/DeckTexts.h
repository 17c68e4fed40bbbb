#pragma once

#include <QString>

// The board and source texts shared by deck import, the deck store and the deck screens.
// Comparisons with them are case-sensitive.
namespace qm::DeckBoard {
inline const QString commander = QStringLiteral("commander");
inline const QString main = QStringLiteral("main");
inline const QString side = QStringLiteral("side");
inline const QString maybe = QStringLiteral("maybe");
}  // namespace qm::DeckBoard

namespace qm::DeckSource {
inline const QString archidekt = QStringLiteral("archidekt");
inline const QString moxfield = QStringLiteral("moxfield");
inline const QString plain = QStringLiteral("plain");
}  // namespace qm::DeckSource
