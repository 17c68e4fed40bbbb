/*
 * Fixes, by tables of sample lines, how a collector number and a set code are read from recognised
 * text. The cases show the path: a number is found on one line, then a set code is sought on
 * nearby lines that have a separator, and failing that among the tokens of the number's own line.
 * The later tests take the helpers one by one: number patterns, the year check and the token
 * filter.
 */
#include "recognition/BottomLeftParser.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

using BottomLeftParser::Parsed;

// An expected nullopt means no result at all: a number without a set counts as nothing found.
struct ParseCase {
  const char* what;
  QStringList lines;
  std::optional<Parsed> expected;
};

class ParseBottomLeft : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseBottomLeft, GivesNumberAndSet) {
  const ParseCase& c = GetParam();
  // The label is printed on failure, since the lines alone do not say which rule a case is about.
  EXPECT_EQ(BottomLeftParser::parseBottomLeft(c.lines), c.expected) << c.what;
}

const QString kStar = QStringLiteral("★");

// The search for a set line reaches three lines up or down: with the number on the first line, the
// fourth line still counts and the fifth does not. When lines above and below both fit, the upper
// one wins, so DOM beats KHM. The number stays text, keeping leading zeros, star and suffix. The
// token fallback looks at the number's line only, which is why "KHM - EN" below "0123 R" gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseBottomLeft,
    testing::Values(
        ParseCase{"rarity first, bullet", {"C 0123", "KHM • EN"}, Parsed{"0123", "KHM"}},
        ParseCase{"total after slash is dropped", {"123/280 R", "M21 · EN"}, Parsed{"123", "M21"}},
        ParseCase{"total with its slash lost is dropped", {"0087 0316 R", "F96 • EN"}, Parsed{"0087", "F96"}},
        ParseCase{"a wide 1 split off is no number", {"1 75/267 C", "M21 • EN"}, Parsed{"75", "M21"}},
        ParseCase{"rarity first with total", {"R 0077/0280", "ZNR • EN"}, Parsed{"0077", "ZNR"}},
        ParseCase{"star and suffix kept", {"★45a U", "STX • EN"}, Parsed{"★45a", "STX"}},
        ParseCase{"asterisk as star", {"*12 M", "WAR * JP"}, Parsed{"*12", "WAR"}},
        ParseCase{"cedilla folded", {"Ç 0045", "ZNR • EN"}, Parsed{"0045", "ZNR"}},
        ParseCase{"colon separator, space around", {"0010 M", "2XM :  EN"}, Parsed{"0010", "2XM"}},
        ParseCase{"set line three below", {"0123 R", "x", "y", "KHM • EN"}, Parsed{"0123", "KHM"}},
        ParseCase{"set line four below falls back to the number line",
                  {"NEO 0123 R", "x", "y", "z", "KHM • EN"},
                  Parsed{"0123", "NEO"}},
        ParseCase{
            "set line four below and no token: nothing", {"0123 R", "x", "y", "z", "KHM • EN"}, std::nullopt},
        ParseCase{"set line three above", {"KHM • EN", "a", "b", "0123 R"}, Parsed{"0123", "KHM"}},
        ParseCase{"upper window line wins", {"DOM • EN", "0123 R", "KHM • EN"}, Parsed{"0123", "DOM"}},
        ParseCase{"token fallback", {"KHM 0123 R"}, Parsed{"0123", "KHM"}},
        ParseCase{"MTG skipped", {"MTG KHM 0123 R"}, Parsed{"0123", "KHM"}},
        ParseCase{"language and rarity tokens skipped", {"EN ZHS 0123 R ELD"}, Parsed{"0123", "ELD"}},
        ParseCase{"number without set", {"123/280 R"}, std::nullopt},
        ParseCase{
            "year is not a number; next line is", {"2021 R", "0042 C", "KHM • EN"}, Parsed{"0042", "KHM"}},
        ParseCase{"1899 is not a year", {"1899 R", "KHM • EN"}, Parsed{"1899", "KHM"}},
        ParseCase{"2201 is not a year", {"2201 R", "KHM • EN"}, Parsed{"2201", "KHM"}},
        ParseCase{"lowercase set matches neither pattern", {"0123 R", "khm • en"}, std::nullopt},
        ParseCase{"lowercase letter after number is no rarity", {"0123 r", "KHM • EN"}, std::nullopt},
        ParseCase{"rarity must end a word", {"0123 RX", "KHM • EN"}, std::nullopt},
        ParseCase{"mixed-case set gives no token", {"Khm 12 U"}, std::nullopt},
        ParseCase{"empty list", {}, std::nullopt}, ParseCase{"empty lines", {"", ""}, std::nullopt},
        ParseCase{"rules text above the number",
                  {"Flying", "Draw a card.", "0123 R", "KHM • EN ANNA"},
                  Parsed{"0123", "KHM"}},
        ParseCase{"misread bullet falls back to token", {"0123 R", "KHM - EN"}, std::nullopt},
        ParseCase{
            "misread bullet with token on number line", {"KHM 0123 R", "KHM - EN"}, Parsed{"0123", "KHM"}}));

// The first pattern wants the number before the rarity letter, the second after it. In "2021 R
// 0042" the first finds 2021 and drops it as a year, then the second reads "R 0042" and gives
// 0042. In "R 2021" the only candidate is a year, so nothing is left.
TEST(ExtractCollectorNumber, TriesBothPatternsInOrder) {
  struct Case {
    QString line;
    std::optional<QString> number;
  };
  const Case cases[] = {
      {"0123 R", "0123"},
      {"R 0077/0280", "0077"},
      {"★45a U", kStar + "45a"},
      {"2021 R", std::nullopt},  // year from the first pattern, nothing after the rarity
      {"2021 R 0042", "0042"},   // the year gives up the first pattern only
      {"R 2021", std::nullopt},  // the second pattern's candidate is a year too
      {"1900 C", std::nullopt},
      {"2200 C", std::nullopt},
      {"12 /345 C", "12"},
      {"0123R", std::nullopt},  // no whitespace before the rarity
      {"٠١٢٣ R", "٠١٢٣"},       // Unicode digits count as digits
      {"no digits here", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BottomLeftParser::extractCollectorNumber(c.line), c.number) << c.line.toStdString();
  }
}

// Other characters are dropped first, so "2021a" is checked as 2021. Exactly four digits must
// remain, which rules out "02021", and the range 1900 to 2200 includes both ends. Only ASCII
// digits count here, although the number patterns accept others.
TEST(LooksLikeYear, KeepsDigitsOnlyAndChecksTheRange) {
  struct Case {
    QString candidate;
    bool year;
  };
  const Case cases[] = {{"1900", true},  {"2200", true}, {"1899", false},  {"2201", false}, {"★2021", true},
                        {"2021a", true}, {"202", false}, {"02021", false}, {"٢٠٢١", false}, {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(BottomLeftParser::looksLikeYear(c.candidate), c.year) << c.candidate.toStdString();
  }
}

// The first token that passes wins, so "ZHS ZHT 2XM M21" gives 2XM. Five characters pass and six
// do not. One leading digit is fine, as in 2XM, but 12A is refused, and so is any token with a
// lowercase letter, such as kHM.
TEST(ExtractSetCodeToken, SkipsLanguagesRaritiesAndTrademarks) {
  struct Case {
    QString line;
    std::optional<QString> token;
  };
  const Case cases[] = {
      {"MTG TM EN KHM", "KHM"}, {"ZHS ZHT 2XM M21", "M21"}, {"KHMX1 R", "KHMX1"},  {"KHMXYZ", std::nullopt},
      {"A12 B", "A12"},         {"12A", std::nullopt},      {"kHM", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BottomLeftParser::extractSetCodeToken(c.line), c.token) << c.line.toStdString();
  }
}

}  // namespace
}  // namespace qm
