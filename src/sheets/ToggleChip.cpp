/*
 * Draws a checkable button as a small square with its title beside it. QAbstractButton handles
 * clicks and the checked state; this code supplies the size and the painting. Both use the same
 * box and spacing constants and the same font, so the measured width matches what is drawn.
 */
#include "sheets/ToggleChip.h"

#include "design/EditorialPalette.h"
#include "sheets/SheetPieces.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qm::sheets {

using design::EditorialColor;

namespace {
constexpr double kBox = 12;
constexpr double kSpacing = 8;
}  // namespace

ToggleChip::ToggleChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setText(title.toUpper());
  setFont(captionFont(10, 2));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleChip::sizeHint() const {
  const QFontMetricsF fm(font());
  // Rounded up so that a fractional text width isn't cut off: 12 + 8 + 41.3 gives 62.
  return QSize(int(std::ceil(kBox + kSpacing + fm.horizontalAdvance(text()))),
               int(std::ceil(std::max(kBox, fm.height()))));
}

void ToggleChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = design::editorialColor(EditorialColor::Accent, this);
  // The one-unit pen is centred on the outline, so the rectangle is inset by half a unit and its
  // side is 11. With a height of 16 it starts at y 2.5, and the painted square covers 2 to 14.
  const QRectF box(0.5, (height() - kBox) / 2 + 0.5, kBox - 1, kBox - 1);
  p.setPen(QPen(isChecked() ? accent : design::editorialColor(EditorialColor::InkSecondary, this), 1));
  p.setBrush(isChecked() ? QBrush(accent) : Qt::NoBrush);
  p.drawRect(box);
  p.setFont(font());
  p.setPen(design::editorialColor(isChecked() ? EditorialColor::Ink : EditorialColor::InkSecondary, this));
  p.drawText(QRectF(kBox + kSpacing, 0, width() - kBox - kSpacing, height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace qm::sheets
