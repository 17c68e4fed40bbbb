#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// Blank and line-break tests shared by the deck importers and the web clients. Pasted text
// arrives with any Unicode spacing (no-break spaces from web pages, ideographic spaces), so
// "blank" means a tab or any space separator, not only ASCII.
namespace qm::decks::text {

// A tab or a Unicode space separator: horizontal white space.
inline bool isBlank(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
inline bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trims the characters for which `drop` holds from both ends (whole code points).
template <class Pred>
QString trimmed(QStringView s, Pred drop) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end) {
    const char32_t c = s.at(begin).isHighSurrogate() && begin + 1 < end
                           ? QChar::surrogateToUcs4(s.at(begin), s.at(begin + 1))
                           : s.at(begin).unicode();
    if (!drop(c)) break;
    begin += c > 0xFFFF ? 2 : 1;
  }
  while (end > begin) {
    const char32_t c = s.at(end - 1).isLowSurrogate() && end - 2 >= begin
                           ? QChar::surrogateToUcs4(s.at(end - 2), s.at(end - 1))
                           : s.at(end - 1).unicode();
    if (!drop(c)) break;
    end -= c > 0xFFFF ? 2 : 1;
  }
  return s.mid(begin, end - begin).toString();
}

inline QString trimBlanks(QStringView s) { return trimmed(s, isBlank); }
inline QString trimBlanksAndLineBreaks(QStringView s) {
  return trimmed(s, [](char32_t c) { return isBlank(c) || isLineBreak(c); });
}

// The text split at every line break; a CR LF pair leaves an empty line between.
QStringList splitLines(QStringView s);

}  // namespace qm::decks::text
