#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm::design {

// The symbols of a cost such as "{2}{W}{U}", in order: the insides of brace pairs. Text
// outside braces is dropped, an unclosed "{" at the end is dropped, and a "}" with nothing
// collected gives an empty symbol.
QStringList parseManaCost(const QString& cost);

// One piece of a line of running text: a word, a single space, or the inside of a brace pair.
struct ManaToken {
  enum class Kind { text, symbol };
  Kind kind = Kind::text;
  QString value;
  bool operator==(const ManaToken&) const = default;
};

// Splits one line into word, space and symbol tokens. Symbols keep their text exactly; a "{"
// without a later "}" is plain text, as is everything after it.
std::vector<ManaToken> tokenize(const QString& line);

// Appends a run of plain text as words and single-space tokens (only U+0020 separates words).
void appendWordTokens(const QString& run, std::vector<ManaToken>& tokens);

// The colour of the disc drawn for a symbol without a picture, by the upper-cased symbol.
QColor fallbackColor(const QString& symbol);

// The label on that disc: the upper-cased symbol, with T and Q as the tap and untap arrows.
QString fallbackLabel(const QString& symbol);

}  // namespace qm::design
