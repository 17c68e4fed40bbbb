/*
 * Checks which Commander bracket a list of card names is given, and the sentences that explain the
 * choice. Most of the work is in a table of small decks passed through assess(), whose bracket and
 * reasoning are compared exactly, wording and order included. The other tests cover the card lists
 * behind a result, the catalogue those lists are matched against, and the JSON form of a bracket.
 * A change to the catalogue or to a sentence therefore has to be made here as well.
 */
#include "decks/services/BracketAnalyzer.h"
#include "decks/services/CommanderBracketCatalog.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>

namespace qm {
namespace {

// Builds a deck from names alone, with one copy of each on the main board, so that a result can
// depend on nothing but the names. Repeated names stay separate entries.
std::vector<DeckCard> deck(const QStringList& names) {
  std::vector<DeckCard> cards;
  for (const QString& n : names)
    cards.push_back(DeckCard{0, 0, std::nullopt, n, {}, {}, 1, DeckBoard::main, false});
  return cards;
}

// The sentence expected when no rule lifts the deck above Core.
const QString kCore =
    QStringLiteral("No game changers, no MLD, no heavy tutors — clean Bracket 2 (Core) profile.");
// The start of the warning; each case appends its own card names and the closing text. U+FE0E asks
// for the plain text form of the warning sign instead of the emoji.
const QString kComboWarning = QStringLiteral(u"\u26A0\uFE0E Two-card combo pieces detected (");

TEST(BracketAnalyzer, ChoosesTheBracketByTheFirstRuleThatHolds) {
  // Four changers are one more than the Bracket 3 cap. Adding Thassa's Oracle makes five, since it
  // is a changer as well as a combo piece, while Walking Ballista is a combo piece only and leaves
  // the number at four.
  const QStringList fourChangers{QStringLiteral("Rhystic Study"), QStringLiteral("Smothering Tithe"),
                                 QStringLiteral("Mana Crypt"), QStringLiteral("Cyclonic Rift")};
  struct Case {
    const char* name;
    QStringList cards;
    CommanderBracket bracket;
    QStringList reasoning;
  };
  // The cases fix the order of the rules: cEDH comes before mass land destruction, which outranks
  // the tutor and changer counts. A single tutor adds no sentence, but two do. The combo warning
  // is added to Core and Upgraded results and left out at Optimized, as the Armageddon with
  // Isochron Scepter case shows. "boom // bust" matches in lower case, yet "Boom//Bust" without
  // spaces does not.
  const std::vector<Case> cases = {
      {"empty deck", {}, CommanderBracket::core, {kCore}},
      {"one changer that is also a tutor",
       {QStringLiteral("Demonic Tutor")},
       CommanderBracket::upgraded,
       {QStringLiteral("1 game changer in the list — fits Bracket 3 (Upgraded).")}},
      {"two tutor changers",
       {QStringLiteral("Demonic Tutor"), QStringLiteral("Vampiric Tutor")},
       CommanderBracket::upgraded,
       {QStringLiteral("2 game changers in the list — fits Bracket 3 (Upgraded)."),
        QStringLiteral("2 unrestricted tutors — fits Bracket 3.")}},
      {"tutors only",
       {QStringLiteral("Worldly Tutor"), QStringLiteral("Sylvan Tutor")},
       CommanderBracket::upgraded,
       {QStringLiteral("2 unrestricted tutors — fits Bracket 3.")}},
      {"five changers with the oracle",
       fourChangers + QStringList{QStringLiteral("Thassa's Oracle")},
       CommanderBracket::cedh,
       {QStringLiteral("5 game changers plus combo pieces — reads as cEDH-tier.")}},
      {"four changers and a combo piece",
       fourChangers + QStringList{QStringLiteral("Walking Ballista")},
       CommanderBracket::optimized,
       {QStringLiteral("4 game changers detected — above the Bracket 3 cap of 3.")}},
      {"cEDH wins over MLD",
       fourChangers + QStringList{QStringLiteral("Thassa's Oracle"), QStringLiteral("Armageddon")},
       CommanderBracket::cedh,
       {QStringLiteral("5 game changers plus combo pieces — reads as cEDH-tier.")}},
      {"MLD without changers, no combo warning",
       {QStringLiteral("Armageddon"), QStringLiteral("Isochron Scepter")},
       CommanderBracket::optimized,
       {QStringLiteral("Mass land destruction is present (Armageddon). MLD is reserved for Bracket 4+.")}},
      {"MLD with four changers",
       fourChangers + QStringList{QStringLiteral("boom // bust"), QStringLiteral("Jokulhaups")},
       CommanderBracket::optimized,
       {QStringLiteral(
            "Mass land destruction is present (boom // bust, Jokulhaups). MLD is reserved for Bracket 4+."),
        QStringLiteral("4 game changers detected — above the Bracket 3 cap of 3.")}},
      {"combo pieces in a core deck",
       {QStringLiteral("Dramatic Reversal"), QStringLiteral("Isochron Scepter"), QStringLiteral("Sol Ring")},
       CommanderBracket::core,
       {kCore, kComboWarning +
                   QStringLiteral(
                       "Dramatic Reversal, Isochron Scepter). Disclose at your table; opponents may treat "
                       "this as Bracket 4.")}},
      {"combo warning after the tutor sentence",
       {QStringLiteral("Worldly Tutor"), QStringLiteral("Grim Tutor"), QStringLiteral("Felidar Guardian")},
       CommanderBracket::upgraded,
       {QStringLiteral("2 unrestricted tutors — fits Bracket 3."),
        kComboWarning +
            QStringLiteral(
                "Felidar Guardian). Disclose at your table; opponents may treat this as Bracket 4.")}},
      {"names match whole only",
       {QStringLiteral("Boom//Bust"), QStringLiteral("Rhystic Study (JMP) 1"),
        QStringLiteral("Armageddon Clock")},
       CommanderBracket::core,
       {kCore}},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, since the assertions are shared by the whole table.
    SCOPED_TRACE(c.name);
    const BracketAssessment a = BracketAnalyzer::assess(deck(c.cards));
    EXPECT_EQ(a.recommended, c.bracket);
    EXPECT_EQ(a.reasoning, c.reasoning);
  }
}

// Names are compared without regard to case, so "RHYSTIC STUDY" adds nothing after "rhystic
// study", and the spelling met first is the one reported.
TEST(BracketAnalyzer, ListsCardsOnceInTheDecksFirstSpelling) {
  const BracketAssessment a = BracketAnalyzer::assess(deck({
      QStringLiteral("rhystic study"),
      QStringLiteral("Demonic Tutor"),
      QStringLiteral("RHYSTIC STUDY"),
      QStringLiteral("Armageddon"),
      QStringLiteral("Thassa's Oracle"),
      QStringLiteral("demonic tutor"),
  }));
  // One card may belong to several lists: Demonic Tutor is also a tutor and Thassa's Oracle also a
  // combo piece. The order is that of the deck, not of the catalogue.
  EXPECT_EQ(a.gameChangers, (QStringList{QStringLiteral("rhystic study"), QStringLiteral("Demonic Tutor"),
                                         QStringLiteral("Thassa's Oracle")}));
  EXPECT_EQ(a.massLandDestruction, QStringList{QStringLiteral("Armageddon")});
  EXPECT_EQ(a.unrestrictedTutors, QStringList{QStringLiteral("Demonic Tutor")});
  EXPECT_EQ(a.comboPieces, QStringList{QStringLiteral("Thassa's Oracle")});
  // The three changers are within the cap, so land destruction decides the bracket and its
  // sentence comes first.
  EXPECT_EQ(a.reasoning.first(),
            QStringLiteral("Mass land destruction is present (Armageddon). MLD is reserved for Bracket 4+."));
}

TEST(BracketAnalyzer, CatalogListsAndBracketTexts) {
  namespace catalog = CommanderBracketCatalog;
  // The sizes guard against a card being dropped or added by accident; a deliberate change to a
  // list needs its number updated here.
  EXPECT_EQ(catalog::gameChangers().size(), 56);
  EXPECT_EQ(catalog::massLandDestruction().size(), 13);
  EXPECT_EQ(catalog::unrestrictedTutors().size(), 10);
  EXPECT_EQ(catalog::twoCardComboPieces().size(), 12);
  EXPECT_TRUE(catalog::contains(catalog::gameChangers(), QStringLiteral("THE TABERNACLE AT PENDRELL VALE")));

  // The sets are built once even when many threads ask first.
  QList<const QSet<QString>*> seen = QtConcurrent::blockingMapped(
      QList<int>(16), [](int) { return &CommanderBracketCatalog::unrestrictedTutors(); });
  // Addresses are compared, not contents, so equal copies built by different threads would fail.
  for (const auto* s : seen) EXPECT_EQ(s, seen.front());

  QStringList titles;
  // Number and title are joined in the order of kCommanderBrackets, which checks the raw values 1
  // to 5 together with their sequence.
  for (CommanderBracket b : kCommanderBrackets) titles << QString::number(rawValue(b)) + u' ' + title(b);
  EXPECT_EQ(titles.join(u','), QStringLiteral("1 Exhibition,2 Core,3 Upgraded,4 Optimized,5 cEDH"));
  EXPECT_EQ(blurb(CommanderBracket::optimized),
            QStringLiteral("High-power play. Game changers, fast mana, MLD allowed."));
}

TEST(BracketAnalyzer, BracketJsonIsTheRawNumber) {
  EXPECT_EQ(toJson(CommanderBracket::upgraded), nlohmann::json(3));
  EXPECT_EQ(decodeJson<CommanderBracket>(nlohmann::json(5)), CommanderBracket::cedh);
  // Both neighbours of the valid range, 0 and 6, are refused. So are a quoted 3, a fraction and
  // null: the decoder must throw instead of converting or rounding them.
  for (const char* bad : {"0", "6", "-1", "\"3\"", "3.5", "null"})
    EXPECT_THROW(decodeJson<CommanderBracket>(nlohmann::json::parse(bad)), DecodingError) << bad;
}

}  // namespace
}  // namespace qm
