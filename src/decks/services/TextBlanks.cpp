#include "decks/services/TextBlanks.h"

namespace qm::decks::text {

QStringList splitLines(QStringView s) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // Every line break lies in the Basic Multilingual Plane, so no surrogate pair can hold one.
    if (isLineBreak(s.at(i).unicode())) {
      lines.append(s.mid(start, i - start).toString());
      start = i + 1;
    }
  }
  lines.append(s.mid(start).toString());
  return lines;
}

}  // namespace qm::decks::text
