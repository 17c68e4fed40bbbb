/*
 * Checks how a label fits a name into a given width: at full size if it can, then on a second line
 * where one is allowed, then smaller down to a floor, and last cut at the floor's size. The tests
 * measure the name in the label's own font and pass fitFor fractions of that width, not fixed
 * pixel counts.
 */
#include "design/EditorialFont.h"
#include "design/FitTextLabel.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace qm::design {
namespace {

TEST(FitTextLabel, ShrinksToItsFloorBeforeItCuts) {
  const QFont font = editorialFont(30, FontWeight::Heavy, FontDesign::Serif);
  const QString name = QStringLiteral("Tibalt's Trickery");
  FitTextLabel label(name, font, EditorialColor::Ink, 1, 0.6);
  const double natural = QFontMetricsF(font).horizontalAdvance(name);
  const double full = font.pointSizeF();

  // int() drops the fraction, so the extra pixels keep rounding from making the name too wide.
  const auto roomy = label.fitFor(int(natural) + 10);
  EXPECT_EQ(roomy.pointSize, full);
  EXPECT_EQ(roomy.lines, QStringList{name});
  EXPECT_FALSE(roomy.elided);

  // Four fifths of the width: smaller, still whole, never below the floor.
  const auto tight = label.fitFor(int(natural * 0.8));
  EXPECT_LT(tight.pointSize, full);
  EXPECT_GE(tight.pointSize, full * 0.6);
  EXPECT_EQ(tight.lines, QStringList{name});
  EXPECT_FALSE(tight.elided);

  // A third of the width is past the floor: the floor's size, cut with an ellipsis.
  const auto narrow = label.fitFor(int(natural / 3));
  EXPECT_DOUBLE_EQ(narrow.pointSize, full * 0.6);
  ASSERT_EQ(narrow.lines.size(), 1);
  EXPECT_TRUE(narrow.elided);
  EXPECT_TRUE(narrow.lines.front().endsWith(QChar(0x2026)));
}

TEST(FitTextLabel, UsesItsSecondLineBeforeShrinking) {
  const QFont font = editorialFont(30, FontWeight::Heavy, FontDesign::Serif);
  const QString name = QStringLiteral("Sword of Fire and Ice");
  FitTextLabel label(name, font, EditorialColor::Ink, 2, 0.5);
  const double natural = QFontMetricsF(font).horizontalAdvance(name);
  const double full = font.pointSizeF();

  const auto twoLines = label.fitFor(int(natural * 0.7));
  EXPECT_EQ(twoLines.pointSize, full);
  EXPECT_EQ(twoLines.lines.size(), 2);
  // The break takes the place of one space, so joining with a space must give back every word.
  EXPECT_EQ(twoLines.lines.join(' '), name);

  // Two lines of a sixth hold about a third of the name, but at the floor of 0.5 it still needs
  // half, so it must be cut.
  const auto cut = label.fitFor(int(natural / 6));
  EXPECT_DOUBLE_EQ(cut.pointSize, full * 0.5);
  EXPECT_EQ(cut.lines.size(), 2);
  EXPECT_TRUE(cut.elided);
}

}  // namespace
}  // namespace qm::design
