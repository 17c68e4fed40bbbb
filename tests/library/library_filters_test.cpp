// The library's filter rules as tables: query choice, client filters, filter key, titles.

#include "library/LibraryFilters.h"

#include <gtest/gtest.h>

namespace qm::library {
namespace {

// Sets the four fields that the cases below vary and leaves the rest of CardRow at its defaults.
// std::nullopt stands for a value that is absent, which the cases keep apart from an empty string.
CardRow row(const char* rarity, std::optional<QString> typeLine, std::optional<QString> colors,
            std::int64_t box = 1) {
  CardRow r;
  r.rarity = QString::fromUtf8(rarity);
  r.typeLine = std::move(typeLine);
  r.colorIdentity = std::move(colors);
  r.boxId = box;
  return r;
}

TEST(LibraryFilters, ClientFilters) {
  auto with = [](auto change) {
    LibraryFilters f;
    change(f);
    return f;
  };
  const auto rare = with([](LibraryFilters& f) { f.rarityFilter = "rare"; });
  const auto other = with([](LibraryFilters& f) { f.typeFilter = "Other"; });
  const auto box2 = with([](LibraryFilters& f) { f.locationFilter = 2; });
  // Both lambdas run before this one returns, so capturing mode and sel by reference is sound.
  const auto colors = [&](ColorMode mode, QSet<QString> sel) {
    return with([&](LibraryFilters& f) {
      f.colorMode = mode;
      f.colorSelection = sel;
    });
  };
  // In match mode the size of the selection changes the rule. One colour asks only that the card
  // contains it, so U accepts "U,R"; two colours ask for exactly that set, so U and R accept "U,R"
  // but refuse "U" and "U,R,G". Colorless ignores the selection, and exact ignores the order in
  // the row: W and B accept "B,W".
  const struct {
    LibraryFilters filters;
    CardRow row;
    bool passes;
  } cases[] = {
      {rare, row("Rare", "Instant", "R"), true},
      {rare, row("rare", "Instant", "R"), true},
      {rare, row("mythic", "Instant", "R"), false},
      {other, row("rare", "Tribal Kindred", "R"), true},
      {other, row("rare", std::nullopt, "R"), false},
      {other, row("rare", "Legendary Creature", "R"), false},
      {box2, row("rare", "Instant", "R", 2), true},
      {box2, row("rare", "Instant", "R", 3), false},
      {colors(ColorMode::match, {"U"}), row("c", "Instant", "U"), true},
      {colors(ColorMode::match, {"U"}), row("c", "Instant", "U,R"), true},
      {colors(ColorMode::match, {"U", "R"}), row("c", "Instant", "U,R"), true},
      {colors(ColorMode::match, {"U", "R"}), row("c", "Instant", "U"), false},
      {colors(ColorMode::match, {"U", "R"}), row("c", "Instant", "U,R,G"), false},
      {colors(ColorMode::colorless, {"G"}), row("c", "Artifact", ""), true},
      {colors(ColorMode::colorless, {"G"}), row("c", "Artifact", std::nullopt), true},
      {colors(ColorMode::colorless, {}), row("c", "Instant", "G"), false},
      {colors(ColorMode::mono, {}), row("c", "Instant", "G"), true},
      {colors(ColorMode::mono, {"R"}), row("c", "Instant", "G"), false},
      {colors(ColorMode::multi, {"W"}), row("c", "Instant", "W,B"), true},
      {colors(ColorMode::exact, {"W", "B"}), row("c", "Instant", "B,W"), true},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the message identifies the failing case by
  // its filter key and row.
  for (const auto& c : cases)
    EXPECT_EQ(c.filters.passes(c.row), c.passes)
        << c.filters.filterKey().toStdString() << " row " << c.row.rarity.toStdString() << " "
        << c.row.typeLine.value_or("(none)").toStdString() << " "
        << c.row.colorIdentity.value_or("-").toStdString();
}

// The same f is changed step by step, so each expectation also depends on the settings made before
// it.
TEST(LibraryFilters, KeyQueryAndFlags) {
  LibraryFilters f;
  EXPECT_EQ(f.filterKey(), "_|_|_|_|match|0");
  EXPECT_FALSE(f.hasAnyFilter());
  EXPECT_EQ(f.query(), (LibraryFilters::Query{LibraryFilters::Query::Kind::recent, 500, {}}));

  // A single space already counts as a filter and selects the search query, yet the key stays as
  // it was: the key alone can't tell these two states apart.
  f.searchText = " ";
  EXPECT_TRUE(f.hasAnyFilter());
  EXPECT_EQ(f.filterKey(), "_|_|_|_|match|0");
  EXPECT_EQ(f.query(), (LibraryFilters::Query{LibraryFilters::Query::Kind::search, 0, " "}));

  // The search text is still set here, so this shows that the review flag takes precedence over
  // it.
  f.showOnlyNeedsReview = true;
  EXPECT_EQ(f.query(), (LibraryFilters::Query{LibraryFilters::Query::Kind::reviewQueue, 200, {}}));

  // QSet has no fixed iteration order, so the key has to put the colours in an order of its own;
  // both sets must give GW.
  LibraryFilters g;
  g.colorSelection = {"W", "G"};
  LibraryFilters h;
  h.colorSelection = {"G", "W"};
  EXPECT_EQ(g.filterKey(), h.filterKey());
  g.locationFilter = 7;
  g.colorMode = ColorMode::mono;
  EXPECT_EQ(g.filterKey(), "7|_|_|GW|mono|0");
  EXPECT_EQ(g.query().limit, 100000);
  EXPECT_TRUE(g.showBackfillHint());
}

TEST(LibraryFilters, ColorMenuTitlesAndNumbers) {
  // Titles don't list colours alphabetically: U and W become WU, R and G become RG. A letter that
  // is no known colour, such as X, is kept and follows B.
  EXPECT_EQ(colorMenuTitle({"U", "W"}, ColorMode::match), "WU");
  EXPECT_EQ(colorMenuTitle({}, ColorMode::exact), "Exactly");
  EXPECT_EQ(colorMenuTitle({"R", "G"}, ColorMode::mono), QString::fromUtf8("Mono \u00B7 RG"));
  EXPECT_EQ(colorMenuTitle({}, ColorMode::match), "Colors");
  EXPECT_EQ(colorMenuTitle({"X", "B"}, ColorMode::match), "BX");
  EXPECT_EQ(formatCount(1234567), "1,234,567");
  EXPECT_EQ(formatCount(0), "0");
  EXPECT_EQ(capitalized("mythic"), "Mythic");
  EXPECT_EQ(colorName("U"), "Blue");
  EXPECT_EQ(colorName("X"), "X");
}

}  // namespace
}  // namespace qm::library
