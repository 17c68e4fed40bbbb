/*
 * Trims a string by moving two indexes inward from its ends, then copying what lies between them
 * once.
 */
#include "env/TextInput.h"

namespace qm::app {

QString trimSpaces(const QString& text) {
  auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isSpace(text.at(begin))) ++begin;
  while (end > begin && isSpace(text.at(end - 1))) --end;
  // For a text of blanks the indexes meet at its end and the result is empty.
  return text.mid(begin, end - begin);
}

}  // namespace qm::app
