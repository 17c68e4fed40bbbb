/*
 * Parses brace notation for mana symbols and gives the fallback colour and label for a symbol.
 * parseManaCost keeps only what stands in braces, while tokenize keeps the surrounding text too
 * and passes it through appendWordTokens. The functions share no state.
 */
#include "design/ManaText.h"

namespace qm::design {

QStringList parseManaCost(const QString& cost) {
  QStringList symbols;
  QString buffer;
  bool collecting = false;
  for (const QChar c : cost) {
    // A second "{" starts over, so "{2{W}" gives only "W".
    if (c == QLatin1Char('{')) {
      buffer.clear();
      collecting = true;
    } else if (c == QLatin1Char('}')) {
      symbols << buffer;
      buffer.clear();
      collecting = false;
    } else if (collecting) {
      buffer += c;
    }
  }
  return symbols;
}

void appendWordTokens(const QString& run, std::vector<ManaToken>& tokens) {
  QString word;
  for (const QChar c : run) {
    if (c == QLatin1Char(' ')) {
      // The test keeps leading or doubled spaces from producing empty words; each space still gets
      // its own token, so joining the tokens restores the run.
      if (!word.isEmpty()) tokens.push_back({ManaToken::Kind::text, word});
      word.clear();
      tokens.push_back({ManaToken::Kind::text, QStringLiteral(" ")});
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) tokens.push_back({ManaToken::Kind::text, word});
}

std::vector<ManaToken> tokenize(const QString& line) {
  std::vector<ManaToken> tokens;
  QString buffer;
  qsizetype i = 0;
  while (i < line.size()) {
    const QChar c = line[i];
    if (c != QLatin1Char('{')) {
      buffer += c;
      ++i;
      continue;
    }
    if (!buffer.isEmpty()) {
      appendWordTokens(buffer, tokens);
      buffer.clear();
    }
    const qsizetype close = line.indexOf(QLatin1Char('}'), i + 1);
    if (close < 0) {
      // The brace starts a new buffer after the text before it was flushed, so "a{b" gives the two
      // tokens "a" and "{b".
      buffer += c;
      ++i;
      continue;
    }
    // The first "}" ends the symbol and inner braces stay in it: "{2{W}" gives "2{W", unlike in
    // parseManaCost.
    tokens.push_back({ManaToken::Kind::symbol, line.mid(i + 1, close - i - 1)});
    i = close + 1;
  }
  if (!buffer.isEmpty()) appendWordTokens(buffer, tokens);
  return tokens;
}

QColor fallbackColor(const QString& symbol) {
  // Only a whole one-letter symbol matches; a longer one such as "W/U" gets the neutral colour at
  // the end.
  const QString upper = symbol.toUpper();
  if (upper == QLatin1String("W")) return QColor::fromRgbF(0.99f, 0.96f, 0.85f);
  if (upper == QLatin1String("U")) return QColor::fromRgbF(0.61f, 0.79f, 0.95f);
  if (upper == QLatin1String("B")) return QColor::fromRgbF(0.55f, 0.50f, 0.51f);
  if (upper == QLatin1String("R")) return QColor::fromRgbF(0.96f, 0.71f, 0.66f);
  if (upper == QLatin1String("G")) return QColor::fromRgbF(0.65f, 0.85f, 0.66f);
  return QColor::fromRgbF(0.91f, 0.88f, 0.83f);
}

QString fallbackLabel(const QString& symbol) {
  const QString upper = symbol.toUpper();
  if (upper == QLatin1String("T")) return QString(QChar(0x21BB));
  if (upper == QLatin1String("Q")) return QString(QChar(0x21BA));
  return upper;
}

}  // namespace qm::design
