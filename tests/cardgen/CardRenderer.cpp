/*
 * Paints a CardFace as a card image with QPainter, from the back to the front: border and frame,
 * or full art, then title bar, art box, type line, rules text, power and toughness, the small
 * bottom lines and the foil sheen. Positions are fractions of the card's width and height, so the
 * layout scales with the requested height. The random pictures and frame specks use up the
 * caller's generator, so the number and order of draws decide how this card and later ones look.
 * Text and colours come from the face and the style alone.
 */
#include "cardgen/CardRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace qm::cardgen {

namespace {

QColor frameColour(const CardFace& face) {
  // Tested first, so the comparisons below see at most one letter. A land reaches its own colour
  // only when it has no colours, as "Forest" does.
  if (face.colors.size() > 1) return QColor(214, 186, 112);
  if (face.colors == QLatin1String("W")) return QColor(236, 230, 205);
  if (face.colors == QLatin1String("U")) return QColor(22, 104, 170);
  if (face.colors == QLatin1String("B")) return QColor(58, 54, 54);
  if (face.colors == QLatin1String("R")) return QColor(206, 52, 40);
  if (face.colors == QLatin1String("G")) return QColor(18, 112, 66);
  if (face.typeLine.contains(QLatin1String("Land"))) return QColor(158, 128, 98);
  return QColor(168, 174, 180);
}

QColor symbolColour(const QString& s) {
  if (s == QLatin1String("W")) return QColor(248, 231, 185);
  if (s == QLatin1String("U")) return QColor(170, 200, 232);
  if (s == QLatin1String("B")) return QColor(166, 159, 157);
  if (s == QLatin1String("R")) return QColor(235, 150, 120);
  if (s == QLatin1String("G")) return QColor(160, 204, 170);
  // Generic numbers and any other symbol, such as "W/U", get this grey.
  return QColor(202, 197, 192);
}

QColor mix(const QColor& a, const QColor& b, double t) {
  // t is the share of b: 0 gives a, 1 gives b, and 0.55 towards black keeps 45% of each channel.
  // The result is opaque.
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t),
                          float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}

QFont font(const QString& family, double pixelSize, bool bold) {
  QFont f(family);
  // Sizes are in pixels, so text follows the image height and not the screen's resolution. Qt
  // refuses a pixel size of zero, which a tiny card could round to.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// A mana symbol: a coloured disc with a small pictogram or the generic number.
void drawManaSymbol(QPainter& p, const QString& symbol, const QPointF& centre, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 20));
  // A dark disc, shifted a little down and to the left, stays visible as a shadow behind the
  // coloured one.
  p.drawEllipse(centre + QPointF(-radius * 0.08, radius * 0.12), radius, radius);
  p.setBrush(symbolColour(symbol));
  p.drawEllipse(centre, radius, radius);
  const QColor ink(25, 22, 22);
  p.setBrush(ink);
  const double r = radius * 0.55;
  if (symbol == QLatin1String("W")) {
    p.drawEllipse(centre, r * 0.5, r * 0.5);
    p.setPen(QPen(ink, r * 0.18));
    // Eight rays, 45 degrees apart, from 0.7 r to r. The central dot ends at 0.5 r, which leaves a
    // gap between them.
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * r * 0.7,
                 centre + QPointF(std::cos(a), std::sin(a)) * r);
    }
  } else if (symbol == QLatin1String("U")) {
    QPainterPath drop;
    drop.moveTo(centre + QPointF(0, -r));
    drop.cubicTo(centre + QPointF(r * 0.9, r * 0.1), centre + QPointF(r * 0.6, r), centre + QPointF(0, r));
    drop.cubicTo(centre + QPointF(-r * 0.6, r), centre + QPointF(-r * 0.9, r * 0.1), centre + QPointF(0, -r));
    p.drawPath(drop);
  } else if (symbol == QLatin1String("B")) {
    p.drawEllipse(QRectF(centre.x() - r * 0.7, centre.y() - r * 0.8, r * 1.4, r * 1.2));
    p.drawRect(QRectF(centre.x() - r * 0.4, centre.y() + r * 0.2, r * 0.8, r * 0.6));
    // The eyes are painted over the skull in the disc's own colour, so they look like holes.
    p.setBrush(symbolColour(symbol));
    p.drawEllipse(centre + QPointF(-r * 0.3, -r * 0.2), r * 0.2, r * 0.22);
    p.drawEllipse(centre + QPointF(r * 0.3, -r * 0.2), r * 0.2, r * 0.22);
  } else if (symbol == QLatin1String("R")) {
    QPainterPath flame;
    flame.moveTo(centre + QPointF(0, -r));
    flame.cubicTo(centre + QPointF(r * 0.2, -r * 0.3), centre + QPointF(r, 0), centre + QPointF(r * 0.5, r));
    flame.lineTo(centre + QPointF(-r * 0.5, r));
    flame.cubicTo(centre + QPointF(-r, 0), centre + QPointF(-r * 0.1, -r * 0.2), centre + QPointF(0, -r));
    p.drawPath(flame);
  } else if (symbol == QLatin1String("G")) {
    QPolygonF tree;
    // y grows downwards, so -r is the tip of the tree.
    tree << centre + QPointF(0, -r) << centre + QPointF(r * 0.8, r * 0.5)
         << centre + QPointF(-r * 0.8, r * 0.5);
    p.drawPolygon(tree);
    p.drawRect(QRectF(centre.x() - r * 0.12, centre.y() + r * 0.4, r * 0.24, r * 0.6));
  } else {
    // Text is drawn with the pen, which was switched off above. Two characters at most are shown:
    // "10" stays whole, "W/U" becomes "W/".
    p.setPen(ink);
    p.setFont(font(QStringLiteral("Noto Sans"), radius * 1.5, true));
    p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
               symbol.left(2));
  }
  p.setPen(Qt::NoPen);
}

// Abstract "art": a sky gradient, a horizon and a few shapes, different for every card.
void drawArt(QPainter& p, const QRectF& r, std::mt19937& rng) {
  std::uniform_int_distribution<int> c(0, 255);
  std::uniform_real_distribution<double> u(0, 1);
  // Every draw is a statement of its own: the order of a call's arguments differs between
  // compilers, and the same seed must give the same picture everywhere. The draws go last
  // argument first, the order the first pictures were made in.
  auto colour = [&](int alpha) {
    // Declarators are evaluated from left to right, so blue is drawn first and red last. Changing
    // their order changes the pictures.
    const int b = c(rng), g = c(rng), red = c(rng);
    return QColor(red, g, b, alpha);
  };
  QLinearGradient sky(r.topLeft(), r.bottomLeft());
  sky.setColorAt(0, colour(255));
  sky.setColorAt(1, colour(255));
  p.fillRect(r, sky);
  p.setPen(Qt::NoPen);
  // Between 4 and 11 shapes, since u stays below 1: a draw of 0.5 gives 4 + 4 = 8.
  const int shapes = 4 + static_cast<int>(u(rng) * 8);
  // Shapes can reach beyond r, so the caller has to set the clip. The number of draws differs from
  // shape to shape, and an added or dropped draw shifts everything drawn after it.
  for (int i = 0; i < shapes; ++i) {
    // Alpha runs from 120 to 247, so overlapping shapes show through one another.
    const int alpha = 120 + c(rng) / 2;
    p.setBrush(colour(alpha));
    const double y = u(rng), x = u(rng);
    const QPointF centre(r.left() + x * r.width(), r.top() + y * r.height());
    const double size = (0.1 + 0.4 * u(rng)) * r.width();
    if (u(rng) < 0.5) {
      p.drawEllipse(centre, size * 0.5, size * (0.2 + 0.5 * u(rng)));
    } else {
      QPolygonF poly;
      const int n = 3 + static_cast<int>(u(rng) * 4);
      for (int k = 0; k < n; ++k) {
        // Three to six corners, each turned by less than one radian. Even with six, the step of
        // 1.047 radians is larger than that, so the corners keep their order around the centre.
        const double a = 2 * M_PI * k / n + u(rng);
        poly << centre + QPointF(std::cos(a), std::sin(a)) * size * (0.3 + 0.4 * u(rng));
      }
      p.drawPolygon(poly);
    }
  }
}

QString printedNumber(const CardFace& face, NumberStyle style) {
  QString prefix;
  QString digits;
  QString suffix;
  // Splits the number around its digits: "★45a" gives "★", "45" and "a".
  for (const QChar ch : face.collectorNumber) {
    if (ch.isDigit()) {
      digits += ch;
    } else if (digits.isEmpty()) {
      prefix += ch;
    } else {
      suffix += ch;
    }
  }
  // An invented set size that is never smaller than the card's number. The set code gives a base
  // from 249 to 348, which all numbers up to 242 in a set share; number 400 gives at least 407.
  const int total = std::max(digits.toInt() + 7, 249 + static_cast<int>(qHash(face.setCode) % 100));
  if (style == NumberStyle::WithTotal)
    return prefix + digits + suffix + QLatin1Char('/') + QString::number(total);
  // Only the digits are padded, so "★45a" with a total of 312 prints as "★0045a/0312". Numbers of
  // more than four digits are left as they are.
  if (style == NumberStyle::PaddedWithTotal)
    return prefix + digits.rightJustified(4, QLatin1Char('0')) + suffix + QLatin1Char('/') +
           QString::number(total).rightJustified(4, QLatin1Char('0'));
  return prefix + digits.rightJustified(4, QLatin1Char('0')) + suffix;
}

QString plainRulesText(QString text) {
  // Only the braces go: "{T}: Add {G}." becomes "T: Add G."
  text.replace(QLatin1Char('{'), QString()).replace(QLatin1Char('}'), QString());
  return text;
}

}  // namespace

QStringList bottomLines(const CardFace& face, const CardStyle& style) {
  // An empty list means that nothing is printed. Otherwise there are exactly two lines, and
  // renderCard relies on that when it indexes them.
  if (!style.cornerLines) return {};
  // Llanowar Elves in the padded style without a total gives "0168 C" and "DOM • EN"; a foil has a
  // star in place of the dot.
  return {printedNumber(face, style.number) + QLatin1Char(' ') + rarityLetter(face),
          face.setCode.toUpper() + (style.foil ? QStringLiteral(" ★ EN") : QStringLiteral(" • EN"))};
}

QImage renderCard(const CardFace& face, int height, const CardStyle& style, std::mt19937& rng) {
  const double H = height;
  // Rounded here so that the layout width equals the image's pixel width.
  const double W = std::round(H * kCardAspect);
  QImage img(static_cast<int>(W), height, QImage::Format_ARGB32_Premultiplied);
  // The corners outside the rounded outline keep this transparency.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const QColor frame = frameColour(face);
  const QColor borderColour = style.border == BorderStyle::White ? QColor(246, 246, 242) : QColor(18, 17, 17);
  const QColor bottomInk = style.border == BorderStyle::White ? QColor(30, 30, 30) : QColor(236, 236, 232);
  const double cornerRadius = 0.045 * W;

  QPainterPath outline;
  outline.addRoundedRect(QRectF(0, 0, W, H), cornerRadius, cornerRadius);
  // This clip holds for the whole card. Later clips intersect with it, so they can only narrow it.
  p.setClipPath(outline);
  if (style.border == BorderStyle::Borderless) {
    drawArt(p, QRectF(0, 0, W, H), rng);
    // Darkens the lowest 14% of the picture, because the bottom lines are printed in light ink on
    // a borderless card.
    QLinearGradient shade(QPointF(0, 0.86 * H), QPointF(0, H));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.3, QColor(0, 0, 0, 200));
    shade.setColorAt(1, QColor(0, 0, 0, 230));
    p.fillRect(QRectF(0, 0.86 * H, W, 0.14 * H), shade);
  } else {
    p.fillRect(QRectF(0, 0, W, H), borderColour);
    const double b = 0.042 * W;
    QPainterPath inner;
    // The frame ends at 0.925 H and leaves a broad strip of border below it for the bottom lines.
    inner.addRoundedRect(QRectF(b, b, W - 2 * b, 0.925 * H - b), 0.012 * W, 0.012 * W);
    p.fillPath(inner, frame);
    // A little texture on the frame, as printed frames have; none of it on the border.
    std::uniform_real_distribution<double> u(0, 1);
    // The saved state drops the inner clip again afterwards; with it still set, the bottom lines
    // on the border would be cut off.
    p.save();
    p.setClipPath(inner, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    // Each speck takes five draws, 150 in all. A borderless card takes the draws of a full-size
    // picture instead, so the same seed gives another art box under another border.
    for (int i = 0; i < 30; ++i) {
      QColor speck = u(rng) < 0.5 ? frame.darker(108) : frame.lighter(108);
      speck.setAlpha(90);
      p.setBrush(speck);
      // Last argument first, as in drawArt.
      const double ry = u(rng), rx = u(rng), y = u(rng), x = u(rng);
      p.drawEllipse(QPointF(b + x * (W - 2 * b), b + y * 0.9 * H), 0.05 * W * rx, 0.05 * W * ry);
    }
    p.restore();
  }

  const QString serif = QStringLiteral("Noto Serif");
  // White lettering needs a dark bar and black lettering a light one. The pens for the title, type
  // line, and power and toughness follow the same flag and must change with it.
  const QColor barFill = style.whiteTitle ? mix(frame, Qt::black, 0.55) : mix(frame, Qt::white, 0.62);
  const QColor barEdge = mix(frame, Qt::black, 0.45);

  // Title bar, with the name and the mana cost.
  const QRectF titleBar(0.055 * W, 0.045 * H, 0.89 * W, 0.056 * H);
  // At least one pixel wide, so the edge does not fade away on small images.
  p.setPen(QPen(barEdge, std::max(1.0, 0.004 * W)));
  p.setBrush(barFill);
  p.drawRoundedRect(titleBar, 0.02 * W, 0.02 * W);
  const QStringList symbols = manaSymbols(face.manaCost);
  const double symbolRadius = 0.0175 * H;
  double symbolX = titleBar.right() - 0.02 * W - symbolRadius;
  // Placed from right to left, starting with the last symbol, so the cost ends at the same spot
  // however long it is. The step of 2.15 radii leaves a gap of 0.15 radius between discs.
  for (qsizetype i = symbols.size() - 1; i >= 0; --i) {
    drawManaSymbol(p, symbols[i], QPointF(symbolX, titleBar.center().y()), symbolRadius);
    symbolX -= 2.15 * symbolRadius;
  }
  // The loop leaves symbolX at the centre of the next free place. Adding the radius gives that
  // place's right edge, and the margin keeps the name off the symbols.
  const double nameRight = symbolX + symbolRadius - 0.01 * W;
  QFont titleFont = font(style.titleFamily, 0.044 * H, style.titleBold);
  titleFont.setStretch(style.titleStretch);
  {
    // Long names are narrowed to fit left of the mana cost, as the printed frame does.
    const double available = nameRight - (titleBar.left() + 0.025 * W);
    const double width = QFontMetricsF(titleFont).horizontalAdvance(face.name);
    // The width was measured with the style's stretch already applied, so that stretch is scaled
    // by the ratio: 100 with 300 pixels available for 400 gives 75. The result does not go below
    // 60, and the check for a positive width keeps an empty name from dividing by zero.
    if (width > available && width > 0)
      titleFont.setStretch(std::max(60, int(style.titleStretch * available / width)));
  }
  p.setFont(titleFont);
  p.setPen(style.whiteTitle ? QColor(245, 245, 240) : QColor(12, 12, 12));
  p.drawText(
      QRectF(titleBar.left() + 0.025 * W, titleBar.top(), nameRight - titleBar.left(), titleBar.height()),
      Qt::AlignLeft | Qt::AlignVCenter, face.name);

  // Art box.
  const QRectF art(0.075 * W, 0.112 * H, 0.85 * W, 0.445 * H);
  p.setPen(Qt::NoPen);
  p.save();
  p.setClipRect(art, Qt::IntersectClip);
  // The last use of the generator for this card; nothing below draws random numbers.
  drawArt(p, art, rng);
  // The clip is lifted before the edge is drawn, as it would cut off the outer half of the line.
  p.restore();
  p.setPen(QPen(barEdge, std::max(1.0, 0.004 * W)));
  p.setBrush(Qt::NoBrush);
  p.drawRect(art);

  // Type line with a set symbol at its right.
  const QRectF typeBar(0.055 * W, 0.563 * H, 0.89 * W, 0.052 * H);
  p.setBrush(barFill);
  // The edge uses the pen set for the art box just above.
  p.drawRoundedRect(typeBar, 0.02 * W, 0.02 * W);
  p.setPen(style.whiteTitle ? QColor(245, 245, 240) : QColor(12, 12, 12));
  QFont typeFont = font(serif, 0.034 * H, true);
  p.setFont(typeFont);
  // The right tenth of the card's width stays free for the set symbol.
  p.drawText(typeBar.adjusted(0.025 * W, 0, -0.1 * W, 0), Qt::AlignLeft | Qt::AlignVCenter, face.typeLine);
  // Common cards, and rarities without a colour of their own such as "special", get the
  // near-black.
  const QColor rarityColour = face.rarity == QLatin1String("mythic")     ? QColor(220, 90, 30)
                              : face.rarity == QLatin1String("rare")     ? QColor(200, 165, 60)
                              : face.rarity == QLatin1String("uncommon") ? QColor(160, 170, 180)
                                                                         : QColor(20, 20, 20);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(rarityColour);
  QPolygonF setSymbol;
  const QPointF sc(typeBar.right() - 0.05 * W, typeBar.center().y());
  const double ss = 0.016 * H;
  // A diamond, 1.2 times as wide as it is high.
  setSymbol << sc + QPointF(0, -ss) << sc + QPointF(ss * 1.2, 0) << sc + QPointF(0, ss)
            << sc + QPointF(-ss * 1.2, 0);
  p.drawPolygon(setSymbol);

  // Text box.
  const QRectF textBox(0.075 * W, 0.622 * H, 0.85 * W, 0.29 * H);
  p.setPen(Qt::NoPen);
  p.setBrush(mix(frame, QColor(250, 246, 236), 0.85));
  p.drawRect(textBox);
  p.setPen(QColor(15, 15, 15));
  p.setFont(font(serif, 0.030 * H, false));
  QString rules = plainRulesText(face.oracleText);
  // Filler, so that a card without rules text still has print in its text box.
  if (rules.isEmpty()) rules = QStringLiteral("When this enters the battlefield, scry 1.");
  p.drawText(textBox.adjusted(0.03 * W, 0.02 * H, -0.03 * W, -0.02 * H),
             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, rules);

  // Power and toughness.
  if (!face.power.isEmpty()) {
    // Starts at 0.893 H, above the text box's lower edge at 0.912 H, so it has to be drawn after
    // the text box to lie on top.
    const QRectF pt(0.76 * W, 0.893 * H, 0.18 * W, 0.05 * H);
    p.setPen(QPen(barEdge, std::max(1.0, 0.004 * W)));
    p.setBrush(barFill);
    p.drawRoundedRect(pt, 0.02 * W, 0.02 * W);
    p.setPen(style.whiteTitle ? QColor(245, 245, 240) : QColor(12, 12, 12));
    p.setFont(font(serif, 0.036 * H, true));
    p.drawText(pt, Qt::AlignCenter, face.power + QLatin1Char('/') + face.toughness);
  }

  // The two bottom-left lines in small type on the border.
  const QStringList lines = bottomLines(face, style);
  const QFont small = font(style.cornerFamily, 0.021 * H, style.boldBottomText);
  p.setFont(small);
  p.setPen(bottomInk);
  const QFontMetricsF fm(small);
  const double left = 0.05 * W;
  // These are baselines, not top edges. At a height of 1000 they lie at 948 and 971.5, below the
  // frame's end at 925.
  const double line1 = 0.948 * H;
  const double line2 = line1 + 0.0235 * H;
  if (!lines.isEmpty()) {
    p.drawText(QPointF(left, line1), lines[0]);
    p.drawText(QPointF(left, line2), lines[1]);
  }
  // The artist's name starts where the second line ends, so it needs that line to exist.
  if (style.artistLine && !lines.isEmpty()) {
    const QString artist = face.artist.isEmpty() ? QStringLiteral("Anna Steinbauer") : face.artist;
    const double x = left + fm.horizontalAdvance(lines[1]) + 0.03 * W;
    // The artist's brush mark, then the name.
    p.setBrush(bottomInk);
    p.setPen(Qt::NoPen);
    // Centred a little below the middle of the capitals, since line2 is their baseline.
    p.drawEllipse(QPointF(x + 0.008 * W, line2 - fm.capHeight() * 0.45), 0.008 * W, fm.capHeight() * 0.35);
    p.setPen(bottomInk);
    p.drawText(QPointF(x + 0.025 * W, line2), artist.toUpper());
    const QString legal = QStringLiteral("™ & © %1 Wizards of the Coast").arg(face.year);
    // Right-aligned by subtracting the text's own width. It shares the first line's baseline,
    // while the artist stands on the second.
    p.drawText(QPointF(W - 0.05 * W - fm.horizontalAdvance(legal), line1), legal);
  }
  if (style.foil) {
    // A foil's sheen: faint bands of colour running across the whole card.
    QLinearGradient sheen(QPointF(0, 0), QPointF(W, H));
    const QColor bands[] = {QColor(255, 80, 80, 38), QColor(255, 230, 90, 30), QColor(80, 255, 140, 38),
                            QColor(90, 160, 255, 38), QColor(220, 90, 255, 30)};
    // Ten stops from 0 to 1 run through the five colours twice.
    for (int i = 0; i < 10; ++i) sheen.setColorAt(i / 9.0, bands[i % 5]);
    // Colours only what is already painted, so the transparent corners stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(0, 0, W, H), sheen);
  }
  // The painter must let go of the image before it is returned.
  p.end();
  return img;
}

}  // namespace qm::cardgen
