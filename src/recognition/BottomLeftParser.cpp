/*
 * Finds a collector number and a set code in recognized text lines. parseBottomLeft folds misread
 * letters, takes the first line from which extractCollectorNumber gets a number, then looks near
 * it for a set code joined to a language code, and only failing that for a bare token on the
 * number's own line. The patterns are function-local statics, compiled on first use and shared by
 * later calls.
 */
#include "recognition/BottomLeftParser.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qm::BottomLeftParser {

namespace {

// The patterns are written for ICU semantics: \d, \s and \b in their Unicode meaning. PCRE2
// needs the Unicode-properties option to match that.
QRegularExpression compile(const QString& pattern) {
  QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
  if (!re.isValid()) {
    qFatal("BottomLeftParser: pattern does not compile: %s", qPrintable(re.errorString()));
  }
  re.optimize();
  return re;
}

// A set's total of three or four digits after the number, its slash lost ("0087 0316 R"), is
// no number of its own: the number is the one before it.
const QRegularExpression& numberThenRarityRegex() {
  // In "0087 0316 R" `num` takes 0087, the optional group takes 0316 because a rarity letter
  // follows, and R closes the match. "0123/0280 R" goes through the slash branch and gives 0123.
  static const QRegularExpression re = compile(
      QStringLiteral("(?<num>(?:[★\\*]?\\d+)[a-z]?)\\s*(?:/\\s*\\d+|\\s+\\d{3,4}(?=\\s+[CURMSL]\\b))?\\s+[CURMSL]\\b"));
  return re;
}

const QRegularExpression& rarityThenNumberRegex() {
  static const QRegularExpression re =
      compile(QStringLiteral("\\b[CURMSL]\\s+(?<num>(?:[★\\*]?\\d+)[a-z]?)(?:\\s*/\\s*\\d+)?\\b"));
  return re;
}

const QRegularExpression& setDotLanguageRegex() {
  // The code may start with a digit here, since the separator and the two letters after it already
  // mark it out; the bare-token pattern below insists on a letter first.
  static const QRegularExpression re =
      compile(QStringLiteral("\\b(?<set>[A-Z0-9]{3,5})\\s*[•·:★*]\\s*[A-Z]{2}\\b"));
  return re;
}

const QRegularExpression& setTokenRegex() {
  static const QRegularExpression re = compile(QStringLiteral("\\b(?<set>[A-Z][A-Z0-9]{2,4})\\b"));
  return re;
}

const QSet<QString>& languageCodes() {
  static const QSet<QString> codes{"EN", "DE", "ES", "FR", "IT",  "JP", "JA",
                                   "PT", "RU", "KO", "ZH", "ZHS", "ZHT"};
  return codes;
}

const QSet<QString>& rarityLetters() {
  static const QSet<QString> letters{"C", "U", "R", "M", "S", "L"};
  return letters;
}

}  // namespace

bool looksLikeYear(const QString& candidate) {
  QString digits;
  for (const QChar c : candidate) {
    if (c.isDigit()) digits.append(c);
  }
  // Only digits count, so "★2021" is a year as well. "0123" has four digits but the value 123, and
  // stays a collector number.
  if (digits.size() != 4) return false;
  int value = 0;
  for (const QChar c : digits) {
    // \d also matches digits of other scripts, for which subtracting '0' would give a wrong value.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;  // other scripts' digits
    value = value * 10 + (c.unicode() - '0');
  }
  return value >= 1900 && value <= 2200;
}

std::optional<QString> extractCollectorNumber(const QString& line) {
  for (const QRegularExpression* re : {&numberThenRarityRegex(), &rarityThenNumberRegex()}) {
    const QRegularExpressionMatch m = re->match(line);
    if (!m.hasMatch() || !m.hasCaptured(QStringLiteral("num"))) continue;
    const QString candidate = m.captured(QStringLiteral("num"));
    // A year rules out this pattern's match, not the line: the other word order is still tried.
    if (looksLikeYear(candidate)) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<QString> extractSetCodeToken(const QString& line) {
  auto it = setTokenRegex().globalMatch(line);
  while (it.hasNext()) {
    const QString token = it.next().captured(QStringLiteral("set"));
    if (languageCodes().contains(token) || rarityLetters().contains(token)) continue;
    if (token == QLatin1String("MTG") || token == QLatin1String("TM")) continue;
    return token;
  }
  return std::nullopt;
}

std::optional<Parsed> parseBottomLeft(const QStringList& lines) {
  QStringList folded;
  folded.reserve(lines.size());
  for (QString line : lines) {
    // The rarity class holds a plain C only, so "0123 Ç" would otherwise give no number.
    line.replace(QStringLiteral("Ç"), QStringLiteral("C"));
    line.replace(QStringLiteral("ç"), QStringLiteral("c"));
    folded.append(line);
  }

  qsizetype numberIndex = -1;
  QString number;
  for (qsizetype i = 0; i < folded.size(); ++i) {
    if (auto n = extractCollectorNumber(folded[i])) {
      numberIndex = i;
      number = *n;
      break;
    }
  }
  if (numberIndex < 0) return std::nullopt;

  const qsizetype first = std::max<qsizetype>(0, numberIndex - 3);
  const qsizetype last = std::min<qsizetype>(folded.size() - 1, numberIndex + 3);
  for (qsizetype i = first; i <= last; ++i) {
    const QRegularExpressionMatch m = setDotLanguageRegex().match(folded[i]);
    if (m.hasMatch()) return Parsed{number, m.captured(QStringLiteral("set")).toUpper()};
  }

  if (auto token = extractSetCodeToken(folded[numberIndex])) return Parsed{number, token->toUpper()};
  return std::nullopt;
}

}  // namespace qm::BottomLeftParser
