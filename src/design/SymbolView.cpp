/*
 * Shows one icon as a fixed square widget, choosing between its light and dark colour at each
 * paint.
 */
#include "design/SymbolView.h"

#include <QPainter>

#include "design/SymbolIcon.h"

namespace qm::design {

// Both shades are looked up now, so painting only has to pick one.
SymbolView::SymbolView(const QString& name, int size, EditorialColor color, QWidget* parent)
    : SymbolView(name, size, editorialColor(color, Appearance::Light),
                 editorialColor(color, Appearance::Dark), parent) {}

SymbolView::SymbolView(const QString& name, int size, QColor light, QColor dark, QWidget* parent)
    : QWidget(parent), name_(name), light_(std::move(light)), dark_(std::move(dark)) {
  setFixedSize(size, size);
}

QColor SymbolView::currentColor() const { return appearanceOf(this) == Appearance::Dark ? dark_ : light_; }

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Rendered afresh at the current pixel ratio, so the icon stays sharp on a screen with another
  // scale.
  const QPixmap pixmap = symbolPixmap(name_, currentColor(), width(), devicePixelRatioF());
  if (!pixmap.isNull()) painter.drawPixmap(0, 0, pixmap);
}

}  // namespace qm::design
