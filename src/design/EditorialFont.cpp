/*
 * Builds a QFont from a pixel size, weight, design and tracking. The two helpers translate the
 * design into a family list and the weight into Qt's scale, and editorialFont combines their
 * results.
 */
#include "design/EditorialFont.h"

#include <QStringList>

namespace qm::design {

namespace {

// The order is the preference: Qt tries the families from left to right.
QStringList families(FontDesign design) {
  switch (design) {
    case FontDesign::Monospaced:
      return {"JetBrains Mono", "DejaVu Sans Mono", "monospace"};
    case FontDesign::Serif:
      return {"Noto Serif", "DejaVu Serif", "serif"};
    case FontDesign::Default:
    case FontDesign::Rounded:
      break;
  }
  return {"Inter", "DejaVu Sans", "sans-serif"};
}

QFont::Weight qtWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::Regular:
      return QFont::Normal;
    case FontWeight::Medium:
      return QFont::Medium;
    case FontWeight::Semibold:
      return QFont::DemiBold;
    case FontWeight::Bold:
      return QFont::Bold;
    case FontWeight::Heavy:
      return QFont::ExtraBold;
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new weight has no case.
  return QFont::Normal;
}

}  // namespace

QFont editorialFont(double size, FontWeight weight, FontDesign design, double tracking) {
  QFont font;
  font.setFamilies(families(design));
  font.setStyleHint(design == FontDesign::Monospaced ? QFont::Monospace
                    : design == FontDesign::Serif    ? QFont::Serif
                                                     : QFont::SansSerif);
  // Sizes are given in device-independent pixels; points are 3/4 of those at Qt's 96 dpi.
  font.setPointSizeF(size * 0.75);
  font.setWeight(qtWeight(weight));
  if (design == FontDesign::Monospaced) font.setFixedPitch(true);
  // Absolute spacing is in pixels, whereas percentage spacing would scale with the character
  // widths.
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

}  // namespace qm::design
