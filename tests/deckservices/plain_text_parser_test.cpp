/*
 * Runs plain deck lists through DeckImporter and compares the resulting cards with expected ones.
 * The first tests parse one line at a time, to fix how a line splits into count, name, set code,
 * number and foil mark. Later ones use longer texts, where a section header sets the board for the
 * lines after it until another header comes. The last ones check the ImportResult built around the
 * parsed cards and read the stored list files, whose expected cards come from a much simpler
 * split. The tests share no state and can run in any order.
 */
#include "DeckServicesTestSupport.h"
#include "decks/services/DeckImporter.h"
#include "model/DeckTexts.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

// A null pointer becomes nullopt, not an empty string. QString::fromUtf16 on null would give an
// engaged optional holding a null string, which does not equal nullopt, so rows without a set code
// or number would fail.
std::optional<QString> opt(const char16_t* s) {
  if (!s) return std::nullopt;
  return QString::fromUtf16(s);
}

TEST(PlainTextParser, ReadsOneLine) {
  // One input line and the card it must give. A null setCode or number means the field is absent,
  // while name is never null and may be empty, as for "2 (C21) 263".
  struct Case {
    const char16_t* line;
    std::int64_t quantity;
    const char16_t* name;
    const char16_t* setCode;
    const char16_t* number;
    bool foil;
  };
  // A count of 0 or -3 is taken off the name but read as 1, while twenty digits, too large for 64
  // bits, stay in the name. The tail after the name counts only if all of it fits: "(C21) 263 *F*"
  // gives set, number and foil, but "*E*" or "12-b" at the end leaves the whole tail in the name.
  // Set codes keep the case they were written in, and no-break, ideographic and em spaces separate
  // like plain ones.
  const std::vector<Case> cases = {
      {u"4 Lightning Bolt (M11) 149", 4, u"Lightning Bolt", u"M11", u"149", false},
      {u"4x Lightning Bolt", 4, u"Lightning Bolt", nullptr, nullptr, false},
      {u"4 x Lightning Bolt", 4, u"Lightning Bolt", nullptr, nullptr, false},
      {u"Lightning Bolt", 1, u"Lightning Bolt", nullptr, nullptr, false},
      {u"0 Lightning Bolt", 1, u"Lightning Bolt", nullptr, nullptr, false},
      {u"-3 Lightning Bolt", 1, u"Lightning Bolt", nullptr, nullptr, false},
      {u"+2 Lightning Bolt", 2, u"Lightning Bolt", nullptr, nullptr, false},
      {u"1 Xenagos, the Reveler", 1, u"Xenagos, the Reveler", nullptr, nullptr, false},
      {u"1 Sol Ring (C21) 263 *F*", 1, u"Sol Ring", u"C21", u"263", true},
      {u"1 Sol Ring (c21)", 1, u"Sol Ring", u"c21", nullptr, false},
      {u"1 Fire // Ice (MH2) 290", 1, u"Fire // Ice", u"MH2", u"290", false},
      {u"1 Sol Ring (C21) 263 *E*", 1, u"Sol Ring (C21) 263 *E*", nullptr, nullptr, false},
      {u"1 Sol Ring (C21) 12-b", 1, u"Sol Ring (C21) 12-b", nullptr, nullptr, false},
      {u"2 (C21) 263", 2, u"", u"C21", u"263", false},
      {u"1 Sol Ring*F*", 1, u"Sol Ring*F*", nullptr, nullptr, false},
      {u"1 Forest (PLST) ★12", 1, u"Forest", u"PLST", u"★12", false},
      {u"1 Forest ( sld ) ", 1, u"Forest", u"sld", nullptr, false},
      {u"4\u00A0Lightning Bolt\u3000(M11)\u2003149", 4, u"Lightning Bolt", u"M11", u"149", false},
      {u"99999999999999999999 Forest", 1, u"99999999999999999999 Forest", nullptr, nullptr, false},
      // Section words followed by a letter or an apostrophe are card names.
      {u"Commander's Sphere", 1, u"Commander's Sphere", nullptr, nullptr, false},
      {u"Commander\u2019s Sphere", 1, u"Commander\u2019s Sphere", nullptr, nullptr, false},
      {u"1 Commander's Sphere", 1, u"Commander's Sphere", nullptr, nullptr, false},
      {u"Commander Liara Portyr", 1, u"Commander Liara Portyr", nullptr, nullptr, false},
      {u"Main Event Horizon", 1, u"Main Event Horizon", nullptr, nullptr, false},
      {u"Decksmith's Ally", 1, u"Decksmith's Ally", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    const QString line = QString::fromUtf16(c.line);
    SCOPED_TRACE(line.toStdString());
    // Every row expects the main board, since a single card line has no header before it.
    // Comparing with a vector of one also catches a line that gives a second card.
    const ImportedCard expected{
        QString::fromUtf16(c.name), opt(c.setCode), opt(c.number), c.quantity, DeckBoard::main, c.foil};
    EXPECT_EQ(DeckImporter::parseTextList(line), std::vector<ImportedCard>{expected});
  }
}

// A count alone, with or without the x, gives no card, and neither do comments and section headers
// with their optional colon or card count. An empty name is not the reason by itself: "2 (C21)
// 263" in the table above still gives a card because it has a set code.
TEST(PlainTextParser, LinesWithoutACard) {
  for (const char16_t* line :
       {u"", u" \t\u00A0", u"4", u"4x", u"4 x", u"# Lands", u"// Creatures", u"//Sideboard", u"Commander",
        u"SIDEBOARD (15)", u"// Maybe", u"Deck:", u"Main", u"Mainboard (60)", u"Maybeboard - 3",
        u"Sideboard: 15 cards", u"deck 60"})
    EXPECT_TRUE(DeckImporter::parseTextList(QString::fromUtf16(line)).empty())
        << QString::fromUtf16(line).toStdString();
}

// The board carries over from line to line. "// Maybe" and "// Main" switch it, but "//Sideboard"
// without the space is a plain comment, so Brainstorm stays on the maybeboard that began at
// "Maybeboard - 3". Card names that begin with a section word must be read as cards and leave the
// board alone.
TEST(PlainTextParser, SectionHeadersSwitchTheBoard) {
  const QString text = QStringLiteral(
      "Commander\n"
      "1 Atraxa, Praetors' Voice\n"
      "Deck\n"
      "1 Sol Ring\n"
      "Commander's Sphere\n"
      "\n"
      "SIDEBOARD (15)\n"
      "2 Duress\n"
      "\n"
      "3 Negate\n"
      "Maybeboard - 3\n"
      "1 Opt\n"
      "Main Event Horizon\n"
      "//Sideboard\n"
      "1 Brainstorm\n"
      "Deck:\n"
      "1 Island\n"
      "Sideboard: 15 cards\n"
      "1 Abrade\n"
      "// Maybe\n"
      "1 Ponder\n"
      "// Main\n"
      "1 Swamp\n"
      "MAYBE\n"
      "1 Preordain\n"
      "mainboard\n"
      "Commander Liara Portyr\n");
  std::vector<std::pair<QString, QString>> got;
  // Only name and board are kept, because the counts are covered by the single-line cases.
  for (const ImportedCard& c : DeckImporter::parseTextList(text)) got.emplace_back(c.name, c.board);
  const std::vector<std::pair<QString, QString>> expected = {
      {QStringLiteral("Atraxa, Praetors' Voice"), DeckBoard::commander},
      {QStringLiteral("Sol Ring"), DeckBoard::main},
      {QStringLiteral("Commander's Sphere"), DeckBoard::main},
      {QStringLiteral("Duress"), DeckBoard::side},
      {QStringLiteral("Negate"), DeckBoard::side},  // a blank line changes nothing
      {QStringLiteral("Opt"), DeckBoard::maybe},
      {QStringLiteral("Main Event Horizon"), DeckBoard::maybe},
      {QStringLiteral("Brainstorm"), DeckBoard::maybe},
      {QStringLiteral("Island"), DeckBoard::main},
      {QStringLiteral("Abrade"), DeckBoard::side},
      {QStringLiteral("Ponder"), DeckBoard::maybe},
      {QStringLiteral("Swamp"), DeckBoard::main},
      {QStringLiteral("Preordain"), DeckBoard::maybe},
      {QStringLiteral("Commander Liara Portyr"), DeckBoard::main},
  };
  EXPECT_EQ(got, expected);
}

// The text mixes CR LF, CR, the Unicode line and paragraph separators, next line, vertical tab and
// form feed. Sideboard stands between the two Unicode separators, so missing either would join it
// to a card line and leave D, E and F on the main board. The CR LF pairs make an empty line at
// most, which adds no card.
TEST(PlainTextParser, SplitsAtEveryLineBreak) {
  const QString text =
      QStringLiteral(u"1 A\r\n\r\n2 B\r3 C\u2028Sideboard\u20294 D\u0085 5 E \u000B6 F\u000C");
  std::vector<std::pair<QString, std::int64_t>> got;
  for (const ImportedCard& c : DeckImporter::parseTextList(text))
    got.emplace_back(c.name + u'/' + c.board, c.quantity);
  const std::vector<std::pair<QString, std::int64_t>> expected = {
      {QStringLiteral("A/main"), 1}, {QStringLiteral("B/main"), 2}, {QStringLiteral("C/main"), 3},
      {QStringLiteral("D/side"), 4}, {QStringLiteral("E/side"), 5}, {QStringLiteral("F/side"), 6},
  };
  EXPECT_EQ(got, expected);
}

// Text made of comments alone still gives a result with the passed name and the plain source, just
// without cards. It is not treated as an error.
TEST(PlainTextParser, ImportPlainTextWrapsTheCards) {
  const ImportResult comments =
      DeckImporter::importPlainText(QStringLiteral("# a\n// b\n"), QStringLiteral("Mine"));
  EXPECT_EQ(comments,
            (ImportResult{QStringLiteral("Mine"), std::nullopt, DeckSource::plain, std::nullopt, {}}));
  const ImportResult one = DeckImporter::importPlainText(QStringLiteral("2 Opt"), QStringLiteral("Mine"));
  // The cards must be what parseTextList returns for the same text, so the line rules need no
  // second set of tests here.
  EXPECT_EQ(one.cards, DeckImporter::parseTextList(QStringLiteral("2 Opt")));
}

// The stored lists put their sideboard after a blank line, so every card reads as main; each
// non-blank line is one card with the count it starts with.
TEST(PlainTextParser, ReadsTheStoredLists) {
  QM_REQUIRE_FIXTURE(dir, "decks");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // Other files in the folder are passed over by name; only those starting with "text-" are read
    // as plain lists.
    if (!file.starts_with("text-")) continue;
    ++files;
    SCOPED_TRACE(file);
    const QString text = QString::fromStdString(test::readText(entry.path().string()));
    std::vector<ImportedCard> expected;
    for (const QString& line : text.split(u'\n')) {
      // Trimming also removes the carriage return that a split at the line feed leaves behind.
      const QString t = line.trimmed();
      if (t.isEmpty()) continue;
      // The first space divides count from name: "4 Lightning Bolt" has it at index 1, so left(1)
      // is "4" and mid(2) is the name. A stored line must therefore start with a count. Without a
      // space the index is -1, the name is the whole line and the count reads as 0.
      const qsizetype space = t.indexOf(u' ');
      expected.push_back(
          {t.mid(space + 1), std::nullopt, std::nullopt, t.left(space).toLongLong(), DeckBoard::main, false});
    }
    EXPECT_EQ(DeckImporter::parseTextList(text), expected);
  }
  // Without this check a folder holding no matching file would pass with nothing compared.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qm
