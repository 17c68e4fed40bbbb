// The pasted-list half of DeckImporter.
#include "decks/services/DeckImporter.h"

#include "decks/services/TextBlanks.h"
#include "model/DeckTexts.h"

#include <QRegularExpression>

#include <array>
#include <charconv>

namespace qm {

namespace {

using decks::text::isBlank;
using decks::text::trimBlanks;

struct Header {
  QStringView word;
  const QString& board;
};

// Section words and the board each leads to. A word only heads a section when no letter or
// apostrophe follows it, so "Commander's Sphere" and "Main Event Horizon" stay card lines.
const std::array<Header, 7>& headers() {
  static const std::array<Header, 7> list{{
      {u"sideboard", DeckBoard::side},
      {u"maybeboard", DeckBoard::maybe},
      {u"maybe", DeckBoard::maybe},
      {u"commander", DeckBoard::commander},
      {u"mainboard", DeckBoard::main},
      {u"main", DeckBoard::main},
      {u"deck", DeckBoard::main},
  }};
  return list;
}

bool endsHeaderWord(QStringView rest) {
  qsizetype i = 0;
  while (i < rest.size() && isBlank(rest.at(i).unicode())) ++i;
  if (i == rest.size()) return true;
  const QChar c = rest.at(i);
  if (c == u'\'' || c == u'\u2019') return false;
  const char32_t cp =
      c.isHighSurrogate() && i + 1 < rest.size() ? QChar::surrogateToUcs4(c, rest.at(i + 1)) : c.unicode();
  return !QChar::isLetter(cp);
}

// The board a header line switches to, or nothing for any other line.
std::optional<QString> headerBoard(const QString& line) {
  const QString folded = line.toLower();
  QStringView lower = folded;
  if (lower.startsWith(u"// ")) lower = lower.mid(3);
  for (const Header& h : headers())
    if (lower.startsWith(h.word) && endsHeaderWord(lower.mid(h.word.size()))) return h.board;
  return std::nullopt;
}

bool isMultiplier(QChar c) { return c == u'x' || c == u'X'; }

// The count at the start of a line and how much of the line it takes, multiplier included.
struct Count {
  std::int64_t value = 1;
  qsizetype consumed = 0;
};

Count readCount(QStringView line) {
  qsizetype i = 0;
  if (i < line.size() && (line.at(i) == u'+' || line.at(i) == u'-')) ++i;
  const qsizetype digitsFrom = i;
  while (i < line.size() && line.at(i) >= u'0' && line.at(i) <= u'9') ++i;
  if (i == digitsFrom) return {};
  const QByteArray number = line.left(i).toLatin1();
  const char* first = number.constData() + (number.front() == '+' ? 1 : 0);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, number.constData() + number.size(), value);
  // A count too large for a whole number is no count: the line stays whole as the name.
  if (ec != std::errc() || end != number.constData() + number.size()) return {};

  if (i < line.size() && isMultiplier(line.at(i))) return {value, i + 1};
  qsizetype j = i;
  while (j < line.size() && isBlank(line.at(j).unicode())) ++j;
  if (j > i && j < line.size() && isMultiplier(line.at(j)) &&
      (j + 1 == line.size() || isBlank(line.at(j + 1).unicode())))
    return {value, j + 1};
  return {value, i};
}

const QRegularExpression& printingPattern() {
  static const QRegularExpression pattern(QStringLiteral(u"\\(([^)]+)\\)\\s*([A-Za-z0-9★]+)?\\s*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

std::optional<QString> nonEmpty(QString s) {
  if (s.isEmpty()) return std::nullopt;
  return s;
}

std::optional<ImportedCard> parseLine(QString line, const QString& board) {
  static const QString foilMark = QStringLiteral(" *F*");
  const bool foil = line.contains(foilMark);
  if (foil) line.remove(foilMark);

  const Count count = readCount(line);
  const QString rest = trimBlanks(QStringView(line).mid(count.consumed));
  if (rest.isEmpty()) return std::nullopt;

  ImportedCard card;
  const QRegularExpressionMatch match = printingPattern().match(rest);
  if (match.hasMatch()) {
    card.name = trimBlanks(QStringView(rest).left(match.capturedStart()));
    QStringList pieces = match.captured().split(u')');
    card.setCode =
        nonEmpty(decks::text::trimmed(pieces.takeFirst(), [](char32_t c) { return c == U'(' || c == U' '; }));
    card.collectorNumber = nonEmpty(trimBlanks(pieces.join(QString())));
  } else {
    card.name = rest;
  }
  card.quantity = std::max<std::int64_t>(count.value, 1);
  card.board = board;
  card.foil = foil;
  return card;
}

}  // namespace

std::vector<ImportedCard> DeckImporter::parseTextList(const QString& text) {
  std::vector<ImportedCard> cards;
  QString board = DeckBoard::main;
  for (const QString& raw : decks::text::splitLines(text)) {
    const QString line = trimBlanks(raw);
    if (line.isEmpty()) continue;
    if (auto next = headerBoard(line)) {
      board = *next;
      continue;
    }
    if (line.startsWith(u"//") || line.startsWith(u'#')) continue;
    if (auto card = parseLine(line, board)) cards.push_back(std::move(*card));
  }
  return cards;
}

}  // namespace qm
