/*
 * Draws a set of axis values as a polygon over rings and spokes and animates its growth. Setters
 * store the inputs, geometryFor turns size and axes into centre, radius and scale, and paintEvent
 * and vertex work from that geometry, so a dot's reported place matches the painted one. The
 * progress draw_ multiplies each vertex's distance from the centre. growFrom is the entry to the
 * animation: new axes or a new trigger restart it at 0, while showing the widget resumes it.
 */
#include "stats/SpiderChart.h"

#include "catalogue/ManaSymbolCache.h"
#include "design/EditorialFont.h"
#include "design/ManaSymbolView.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::stats {
namespace {

constexpr int kDurationMs = 550;
// Ring distances as fractions of the radius; the last one is the outer edge and gets a stronger
// line in paintEvent.
constexpr double kRings[] = {0.25, 0.5, 0.75, 1.0};

// Multiplies the colour's own alpha, so an alpha of 0.5 with opacity 0.5 gives 0.25. withOpacity
// below replaces the alpha instead.
QPen hairPen(QColor color, double opacity, double width) {
  color.setAlphaF(color.alphaF() * opacity);
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);
  // Past the limit a join falls back to a bevel (Qt's MiterJoin would clip the spike
  // instead, which draws a spur where a two-axis polygon turns back on itself).
  pen.setJoinStyle(Qt::SvgMiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(opacity);
  return color;
}

}  // namespace

QPointF SpiderChart::Geometry::axisPoint(int index, double distance) const {
  // A quarter turn is subtracted so that index 0 points to 12 o'clock. As y grows downwards,
  // rising angles run clockwise: with 4 spokes, index 1 has angle 0 and lies to the right.
  const double a = index * 2 * std::numbers::pi / spokes - std::numbers::pi / 2;
  return {center.x() + distance * std::cos(a), center.y() + distance * std::sin(a)};
}

SpiderChart::Geometry SpiderChart::geometryFor(QSizeF size, const std::vector<Axis>& axes,
                                               double normalizationMax, bool showsLabels) {
  Geometry g;
  // Square, fitted into the frame it is given.
  const double side = std::min(size.width(), size.height());
  g.center = {size.width() / 2, size.height() / 2};
  // Labels need a wider margin. A 260 square gives a radius of 130 - 28 = 102 with labels and 126
  // without; tiny frames stop at 20.
  g.radius = std::max(side / 2 - (showsLabels ? 28 : 4), 20.0);
  double scale = normalizationMax;
  for (const auto& axis : axes) scale = std::max(scale, axis.value);
  // The scale is at least the largest value, so no dot passes the outer ring, and at least 1, so
  // vertex can divide by it when all values are 0.
  g.scale = std::max(scale, 1.0);
  // Two axes still get a triangular frame and take its first two spokes.
  g.spokes = std::max<int>(int(axes.size()), 3);
  return g;
}

SpiderChart::SpiderChart(ManaSymbolCache* symbols, QWidget* parent) : QWidget(parent), symbols_(symbols) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  animation_.setDuration(kDurationMs);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    draw_ = v.toDouble();
    emit drawProgressChanged(draw_);
    update();
  });
  // A symbol may become available after a paint, so a change in the cache asks for another one.
  if (symbols_) connect(symbols_, &ManaSymbolCache::versionChanged, this, [this] { update(); });
}

void SpiderChart::setAxes(std::vector<Axis> axes) {
  // Equal axes must not restart the growth, or each refresh with the same data would replay it.
  if (axes == axes_) return;
  axes_ = std::move(axes);
  growFrom(0.0);
}

void SpiderChart::setNormalizationMax(double value) {
  normalizationMax_ = value;
  update();
}

void SpiderChart::setShowsLabels(bool shows) {
  showsLabels_ = shows;
  update();
}

void SpiderChart::setAnimationTrigger(int trigger) {
  if (trigger == trigger_) return;
  trigger_ = trigger;
  growFrom(0.0);
}

void SpiderChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing grows from wherever the drawing stands; a new chart stands at the centre.
  if (draw_ < 1 && !isAnimating()) growFrom(std::nullopt);
}

// Without a start the current progress is kept. On a hidden widget the animation is prepared but
// not started; showEvent starts it later, since draw_ is still below 1.
void SpiderChart::growFrom(std::optional<double> start) {
  animation_.stop();
  if (start) {
    draw_ = *start;
    emit drawProgressChanged(draw_);
  }
  animation_.setStartValue(draw_);
  if (isVisible()) animation_.start();
  update();
}

QPointF SpiderChart::vertex(int index) const {
  const Geometry g = geometry();
  // With radius 102, progress 0.5 and a value of 3 on a scale of 6, the dot lies 25.5 from the
  // centre.
  return g.axisPoint(index, g.radius * draw_ * (axes_.at(index).value / g.scale));
}

void SpiderChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Geometry g = geometry();
  const QColor rule = design::editorialColor(design::EditorialColor::Rule, this);
  const QColor accent = design::editorialColor(design::EditorialColor::Accent, this);
  const QColor paper = design::editorialColor(design::EditorialColor::Paper, this);

  auto ring = [&](double distance) {
    QPolygonF poly;
    for (int i = 0; i < g.spokes; ++i) poly << g.axisPoint(i, distance);
    return poly;
  };
  p.setBrush(Qt::NoBrush);
  for (double f : kRings) {
    p.setPen(f == 1.0 ? hairPen(rule, 0.9, 1.0) : hairPen(rule, 0.45, 0.5));
    p.drawPolygon(ring(g.radius * f));
  }
  p.setPen(hairPen(rule, 0.45, 0.5));
  for (int i = 0; i < g.spokes; ++i) p.drawLine(g.center, g.axisPoint(i, g.radius));

  QPainterPath polygon;
  for (int i = 0; i < int(axes_.size()); ++i) {
    if (i == 0)
      polygon.moveTo(vertex(i));
    else
      polygon.lineTo(vertex(i));
  }
  if (!axes_.empty()) polygon.closeSubpath();
  polygon.setFillRule(Qt::WindingFill);

  // The gradient turns clockwise from 12 o'clock like the axes; Qt's conical gradient turns
  // counter-clockwise from 3 o'clock, so it starts at 90° and each stop sits at 1 - t.
  QConicalGradient fill(g.center, 90);
  double total = 0;
  for (const auto& axis : axes_) total += axis.value;
  // Keeps the division below defined when all values are 0.
  total = std::max(total, 0.0001);
  double t = 0;
  for (const auto& axis : axes_) {
    const double share = axis.value / total;
    // Each colour sits at the middle of its share of the turn. Values 3 and 1 give shares 0.75 and
    // 0.25, middles 0.375 and 0.875, and so stops at 0.625 and 0.125. The clamp absorbs rounding,
    // as stops must lie within 0 to 1.
    fill.setColorAt(1 - std::clamp(t + share / 2, 0.0, 1.0), withOpacity(axis.dotColor.resolve(this), 0.55));
    t += share;
  }
  // Stop 0 is the end of the clockwise turn. Giving it the first axis's colour makes both sides of
  // 12 o'clock match, so no seam shows there.
  if (!axes_.empty()) fill.setColorAt(0.0, withOpacity(axes_.front().dotColor.resolve(this), 0.55));
  p.setPen(Qt::NoPen);
  if (axes_.empty())
    p.setBrush(withOpacity(accent, 0.25));
  else
    p.setBrush(fill);
  p.drawPath(polygon);
  p.setBrush(Qt::NoBrush);
  p.setPen(hairPen(accent, 0.85, 1.5));
  p.drawPath(polygon);

  // Drawn after the polygon so the dots cover its corners; the paper-coloured ring sets them off
  // from the outline.
  for (int i = 0; i < int(axes_.size()); ++i) {
    const QPointF v = vertex(i);
    p.setPen(Qt::NoPen);
    p.setBrush(axes_[i].dotColor.resolve(this));
    p.drawEllipse(v, 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(hairPen(paper, 1, 1));
    p.drawEllipse(v, 4, 4);
  }

  if (!showsLabels_) return;
  const QFont labelFont =
      design::editorialFont(9, design::FontWeight::Bold, design::FontDesign::Default, 1.5);
  p.setFont(labelFont);
  for (int i = 0; i < int(axes_.size()); ++i) {
    // Labels are centred 22 beyond the outer ring, in the margin that geometryFor leaves when
    // labels are on.
    const QPointF at = g.axisPoint(i, g.radius + 22);
    if (axes_[i].symbol) {
      design::paintManaSymbol(p, QRectF(at.x() - 9, at.y() - 9, 18, 18), *axes_[i].symbol, symbols_.data());
      continue;
    }
    p.setPen(design::editorialColor(design::EditorialColor::InkSecondary, this));
    const QString text = axes_[i].label.toUpper();
    // Centred on its point, but kept inside the widget, which cannot paint beyond itself.
    const QFontMetricsF fm(labelFont);
    const QSizeF textSize(fm.horizontalAdvance(text), fm.height());
    QRectF box(QPointF(at.x() - textSize.width() / 2, at.y() - textSize.height() / 2), textSize);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // Text wider than the widget then starts at the left edge.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
    p.drawText(box, Qt::AlignCenter, text);
  }
}

}  // namespace qm::stats
