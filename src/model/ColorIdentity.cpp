/*
 * Ranks colour letters by their index in order(), on which both the sorting and the naming rest.
 */
#include "model/ColorIdentity.h"

#include <algorithm>

namespace qm::ColorIdentity {

namespace {

// Case counts here, unlike in name(): "w" ranks 99. Unknown texts tie at that rank.
int rank(const QString& s) {
  const qsizetype i = order().indexOf(s);
  return i < 0 ? 99 : int(i);
}

}  // namespace

const QStringList& order() {
  static const QStringList letters{QStringLiteral("W"), QStringLiteral("U"), QStringLiteral("B"),
                                   QStringLiteral("R"), QStringLiteral("G")};
  return letters;
}

bool precedes(const QString& a, const QString& b) { return rank(a) < rank(b); }

QStringList sortedWUBRG(const QStringList& letters) {
  QStringList out = letters;
  // Stability keeps ties in input order: X, G, Y, W becomes W, G, X, Y.
  std::stable_sort(out.begin(), out.end(), precedes);
  return out;
}

QString name(const QString& letter) {
  // Runs parallel to order(): "b" is raised to "B", index 2, hence "Black".
  static const QStringList names{QStringLiteral("White"), QStringLiteral("Blue"), QStringLiteral("Black"),
                                 QStringLiteral("Red"), QStringLiteral("Green")};
  const qsizetype i = order().indexOf(letter.toUpper());
  return i < 0 ? letter : names[i];
}

}  // namespace qm::ColorIdentity
