/*
 * Paints a button entirely from one Look value, which also determines its size. contentSize
 * measures the symbol and text together; sizeHint adds the padding to that, and paintEvent uses
 * the same measure to centre them, so the two must stay in step. Colours are resolved at paint
 * time against the button's palette.
 */
#include "design/InkButton.h"

#include "design/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qm::design {

InkButton::InkButton(Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look)) {
  setCursor(Qt::PointingHandCursor);
  // Reached with Tab and pressed with Space; a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  // Drawing uses look_.text; the base class gets a copy so that its own text property agrees, and
  // setLook has to repeat this.
  setText(look_.text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InkButton::setLook(Look look) {
  // An equal look returns early, so callers may set it repeatedly without causing a layout pass or
  // repaint.
  if (look == look_) return;
  look_ = std::move(look);
  setText(look_.text);
  updateGeometry();
  update();
}

// Passing false restores the cursor and focus policy chosen in the constructor, so the two places
// must match.
void InkButton::setBadge(bool badge) {
  setAttribute(Qt::WA_TransparentForMouseEvents, badge);
  setCursor(badge ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setFocusPolicy(badge ? Qt::NoFocus : Qt::TabFocus);
}

void paintFocusRing(QPainter& painter, const QWidget* widget) {
  if (!widget->hasFocus()) return;
  // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(widget->palette().color(QPalette::Highlight), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 3, 3);
  painter.restore();
}

// The spacing counts only when both parts are present: a symbol of 16, a spacing of 6 and a text
// 40.2 wide give 62.2, rounded up to 63.
QSize InkButton::contentSize() const {
  double w = 0;
  double h = 0;
  if (!look_.symbol.isEmpty()) {
    w += look_.symbolSize;
    h = look_.symbolSize;
  }
  if (!look_.text.isEmpty()) {
    const QFontMetricsF fm(look_.font);
    if (w > 0) w += look_.spacing;
    w += fm.horizontalAdvance(look_.text);
    h = std::max(h, fm.height());
  }
  return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize InkButton::sizeHint() const {
  // A fixed frame replaces the measured size altogether, padding included.
  if (look_.frame) return *look_.frame;
  const QSize c = contentSize();
  return QSize(c.width() + look_.padding.left() + look_.padding.right(),
               c.height() + look_.padding.top() + look_.padding.bottom());
}

void InkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(look_.disabledOpacity);
  const QColor ink = look_.ink.resolve(this);
  if (look_.outlineWidth > 0) {
    // A pen straddles the line it draws, so insetting by half its width keeps the whole stroke
    // inside the widget: an outline of 2 is inset by 1.
    const double half = look_.outlineWidth / 2.0;
    p.setPen(QPen(look_.outlineInk.value_or(look_.ink).resolve(this), look_.outlineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
  }
  const QSize c = contentSize();
  double x = (width() - c.width()) / 2.0;
  const double midY = height() / 2.0;
  if (!look_.symbol.isEmpty()) {
    const int side = int(std::ceil(look_.symbolSize));
    const QPixmap pm = design::symbolPixmap(look_.symbol, ink, side, devicePixelRatioF());
    p.drawPixmap(QPointF(x, midY - side / 2.0), pm);
    x += look_.symbolSize + look_.spacing;
  }
  if (!look_.text.isEmpty()) {
    p.setFont(look_.font);
    p.setPen(ink);
    const QFontMetricsF fm(look_.font);
    // Text is placed by its baseline: the top of a box of the font's height centred on midY, plus
    // the ascent.
    p.drawText(QPointF(x, midY - fm.height() / 2.0 + fm.ascent()), look_.text);
  }
  // Drawn last so that the ring lies over the outline and content.
  paintFocusRing(p, this);
}

}  // namespace qm::design
