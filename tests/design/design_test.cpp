/*
 * Checks the colours, widgets, amounts and symbols of the design code. Palette tests compare
 * colours directly, and the theme test switches the application palette, renders a window and
 * reads single pixels back. The masthead and header tests check texts and how width is shared out,
 * while the amount and symbol tests run through tables of inputs. Widgets and pixmaps need a
 * QApplication, which must exist before these tests run. The theme is state of the whole
 * application, so the test that changes it runs in a fixture that puts it back.
 */
#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "design/EditorialPalette.h"
#include "design/EditorialSectionHeader.h"
#include "design/SymbolIcon.h"

namespace qm::design {
namespace {

// QColor stores channels as integers, so the same inputs round to the same colour and the tests
// can compare exactly.
QColor rgbF(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

TEST(EditorialPalette, ResolvesTheDarkTripleOnlyUnderADarkAppearance) {
  EXPECT_EQ(design::editorialColor(design::EditorialColor::Paper, design::Appearance::Dark),
            rgbF(0.046, 0.048, 0.054));
  EXPECT_EQ(design::editorialColor(design::EditorialColor::Paper, design::Appearance::Light),
            rgbF(0.985, 0.982, 0.972));
  EXPECT_EQ(design::editorialColor(design::EditorialColor::Accent, design::Appearance::Dark),
            rgbF(0.98, 0.36, 0.13));
  EXPECT_EQ(design::editorialColor(design::EditorialColor::Accent, design::Appearance::Light),
            rgbF(0.83, 0.27, 0.08));
  EXPECT_EQ(design::editorialColor(design::EditorialColor::Ink, design::Appearance::Light).alphaF(), 1.0f);
}

TEST(EditorialPalette, TertiaryInkIsAlwaysTheFainterAgainstThePaper) {
  for (const design::Appearance a : {design::Appearance::Light, design::Appearance::Dark}) {
    // Measures how far a colour's lightness lies from the paper. The absolute value lets one
    // ordering hold for dark ink on light paper as well as light ink on dark paper.
    const auto distance = [a](design::EditorialColor c) {
      return std::abs(design::editorialColor(c, a).lightnessF() -
                      design::editorialColor(design::EditorialColor::Paper, a).lightnessF());
    };
    EXPECT_LT(distance(design::EditorialColor::InkTertiary), distance(design::EditorialColor::InkSecondary));
    EXPECT_LT(distance(design::EditorialColor::InkSecondary), distance(design::EditorialColor::Ink));
  }
}

TEST(EditorialPalette, ApplicationPalettesReadAsTheirAppearance) {
  for (const design::Appearance a : {design::Appearance::Light, design::Appearance::Dark}) {
    const QPalette p = design::editorialPalette(a);
    // The appearance must be recoverable from the palette alone, without being stored beside it.
    EXPECT_EQ(design::appearanceOf(p), a);
    EXPECT_EQ(p.color(QPalette::Window), design::editorialColor(design::EditorialColor::Paper, a));
    EXPECT_EQ(p.color(QPalette::WindowText), design::editorialColor(design::EditorialColor::Ink, a));
  }
}

// Restores the application palette after a test that switches the theme.
class ThemeTest : public ::testing::Test {
 protected:
  void TearDown() override { QApplication::setPalette(saved_); }
  // Set when the fixture is built, before the test body can change the palette. TearDown also runs
  // after a failed assertion, so the theme does not leak into later tests.
  QPalette saved_ = QApplication::palette();
};

TEST_F(ThemeTest, SwitchingTheThemeRepaintsWithThePalettesExactColours) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  // The widgets belong to the window, which is a local object and deletes them when the test ends.
  auto* masthead = new design::EditorialMasthead("Locations", QString("2024.05.01"), &window);
  auto* header = new design::EditorialSectionHeader("01", "Summary", &window);
  column->addWidget(masthead);
  column->addWidget(header);
  window.resize(700, 120);
  window.show();

  // Going dark, light and dark again covers a change in both directions, so a colour kept from an
  // earlier theme shows up.
  for (const design::Appearance a :
       {design::Appearance::Dark, design::Appearance::Light, design::Appearance::Dark}) {
    QApplication::setPalette(design::editorialPalette(a));
    // Delivers the pending palette and layout events, so the grab below shows the new theme.
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();

    // The masthead's dot is its first child: its centre is the accent.
    const QWidget* dot = masthead->findChildren<design::EditorialShape*>().front();
    const QPoint dotCentre = dot->mapTo(&window, dot->rect().center());
    // Compared through rgb(), which has 8 bits per channel. The expected QColor holds finer values
    // that a pixel read back from an image may not match.
    EXPECT_EQ(shot.pixelColor(dotCentre).rgb(),
              design::editorialColor(design::EditorialColor::Accent, a).rgb());

    const QWidget* rule = header->rule();
    // A rule of no width would make the next sample read a pixel that does not belong to it.
    ASSERT_GT(rule->width(), 0);
    const QPoint onRule = rule->mapTo(&window, QPoint(rule->width() / 2, 0));
    EXPECT_EQ(shot.pixelColor(onRule).rgb(), design::editorialColor(design::EditorialColor::Rule, a).rgb());
    // A point near the window's corner stands for the bare background.
    EXPECT_EQ(shot.pixelColor(2, 2).rgb(), design::editorialColor(design::EditorialColor::Paper, a).rgb());

    // A label's color() names a palette role, not a fixed colour, so it is looked up again under
    // the current appearance.
    for (const auto* label : window.findChildren<design::EditorialLabel*>()) {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), design::editorialColor(label->color(), a));
    }
  }
}

TEST(EditorialMasthead, TitleInUpperCaseDateUnchanged) {
  design::EditorialMasthead dated("deck Import", QString("2024.05.01"));
  EXPECT_EQ(dated.titleText(), "DECK IMPORT");
  EXPECT_EQ(dated.dateLabelText(), QString("2024.05.01"));

  design::EditorialMasthead plain("Straße");
  // Upper-casing can lengthen the text: ß becomes SS. Nothing may depend on the title keeping its
  // length.
  EXPECT_EQ(plain.titleText(), "STRASSE");
  // Without a date the text is absent, not empty.
  EXPECT_FALSE(plain.dateLabelText());

  EXPECT_EQ(design::EditorialMasthead::dateText(QDate(2024, 5, 1)), "2024.05.01");
}

TEST(EditorialSectionHeader, ALongTitleStaysWholeAndTheRuleGivesWayFirst) {
  const QString title = "A very long section title that does not fit the row";
  design::EditorialSectionHeader header("02", title);
  EXPECT_EQ(header.numberText(), "02");
  EXPECT_EQ(header.titleText(), title.toUpper());

  header.resize(1200, header.sizeHint().height());
  header.show();
  QApplication::processEvents();
  // With room to spare the rule stops growing at 280 and does not fill the rest of the row.
  EXPECT_EQ(header.rule()->width(), 280);

  // At the smallest width the header asks for, the rule has shrunk to nothing while the title
  // still gets its full width.
  header.resize(header.minimumSizeHint().width(), header.sizeHint().height());
  QApplication::processEvents();
  EXPECT_EQ(header.rule()->width(), 0);
  const auto labels = header.findChildren<design::EditorialLabel*>();
  // Taking the last label as the title relies on the number label coming before it among the
  // header's children.
  const auto* titleLabel = labels.back();
  EXPECT_GE(titleLabel->width(), titleLabel->sizeHint().width());
}

// The form is chosen from the value before rounding. So 999.999 is still below one thousand and
// prints as $1000.00 without a comma, 9999.999 gives $10,000.00, and 999999 gives $1000K, not
// $1.00M. Negative amounts take the smallest form, with the sign after the dollar.
TEST(CompactUSD, SwitchesFormAtOneThousandTenThousandAndOneMillion) {
  const std::vector<std::pair<double, const char*>> cases = {
      {0, "$0.00"},        {0.5, "$0.50"},        {-12.5, "$-12.50"},       {999.999, "$1000.00"},
      {1000, "$1,000.00"}, {1234.5, "$1,234.50"}, {9999.999, "$10,000.00"}, {12345, "$12K"},
      {13500, "$14K"},     {999999, "$1000K"},    {1000000, "$1.00M"},      {1234567, "$1.23M"},
      {1e9, "$1000.00M"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(design::compactUSD(value), text) << value;
}

TEST(SymbolIcons, EveryTabAndHelpSymbolIsDrawnInTheAskedColour) {
  for (const char* name : {"viewfinder", "books.vertical", "shippingbox", "rectangle.stack", "chart.bar.fill",
                           "gearshape", "sparkles", "line.3.horizontal.decrease.circle", "keyboard",
                           "stethoscope", "lightbulb", "xmark", "plus", "minus", "checkmark"}) {
    ASSERT_TRUE(design::hasSymbol(name)) << name;
    const QImage image = design::symbolPixmap(name, QColor(200, 10, 10), 24).toImage();
    bool drawn = false;
    // One clearly red, mostly opaque pixel is enough, and both loops stop there. The limits leave
    // room around the asked 200, 10, 10 because smoothed edges blend the colour.
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x)
        drawn = image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y).red() > 150 &&
                image.pixelColor(x, y).green() < 60 && image.pixelColor(x, y).blue() < 60;
    EXPECT_TRUE(drawn) << name;
  }
  EXPECT_FALSE(design::hasSymbol("no.such.symbol"));
  // A name with path parts must not resolve, even though it ends in a symbol that exists.
  EXPECT_FALSE(design::hasSymbol("../symbols/xmark"));
  // An unknown name gives a null icon, which a caller can test for.
  EXPECT_TRUE(design::symbolIcon("no.such.symbol").isNull());
}

}  // namespace
}  // namespace qm::design
