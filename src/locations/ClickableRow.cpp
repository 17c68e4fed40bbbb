/*
 * Takes its size from its layout and paints nothing but a focus ring, so the look comes entirely
 * from the child widgets.
 */
#include "locations/ClickableRow.h"

#include "design/InkButton.h"

#include <QLayout>
#include <QPainter>

namespace qm::locations {

ClickableRow::ClickableRow(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void ClickableRow::adopt(QWidget* child) { child->setAttribute(Qt::WA_TransparentForMouseEvents); }

// Without a layout the size is invalid, which Qt reads as no recommendation.
QSize ClickableRow::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize ClickableRow::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void ClickableRow::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  design::paintFocusRing(painter, this);
}

}  // namespace qm::locations
