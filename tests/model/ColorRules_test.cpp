/*
 * Checks the colour filter modes and the helpers that order and name colour letters. A colour is a
 * string with one letter, and a card's colours or a selection are a set of such strings, which
 * colors() builds from a compact literal. The cases sit in tables, so a new rule usually means a
 * new table row.
 */
#include "model/ColorIdentity.h"
#include "model/ColorMode.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// "GW" becomes a set of two one-letter strings, and "" becomes an empty set, which stands for a
// colourless card or for no selection.
QSet<QString> colors(const char* letters) {
  QSet<QString> out;
  for (const char* p = letters; *p; ++p) out.insert(QString(QLatin1Char(*p)));
  return out;
}

// With a selection, match and multi want all selected colours on the card, exact wants the same
// set, and mono wants a single colour that is among those selected. With none, match and exact
// pass every card, while mono and multi only count colours. Colorless ignores the selection.
TEST(ColorModeRule, MatchesTable) {
  // Cards: colourless, mono-green, mono-white, green-white, three colours with green, mono-blue, mono-red,
  // blue-red.
  const char* cards[] = {"", "G", "W", "GW", "BGR", "U", "R", "UR"};
  const struct {
    ColorMode mode;
    const char* selected;
    const char* passes;  // one 0/1 per card above
  } cases[] = {
      {ColorMode::match, "", "11111111"},          {ColorMode::exact, "", "11111111"},
      {ColorMode::mono, "", "01100110"},           {ColorMode::multi, "", "00011001"},
      {ColorMode::colorless, "", "10000000"},      {ColorMode::match, "G", "01011000"},
      {ColorMode::match, "GW", "00010000"},        {ColorMode::exact, "G", "01000000"},
      {ColorMode::exact, "GW", "00010000"},        {ColorMode::mono, "UR", "00000110"},
      {ColorMode::mono, "G", "01000000"},          {ColorMode::multi, "W", "00010000"},
      {ColorMode::multi, "G", "00011000"},         {ColorMode::multi, "UR", "00000001"},
      {ColorMode::colorless, "WUBRG", "10000000"},
  };
  for (const auto& c : cases) {
    // The bound is the number of cards and the length of each passes string, so they have to
    // change together. For match with "G", "01011000" lets through cards 1, 3 and 4: G, GW and
    // BGR.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(c.mode.matches(colors(cards[i]), colors(c.selected)), c.passes[i] == '1')
          << c.mode.rawValue().toStdString() << " selected '" << c.selected << "' card '" << cards[i] << "'";
    }
  }
  // Exact text: a lower-case letter is another colour.
  EXPECT_FALSE(ColorMode(ColorMode::match).matches(colors("g"), colors("G")));
}

TEST(ColorModeRule, RawValuesTitlesAndJson) {
  const struct {
    ColorMode mode;
    const char* raw;
    const char* title;
  } cases[] = {{ColorMode::match, "match", "Match"},
               {ColorMode::exact, "exact", "Exactly"},
               {ColorMode::mono, "mono", "Mono"},
               {ColorMode::multi, "multi", "Multi"},
               {ColorMode::colorless, "colorless", "Colorless"}};
  ASSERT_EQ(ColorMode::allCases().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(ColorMode::allCases()[i], c.mode);
    EXPECT_EQ(c.mode.rawValue(), QString::fromLatin1(c.raw));
    EXPECT_EQ(c.mode.title(), QString::fromLatin1(c.title));
    EXPECT_EQ(ColorMode::fromRawValue(QString::fromLatin1(c.raw)), c.mode);
    EXPECT_EQ(toJson(c.mode), c.raw);
    EXPECT_EQ(decodeJson<ColorMode>(nlohmann::json(c.raw)), c.mode);
  }
  // Raw values are case-sensitive, and JSON goes by them rather than by titles: "exact" decodes,
  // but the lower-cased title "exactly" throws, as does a number.
  EXPECT_FALSE(ColorMode::fromRawValue(u"Match"));
  EXPECT_THROW(decodeJson<ColorMode>(nlohmann::json("exactly")), DecodingError);
  EXPECT_THROW(decodeJson<ColorMode>(nlohmann::json(1)), DecodingError);
}

QStringList list(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  return out;
}

// Letters outside W, U, B, R, G go last in their input order, so z stays ahead of a. Lower-case w
// counts as such an outsider, and duplicates are kept.
TEST(ColorIdentityRules, OrderSortAndNames) {
  EXPECT_EQ(ColorIdentity::order(), list({"W", "U", "B", "R", "G"}));
  const struct {
    QStringList in, out;
  } sorts[] = {
      {list({"G", "x", "W", "U", "y"}), list({"W", "U", "G", "x", "y"})},
      {{}, {}},
      {list({"G", "W", "G", "w"}), list({"W", "G", "G", "w"})},
      {list({"z", "G", "a"}), list({"G", "z", "a"})},
  };
  for (const auto& s : sorts) {
    const QStringList before = s.in;
    EXPECT_EQ(ColorIdentity::sortedWUBRG(s.in), s.out) << s.in.join(u',').toStdString();
    EXPECT_EQ(s.in, before);
  }
  EXPECT_TRUE(ColorIdentity::precedes(QStringLiteral("W"), QStringLiteral("G")));
  // Two unknown letters have no order between them, and a letter does not precede itself; a sort
  // comparator must be strict in this way.
  EXPECT_FALSE(ColorIdentity::precedes(QStringLiteral("x"), QStringLiteral("y")));
  EXPECT_FALSE(ColorIdentity::precedes(QStringLiteral("R"), QStringLiteral("R")));

  // One letter in either case gives the colour's name. Anything else, such as "gw" or "", comes
  // back unchanged.
  const struct {
    const char *in, *out;
  } names[] = {{"W", "White"}, {"u", "Blue"}, {"B", "Black"}, {"r", "Red"},
               {"G", "Green"}, {"gw", "gw"},  {"c", "c"},     {"", ""}};
  for (const auto& n : names)
    EXPECT_EQ(ColorIdentity::name(QString::fromLatin1(n.in)), QString::fromLatin1(n.out)) << n.in;
}

}  // namespace
}  // namespace qm
