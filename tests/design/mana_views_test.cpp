/*
 * Checks the way from mana text to widgets: splitting a string into symbols and words, choosing a
 * plain disc for a symbol without a picture, placing children in rows, and drawing the finished
 * views. The parsing, colour and row tests call plain functions, while the view tests build real
 * widgets and look at their pixels or children. Only one test uses a ManaSymbolCache, fed by local
 * functions in place of a download; the other views get a null cache.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include "catalogue/ManaSymbolCache.h"
#include "design/FlowLayout.h"
#include "design/ManaSymbolView.h"
#include "design/ManaText.h"

namespace qm::design {
namespace {

using Kind = design::ManaToken::Kind;

design::ManaToken text(const char* t) { return {Kind::text, QString::fromUtf8(t)}; }
design::ManaToken symbol(const char* t) { return {Kind::symbol, QString::fromUtf8(t)}; }

TEST(ParseManaCost, TakesTheInsidesOfBracePairs) {
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"{2}{W}{U}", {"2", "W", "U"}},
      {"{2/W}{G}", {"2/W", "G"}},
      {"", {}},
      {"x{R}y{G}z", {"R", "G"}},
      {"W", {}},
      {"{W", {}},   // unclosed at the end: dropped
      {"}", {""}},  // a stray closing brace gives one empty symbol
      {"{}", {""}},
      {"{A{B}", {"B"}},  // a second "{" starts over
  };
  for (const auto& [cost, symbols] : cases)
    EXPECT_EQ(design::parseManaCost(cost), symbols) << cost.toStdString();
}

// Unlike parseManaCost, tokenize loses nothing of an unclosed brace: "{2" stays as text, and a
// further unclosed "{" starts a new text token. A closed pair runs from the first "{" to the next
// "}", so "{{W}" gives the symbol "{W", where parseManaCost would start over and give "W". Only a
// space splits words, each space being a token of its own; a tab stays inside its word.
TEST(Tokenize, SplitsWordsSpacesAndSymbols) {
  const std::vector<std::pair<QString, std::vector<design::ManaToken>>> cases = {
      {"Add {G} or {T}.",
       {text("Add"), text(" "), symbol("G"), text(" "), text("or"), text(" "), symbol("T"), text(".")}},
      {"", {}},
      {"a  b", {text("a"), text(" "), text(" "), text("b")}},
      {"tab\there", {text("tab\there")}},
      {"{w}{}", {symbol("w"), symbol("")}},
      {"{{W}", {symbol("{W")}},
      {"pay {2 now", {text("pay"), text(" "), text("{2"), text(" "), text("now")}},
      {"a{b{c", {text("a"), text("{b"), text("{c")}},
  };
  for (const auto& [line, tokens] : cases) EXPECT_EQ(design::tokenize(line), tokens) << line.toStdString();
}

// Case is folded before the lookup, but braces are not removed: "u" gets the blue disc, while
// "{W}" is an unknown symbol with the neutral colour and itself as label.
TEST(FallbackDisc, ColourAndLabelFollowTheUpperCasedSymbol) {
  struct Case {
    const char* symbol;
    QColor colour;
    const char* label;
  };
  const QColor neutral = QColor::fromRgbF(0.91f, 0.88f, 0.83f);
  const std::vector<Case> cases = {
      {"W", QColor::fromRgbF(0.99f, 0.96f, 0.85f), "W"},
      {"u", QColor::fromRgbF(0.61f, 0.79f, 0.95f), "U"},
      {"B", QColor::fromRgbF(0.55f, 0.50f, 0.51f), "B"},
      {"2", neutral, "2"},
      {"T", neutral, "\u21BB"},
      {"q", neutral, "\u21BA"},
      {"{W}", neutral, "{W}"},
      {"", neutral, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(design::fallbackColor(c.symbol), c.colour) << c.symbol;
    EXPECT_EQ(design::fallbackLabel(c.symbol), QString::fromUtf8(c.label)) << c.symbol;
  }
}

std::vector<size_t> rowLengths(const std::vector<design::FlowLayout::Row>& rows) {
  std::vector<size_t> lengths;
  for (const auto& row : rows) lengths.push_back(row.entries.size());
  return lengths;
}

TEST(FlowRows, WrapOnlyWhenTheNextChildWouldPassTheWidth) {
  const std::vector<QSizeF> sizes = {{10, 4}, {20, 8}, {10, 6}};
  const double inf = std::numeric_limits<double>::infinity();

  // Without a limit all three share a row: 10 + 2 + 20 + 2 + 10 = 44 wide, and as high as the
  // tallest child, 8.
  const auto one = design::FlowLayout::computeRows(inf, 2, sizes);
  EXPECT_EQ(rowLengths(one), (std::vector<size_t>{3}));
  EXPECT_EQ(design::FlowLayout::rowsSize(one, 2), QSizeF(44, 8));

  // The first two need 10 + 2 + 20 = 32, which just fits; the third would make it 44. At 31.9
  // neither neighbouring pair fits.
  EXPECT_EQ(rowLengths(design::FlowLayout::computeRows(32, 2, sizes)),
            (std::vector<size_t>{2, 1}));  // exact fit
  EXPECT_EQ(rowLengths(design::FlowLayout::computeRows(31.9, 2, sizes)), (std::vector<size_t>{1, 1, 1}));

  // A child wider than the limit still gets a row, so no row is empty and no child is lost even at
  // width 0.
  const auto each = design::FlowLayout::computeRows(0, 2, sizes);
  EXPECT_EQ(rowLengths(each), (std::vector<size_t>{1, 1, 1}));
  EXPECT_EQ(design::FlowLayout::rowsSize(each, 2), QSizeF(20, 4 + 8 + 6 + 2 * 2));

  EXPECT_TRUE(design::FlowLayout::computeRows(100, 2, {}).empty());
  EXPECT_EQ(design::FlowLayout::rowsSize({}, 2), QSizeF(0, 0));
}

TEST(FlowLayoutPlacement, CentresChildrenInTheirRowAndStacksRows) {
  QWidget host;
  auto* flow = new design::FlowLayout(2, &host);
  std::vector<QWidget*> children;
  for (const QSize size : {QSize(10, 4), QSize(20, 8), QSize(10, 6)}) {
    auto* child = new QWidget(&host);
    child->setFixedSize(size);
    flow->addWidget(child);
    children.push_back(child);
  }
  // The first row is 8 high, so the child of height 4 starts at (8 - 4) / 2 = 2. The second row
  // starts at 8 + 2 = 10 and ends at 16, the height expected for width 32.
  flow->setGeometry(QRect(0, 0, 32, 100));
  EXPECT_EQ(children[0]->geometry(), QRect(0, 2, 10, 4));
  EXPECT_EQ(children[1]->geometry(), QRect(12, 0, 20, 8));
  EXPECT_EQ(children[2]->geometry(), QRect(0, 10, 10, 6));
  EXPECT_EQ(flow->heightForWidth(32), 16);
  EXPECT_EQ(flow->sizeHint(), QSize(44, 8));
}

// Takes the middle from the grabbed image's own size, which may differ from the widget's on a
// screen with a device pixel ratio above 1.
QColor centre(QWidget& w) {
  const QImage image = w.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ManaSymbolView, DrawsTheDiscUntilHydrationBringsThePicture) {
  QTemporaryDir dir;
  const QByteArray red = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                         R"(<rect width="10" height="10" fill="#ff0000"/></svg>)";
  // The folder is declared before the cache and the cache before the view, so each outlives what
  // uses it.
  ManaSymbolCache cache(
      [] {
        return std::vector<ManaSymbolCache::SymbolEntry>{{"{W}", QUrl("https://x/W.svg")}};
      },
      [red](const QUrl&) {
        http::Response reply;
        reply.status = 200;
        reply.body = red;
        return reply;
      },
      dir.filePath("ManaSymbols"));

  design::ManaSymbol view("{w}", 20, &cache);
  EXPECT_EQ(view.size(), QSize(20, 20));
  // Above the label, inside the disc: while nothing is cached the braces keep the disc neutral,
  // yet the picture is found under the key W once it arrives.
  EXPECT_EQ(view.grab().toImage().pixelColor(10, 2).rgb(), design::fallbackColor("{W}").rgb());
  EXPECT_NE(design::fallbackColor("{W}"), design::fallbackColor("W"));
  EXPECT_FALSE(view.hasPicture());

  // The spy must listen before show() starts the loading, or the signal could pass unseen. wait()
  // runs the event loop meanwhile and returns false after ten seconds.
  QSignalSpy finished(&cache, &ManaSymbolCache::hydrationFinished);
  view.show();  // the start rule
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(view.hasPicture());
  EXPECT_EQ(centre(view), QColor(Qt::red));
}

TEST(ManaSymbolView, DiscLabelIsWhiteOnlyForBlack) {
  design::ManaSymbol black("B", 40, nullptr);
  design::ManaSymbol white("W", 40, nullptr);
  // Searches the middle 20 by 20 pixels of the disc for a single pixel of the wanted lightness.
  // The discs themselves cannot match: B's has a lightness of about 134, between the limits 60 and
  // 240, and W's about 235, far above 90. A match therefore comes from the label.
  const auto hasInk = [](QWidget& w, auto isInk) {
    const QImage image = w.grab().toImage();
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 30; ++x)
        if (isInk(image.pixelColor(x, y))) return true;
    return false;
  };
  EXPECT_TRUE(hasInk(black, [](QColor c) { return c.lightness() > 240; }));
  EXPECT_TRUE(hasInk(white, [](QColor c) { return c.lightness() < 90; }));
  EXPECT_FALSE(hasInk(black, [](QColor c) { return c.lightness() < 60; }));
}

TEST(ManaCostView, OneSymbolPerParsedSymbolAndNothingForAnEmptyCost) {
  design::ManaCostView cost("{2}{W}{U}", 16, nullptr);
  EXPECT_EQ(cost.findChildren<design::ManaSymbol*>().size(), 3);
  design::ManaCostView empty("", 16, nullptr);
  EXPECT_TRUE(empty.findChildren<design::ManaSymbol*>().isEmpty());
}

TEST(ManaInlineText, KeepsEveryLineAndPutsSymbolsBetweenWords) {
  design::ManaInlineText inline_("Add {G}.\n\n{T}: Draw", 14, nullptr);
  // Each line of text is one direct child. Without the flag the words and symbols inside the lines
  // would be counted too.
  const auto lines = inline_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1]->findChildren<QWidget*>().size(), 0);  // the empty line still has its place
  EXPECT_EQ(lines[0]->findChildren<design::ManaSymbol*>().size(), 1);
  EXPECT_EQ(lines[0]->findChildren<design::ManaSymbol*>().front()->symbol(), "G");
  QStringList words;
  for (auto* label : lines[2]->findChildren<QLabel*>()) words << label->text();
  // The symbol T is no QLabel, so just the texts after it are listed, the space among them.
  EXPECT_EQ(words, (QStringList{":", " ", "Draw"}));
}

}  // namespace
}  // namespace qm::design
