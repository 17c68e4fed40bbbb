#pragma once

#include "cardgen/CardFace.h"

#include <QImage>
#include <QStringList>

#include <random>

namespace qm::cardgen {

enum class BorderStyle { Black, White, Borderless };
// "0123 R" as modern cards print it, "123/280 R" as earlier ones did, or "0123/0281 R".
enum class NumberStyle { Padded, WithTotal, PaddedWithTotal };

struct CardStyle {
  BorderStyle border = BorderStyle::Black;
  NumberStyle number = NumberStyle::Padded;
  bool boldBottomText = false;
  bool artistLine = true;   // artist and copyright beside the set line
  bool whiteTitle = false;  // light name on a dark title bar
  // The type faces: the name's family, weight and width (percent), the corner's family.
  QString titleFamily = QStringLiteral("Noto Serif");
  bool titleBold = true;
  int titleStretch = 100;
  QString cornerFamily = QStringLiteral("Noto Sans");
  bool cornerLines = true;  // old frames print no set code or number
  bool foil = false;        // a rainbow sheen, and "★" between set code and language
};

// Card proportions: 63 × 88 mm.
constexpr double kCardAspect = 63.0 / 88.0;

// The two lines printed in the bottom-left corner, top first ("0123 R", "KHM • EN").
QStringList bottomLines(const CardFace& face, const CardStyle& style);

// Renders the card upright, `height` pixels high, with a real card's layout: border, coloured
// frame, title bar with the name in bold serif and the mana symbols right of it, art box,
// type line, text box and the two bottom-left lines in small light type on the border.
// Transparent outside the rounded corners. The art is drawn from `rng`.
QImage renderCard(const CardFace& face, int height, const CardStyle& style, std::mt19937& rng);

}  // namespace qm::cardgen
