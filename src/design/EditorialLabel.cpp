/*
 * Provides a text label and a filled shape that take their colour from an EditorialColor resolved
 * against the widget itself. The label copies the resolved colour into its palette, so it must
 * sync again when shown, recoloured, moved to another parent or given a new palette. The shape
 * keeps no copy and resolves its colour at each paint.
 */
#include "design/EditorialLabel.h"

#include <QEvent>
#include <QPainter>

namespace qm::design {

EditorialLabel::EditorialLabel(const QString& text, const QFont& font, EditorialColor color, QWidget* parent)
    : QLabel(parent), color_(color) {
  // Keeps QLabel from detecting rich text, so markup in the text shows literally.
  setTextFormat(Qt::PlainText);
  setFont(font);
  setText(text);
  syncColor();
}

void EditorialLabel::setColor(EditorialColor color) {
  color_ = color;
  syncColor();
}

void EditorialLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) syncColor();
}

void EditorialLabel::showEvent(QShowEvent* event) {
  // Synced before the base handler, so a palette that changed meanwhile is caught up with.
  syncColor();
  QLabel::showEvent(event);
}

void EditorialLabel::syncColor() {
  const QColor wanted = editorialColor(color_, this);
  // Setting the palette sends another PaletteChange; the equal colour ends that round.
  if (palette().color(QPalette::WindowText) == wanted && testAttribute(Qt::WA_SetPalette)) return;
  // A fresh palette sets only the text roles, so the window colour keeps following the parent.
  QPalette p;
  p.setColor(QPalette::WindowText, wanted);
  p.setColor(QPalette::Text, wanted);
  setPalette(p);
}

EditorialShape::EditorialShape(Kind kind, EditorialColor color, QWidget* parent)
    : QWidget(parent), kind_(kind), color_(color) {}

void EditorialShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor color = editorialColor(color_, this);
  if (kind_ == Kind::Rectangle) {
    painter.fillRect(rect(), color);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  const int side = std::min(width(), height());
  // The largest centred circle: a 30 by 10 widget gets one 10 wide, starting at x = 10.
  painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

}  // namespace qm::design
