// Tolerant matching of title reads against the catalogue's names.

#include "recognition/NameMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(NameMatcher, MatchesMisreadsOnlyWithAClearMargin) {
  const NameMatcher names({
      "Personal Incarnation",
      "Kaldra Compleat",
      "Overlord of the Hauntwoods",
      "Sword of Forge and Frontier",
      "Sword of Fire and Ice",
      "Birgi, God of Storytelling // Harnfel, Horn of Bounty",
      "Fire // Ice",
      "Lightning Bolt",
      "Lightning Blast",
      "Goblin King",
      "Goblin Ring",
      "Barad-dûr",
      "Mishra's Factory",
      "Counterspell",
      "Opt",
      "Shock",
      "Melee",
  });
  struct Case {
    const char* read;
    const char* expected;  // nullptr: no match
  };
  const std::vector<Case> cases = {
      // A few wrong letters, spaces, case and punctuation.
      {"Persenal Incarnation", "Personal Incarnation"},
      {"Kaldra Cenrpleat", "Kaldra Compleat"},
      {"Overtord of the Hauntwonods", "Overlord of the Hauntwoods"},
      {"Sword of forge and fronner", "Sword of Forge and Frontier"},
      {"Overlordofthe Hauntwoods", "Overlord of the Hauntwoods"},
      {"BARAD-DUR", "Barad-dûr"},
      {"Mishras Factory.", "Mishra's Factory"},
      {"Counterspe11", "Counterspell"},
      // Each face of a card of two faces, and the whole name.
      {"Birgi, God of Storytelling", "Birgi, God of Storytelling // Harnfel, Horn of Bounty"},
      {"Harnfel, Horn of Bounly", "Birgi, God of Storytelling // Harnfel, Horn of Bounty"},
      {"Birgi, God of Storytelling // Harnfel, Horn of Bounty",
       "Birgi, God of Storytelling // Harnfel, Horn of Bounty"},
      // Short names only exactly, look-alike glyphs aside.
      {"Opt", "Opt"},
      {"0pt", "Opt"},
      {"Opf", nullptr},
      {"Fire", "Fire // Ice"},
      {"Firo", nullptr},
      {"Shook", nullptr},
      {"Me yee", nullptr},
      // A runner-up nearly as close: no match.
      {"Lightning Bolst", nullptr},
      {"Goblin Kinq", nullptr},
      // Too far from every name.
      {"Sword of Fire and Frontier Ice", nullptr},
      {"Lorem ipsum dolor sit", nullptr},
      {"Kaldra", nullptr},
      {"", nullptr},
      {"--- .. ,", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = names.match(QString::fromUtf8(c.read));
    if (c.expected)
      EXPECT_EQ(found, QString::fromUtf8(c.expected)) << c.read;
    else
      EXPECT_EQ(found, std::nullopt) << c.read << " matched " << found.value_or("").toStdString();
  }
}

TEST(NameMatcher, AReadCutShortStandsForTheOneNameItStarts) {
  const NameMatcher names({
      "Asmoranomardicadaistinaculdacar",
      "Overlord of the Hauntwoods",
      "Overlord of the Floodpits",
      "Sword of Forge and Frontier",
      "Sword of Fire and Ice",
      "Lightning Bolt",
      "Zndrsplt, Eye of Wisdom // Okaun, Eye of Chaos",
      "Lyzolda, the Blood Witch",
      "Lyzolda, the Blood Witch Avatar",
  });
  struct Case {
    const char* read;
    const char* expected;  // nullptr: no match
  };
  const std::vector<Case> cases = {
      {"Asmoranomardicadais…", "Asmoranomardicadaistinaculdacar"},
      {"Asmoranomardic adaivt inac…", "Asmoranomardicadaistinaculdacar"},
      {"Sword of Forge an…", "Sword of Forge and Frontier"},
      {"Zndrsplt, Eye of Wisdo…", "Zndrsplt, Eye of Wisdom // Okaun, Eye of Chaos"},
      // A whole name read, though marked as cut, is still that name.
      {"Lightning Bolt…", "Lightning Bolt"},
      // Not marked as cut: a start is no name.
      {"Asmoranomardicadais", nullptr},
      // Too short to tell, or the start of more than one name.
      {"Sword of Fo…", nullptr},
      {"Overlord of the…", nullptr},
      {"Overlord of the Haunt…", "Overlord of the Hauntwoods"},
      // Cut after a shorter name's end: the longer name it starts, not the shorter one it is near.
      {"Lyzolda, the Blood Witch Av…", "Lyzolda, the Blood Witch Avatar"},
      {"Lyzolda, the Blood Witch…", "Lyzolda, the Blood Witch"},
      // Letters no name starts with.
      {"Lorem ipsum dolor sit…", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = names.match(QString::fromUtf8(c.read));
    if (c.expected)
      EXPECT_EQ(found, QString::fromUtf8(c.expected)) << c.read;
    else
      EXPECT_EQ(found, std::nullopt) << c.read << " matched " << found.value_or("").toStdString();
  }
}

// A line's moments as the engine gives them: each cell a moment, a pause between cells. "n" is an
// n seen clearly, "y55 n40" a y (0.55) or nearly as likely an n (0.40), "_" a space.
std::vector<OcrEngine::Moment> seen(const std::vector<std::string>& cells) {
  std::vector<OcrEngine::Moment> moments;
  for (const std::string& cell : cells) {
    OcrEngine::Moment moment;
    float rest = 1;
    for (const QString& choice : QString::fromStdString(cell).split(QLatin1Char(' '))) {
      const QString text = choice == QLatin1String("_") ? QStringLiteral(" ") : choice.left(1);
      const float likelihood = choice.size() > 1 ? choice.mid(1).toFloat() / 100 : 0.9f;
      moment.emplace_back(text, likelihood);
      rest -= likelihood;
    }
    moment.emplace_back(QString(), rest);
    moments.push_back(moment);
    moments.push_back({{QString(), 0.95f}});
  }
  return moments;
}

TEST(NameMatcher, ANameIsWeighedByWhatElseTheEngineMightHaveSeen) {
  const NameMatcher names({"Instill Energy", "Instill Infection", "Instill Furor", "Goblin King",
                           "Goblin Ring", "Sisay", "Terminate"});
  struct Case {
    const char* read;
    std::vector<std::string> cells;
    const char* expected;  // nullptr: no match
  };
  const std::vector<Case> cases = {
      // Four letters off, each the engine's close second choice: the name.
      {"Install Eyagn",
       {"I", "n", "s", "t", "a55 i40", "l", "l", "_", "E", "y55 n40", "a55 e40", "g50 r45", "g", "n50 y45"},
       "Instill Energy"},
      // The same read with nothing else seen: the nearest name is too unlikely.
      {"Install Eyagn", {"I", "n", "s", "t", "a", "l", "l", "_", "E", "y", "a", "g", "n"}, nullptr},
      // A line the engine was unsure of throughout: the nearest name fits it about as well as
      // what it read, but its letters were never seen clearly.
      {"Terninate", {"T20", "e20", "r20", "n20 m15", "i20", "n20", "a20", "t20", "e20"}, nullptr},
      // Read right, as the plain match would take it.
      {"Terminate", {"T", "e", "r", "m", "i", "n", "a", "t", "e"}, "Terminate"},
      // Two names the outputs make about as likely.
      {"Goblin Kinq", {"G", "o", "b", "l", "i", "n", "_", "K45 R45", "i", "n", "q50 g40"}, nullptr},
      // A short name fits a line of noise too.
      {"Sissay", {"S", "i40 s50", "s", "a", "y"}, nullptr},
      {"", {}, nullptr},
  };
  for (const Case& c : cases) {
    const auto found = names.matchMoments(QString::fromUtf8(c.read), seen(c.cells));
    if (c.expected)
      EXPECT_EQ(found, QString::fromUtf8(c.expected)) << c.read;
    else
      EXPECT_EQ(found, std::nullopt) << c.read << " matched " << found.value_or("").toStdString();
  }
}

TEST(NameMatcher, NamesThatFoldAlikeMatchNeither) {
  const NameMatcher names({"Lim-Dûl's Vault", "Lim Dul's Vault"});
  EXPECT_EQ(names.match("Lim-Dul's Vault"), std::nullopt);
}

}  // namespace
}  // namespace qm
