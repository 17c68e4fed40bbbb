/*
 * Tests the drawing side of the deck screens without a database or a server. The first group calls
 * plain functions that choose the hero image and format texts and links; the second builds single
 * panels from hand-made data and inspects the finished widgets. Expected values sit on the edges
 * of the rules, such as rounding limits, target ranges and the largest number of rows shown.
 */
#include "decks/screens/DeckKit.h"
#include "decks/screens/DeckPanels.h"
#include "decks/screens/DeckSheetLogic.h"
#include "design/EditorialLabel.h"
#include "design/SymbolView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace qm::decks {
namespace {

// Builds a line with one copy. Leaving out the id stands for a card that has no known printing.
DeckCoverage::Line line(const QString& name, const QString& board, std::optional<QUuid> id = std::nullopt) {
  DeckCoverage::Line l;
  l.card.name = name;
  l.card.board = board;
  l.card.scryfallID = id;
  l.card.quantity = 1;
  return l;
}

TEST(DeckSheetRules, TheHeroArtComesFromTheFirstCommanderOrElseTheFirstLine) {
  const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
  struct Case {
    std::vector<DeckCoverage::Line> lines;
    std::optional<QUuid> hero;
  };
  // The third case fixes a subtle rule: if the first commander has no id, there is no hero at all,
  // even though a second commander has one. In the fourth, without a commander, the first line
  // wins whatever its board.
  const Case cases[] = {
      {{}, std::nullopt},
      {{line("C", "commander", a), line("M", "main", b)}, a},
      {{line("C1", "commander"), line("C2", "commander", a), line("M", "main", b)}, std::nullopt},
      {{line("M", "main", b), line("S", "side", a)}, b},
      {{line("X", "Commander", a), line("M", "main", b)}, a},
  };
  for (const Case& c : cases) EXPECT_EQ(heroScryfallID(DeckCoverage{c.lines}), c.hero);
  // The id must be written in lower case and without braces, whichever way it was given.
  EXPECT_EQ(heroImageURL("https://api.example", QUuid("{1D779F19-3068-4976-B96B-8F93D156900B}")).toString(),
            "https://api.example/cards/1d779f19-3068-4976-b96b-8f93d156900b?format=image&version=art_crop");
}

TEST(DeckSheetRules, TextsAndNumbersAreWrittenWithoutTheLocale) {
  // 99.85 percent rounds up to 100. Below, signed numbers keep two decimals, and zero carries a
  // plus sign.
  EXPECT_EQ(percentText(0.9985), "100%");
  EXPECT_EQ(fixedText(7.0 / 3.0, 2), "2.33");
  EXPECT_EQ(signedText(0.049), "+0.05");
  EXPECT_EQ(signedText(0), "+0.00");
  EXPECT_EQ(signedText(-0.12), "-0.12");
  EXPECT_EQ(spellbookComboURL("https://site.example", "12-34")->toString(QUrl::FullyEncoded),
            "https://site.example/combo/12-34/");
  // Slashes and the question mark are encoded, so an odd id stays a single path segment and cannot
  // alter the rest of the address.
  EXPECT_EQ(spellbookComboURL("https://site.example", "a/../b?x")->toString(QUrl::FullyEncoded),
            "https://site.example/combo/a%2F..%2Fb%3Fx/");
  EXPECT_FALSE(spellbookComboURL("not a site", "1"));
  EXPECT_EQ(materializeOutcome({1, 1, 2}, "D"), "Added 1 copy across 1 line to 'D'. Skipped 2 unresolved.");
  // With no copies added, the text ignores the 3 skipped cards.
  EXPECT_EQ(materializeOutcome({0, 0, 3}, "D"), "Nothing to add — deck is already covered.");
}

// Panels are built on their own from the data they draw.
class PanelTest : public ::testing::Test {
 protected:
  // Widgets are found by object name, so renaming one in a panel means changing it here as well.
  template <typename T = QLabel>
  static T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }
};

TEST_F(PanelTest, TheCurveScalesToItsFullestBucket) {
  ManaCurve curve;
  curve.buckets = {0, 0, 4, 8, 2, 0, 0, 1};
  curve.nonLandTotal = 15;
  curve.landTotal = 36;
  // The panel must print this given average: the buckets above would work out to about 3.13, not
  // 2.33.
  curve.averageCMC = 7.0 / 3.0;
  std::unique_ptr<QWidget> panel(curvePanel(curve, false));
  // The fullest bucket, 8, gets 96, and the others follow in proportion: 4 gives 48, 2 gives 24, 1
  // gives 12. Empty buckets keep a height of 2.
  const int heights[] = {2, 2, 48, 96, 24, 2, 2, 12};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(child<CurveBar>(panel.get(), QStringLiteral("curveBar%1").arg(i).toLatin1())->barHeight(),
              heights[i]);
  EXPECT_EQ(child(panel.get(), "figure AVG MV")->text(), "2.33");
  EXPECT_EQ(child(panel.get(), "figure LANDS")->text(), "36");
}

TEST_F(PanelTest, RoleMarksFollowTheCommanderTargets) {
  struct Case {
    std::int64_t lands;
    std::optional<QString> format;
    QString mark;
    bool target;
  };
  // Both ends of the range 36–38 count as met, 35 asks for more and 39 for fewer. Letter case does
  // not matter and Duel Commander has the target too, but cEDH or a missing format gets a neutral
  // mark and no target.
  const Case cases[] = {
      {35, "Commander", "arrow.up", true}, {36, "commander", "checkmark", true},
      {38, "EDH", "checkmark", true},      {39, "Duel Commander", "arrow.down", true},
      {36, "cEDH", "circle.fill", false},  {36, std::nullopt, "circle.fill", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lands);
    DeckRoleBreakdown b;
    b.buckets.push_back({DeckRole::land, c.lands, {}});
    b.total = c.lands;
    std::unique_ptr<QWidget> panel(rolePanel(b, c.format));
    QWidget* row = child<QWidget>(panel.get(), "roleRow land");
    EXPECT_EQ(child<design::SymbolView>(row, "roleMark")->name(), c.mark);
    bool hasTarget = false;
    for (QLabel* l : row->findChildren<QLabel*>()) hasTarget |= l->text() == "TARGET 36–38";
    EXPECT_EQ(hasTarget, c.target);
  }
}

TEST_F(PanelTest, UpgradeListsShowEightOwnedThenTheWishlistAndCountEverything) {
  EDHRECAPI::CommanderPage page;
  EDHRECAPI::CardList list{"highsynergycards", "High Synergy Cards", {}};
  auto view = [](const QString& name) {
    EDHRECAPI::CardView v;
    v.name = name;
    v.sanitized = name.toLower();
    return v;
  };
  for (int i = 0; i < 20; ++i) list.cardviews.push_back(view(QStringLiteral("Owned %1").arg(i)));
  for (int i = 0; i < 3; ++i) list.cardviews.push_back(view(QStringLiteral("New %1").arg(i)));
  // This card matches deckNames through its sanitized name, so it is in neither count: 24 cards
  // give 20 owned and 3 new.
  list.cardviews.push_back(view("In Deck"));
  // Indexes 20 and 21 are the first two unowned cards. Both print as +0.05, yet only the second
  // gets the accent colour, so the limit is compared with the unrounded value.
  list.cardviews[20].synergy = 0.049;
  list.cardviews[21].synergy = 0.05;
  page.lists = {list};
  UpgradesData data;
  data.expanded = true;
  data.page = page;
  data.deckNames = {"in deck"};
  for (int i = 0; i < 20; ++i) data.ownedNames.insert(QStringLiteral("owned %1").arg(i));
  std::unique_ptr<QWidget> panel(upgradesPanel(data, [] {}));
  EXPECT_EQ(child(panel.get(), "listCount")->text(), "20 OWN · 3 NEW");
  EXPECT_EQ(panel->findChildren<QWidget*>("upgradeRowOwned").size(), 8);
  const auto wishlist = panel->findChildren<QWidget*>("upgradeRowWishlist");
  ASSERT_EQ(wishlist.size(), 3);
  auto* low = child<design::EditorialLabel>(wishlist[0], "synergy");
  EXPECT_EQ(low->text(), "+0.05");
  EXPECT_EQ(low->color(), design::EditorialColor::InkTertiary);
  EXPECT_EQ(child<design::EditorialLabel>(wishlist[1], "synergy")->color(), design::EditorialColor::Accent);
  EXPECT_EQ(child(panel.get(), "foldCount")->text(), "20 OWN · 3 WISHLIST");
}

TEST_F(PanelTest, CombosShowTwelveCardsAndFourChipsAtMost) {
  CommanderSpellbookAPI::FindResult result;
  // One combo and one feature beyond the limits: 13 combos give 12 rows and "+ 1 more", 5 features
  // give 4 chips and "+1". The count in the heading still covers all 13.
  for (int i = 0; i < 13; ++i) {
    CommanderSpellbookAPI::Combo c;
    c.id = QString::number(i);
    for (int f = 0; f < 5; ++f)
      c.produces.push_back({{f, QStringLiteral("Feature %1").arg(f), std::nullopt}});
    result.included.push_back(c);
  }
  CombosData data;
  data.expanded = true;
  data.result = result;
  data.siteBaseURL = "https://site.example";
  CombosActions actions;
  actions.toggle = actions.refresh = [] {};
  std::unique_ptr<QWidget> panel(combosPanel(data, actions));
  const auto rows = panel->findChildren<ComboRow*>();
  ASSERT_EQ(rows.size(), 12);
  EXPECT_EQ(child(panel.get(), "moreCombos")->text(), "+ 1 more");
  EXPECT_EQ(child(panel.get(), "foldCount")->text(), "13 IN · 0 NEAR");
  EXPECT_EQ(rows[0]->findChildren<QLabel*>("featureChip").size(), 4);
  EXPECT_EQ(child(rows[0], "moreFeatures")->text(), "+1");
  // With no near combos the whole group is left out, although the heading still says 0 NEAR.
  EXPECT_FALSE(panel->findChild<QWidget*>("nearGroup"));
}

}  // namespace
}  // namespace qm::decks
