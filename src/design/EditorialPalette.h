#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace qm::design {

// The two appearances the Editorial colours resolve against. Every platform mode that reads
// as dark maps to Dark; everything else is Light.
enum class Appearance { Light, Dark };

// sRGB components, 0 to 1, at full opacity.
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

// The seven colours every screen paints with.
enum class EditorialColor {
  Paper,         // background behind a whole screen or sheet
  Surface,       // filled areas on the paper: hovered rows, panels, bar tracks
  Rule,          // hairline rules and dividers
  Ink,           // primary text
  InkSecondary,  // labels and secondary text
  InkTertiary,   // faint text, separators
  Accent,        // section numbers, marker dots and bars, highlights
};

// The resolver behind every palette colour: the dark triple under a dark appearance,
// the light one otherwise, always opaque.
QColor editorialDynamicColor(Appearance appearance, Rgb dark, Rgb light);

QColor editorialColor(EditorialColor color, Appearance appearance);

// The appearance a palette stands for: dark when its window colour is dark. Widgets resolve
// their Editorial colours against their own palette, so a theme change that swaps the
// application palette recolours everything at once.
Appearance appearanceOf(const QPalette& palette);
Appearance appearanceOf(const QWidget* widget);

QColor editorialColor(EditorialColor color, const QWidget* widget);

// Application-wide light and dark palettes built from the Editorial colours, for the theme
// preference's "light" and "dark".
QPalette editorialPalette(Appearance appearance);

}  // namespace qm::design
