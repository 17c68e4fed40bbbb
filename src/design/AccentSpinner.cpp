/*
 * Draws a ring of spokes whose fading tail appears to turn. The timer advances step_ and asks for
 * a repaint, and paintEvent works out each spoke's opacity from step_; showing and hiding the
 * widget start and stop the timer.
 */
#include "design/AccentSpinner.h"

#include "design/EditorialPalette.h"

#include <QPainter>
#include <QtMath>

namespace qm::design {

AccentSpinner::AccentSpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Twelve steps of 80 ms make one turn in 0.96 seconds.
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

void AccentSpinner::showEvent(QShowEvent* event) {
  timer_.start();
  QWidget::showEvent(event);
}

void AccentSpinner::hideEvent(QHideEvent* event) {
  // A hidden spinner costs nothing: no timer ticks while nobody sees it.
  timer_.stop();
  QWidget::hideEvent(event);
}

void AccentSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = editorialColor(EditorialColor::Accent, this);
  const double radius = std::min(width(), height()) / 2.0;
  const double width = std::max(1.5, radius * 0.22);
  painter.translate(rect().center() + QPointF(0.5, 0.5));
  for (int i = 0; i < kSpokes; ++i) {
    // The newest spoke is opaque, the ones behind it fade out.
    const int age = (step_ - i + kSpokes) % kSpokes;
    QColor c = accent;
    // Age 0 gives full opacity and age 11, the oldest, gives 0.2.
    c.setAlphaF(1.0 - 0.8 * age / double(kSpokes - 1));
    painter.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    const double angle = 2 * M_PI * i / kSpokes;
    // Spoke 0 points up because y grows downwards, and later spokes follow clockwise.
    const QPointF dir(std::sin(angle), -std::cos(angle));
    // Ends half a pen width early, so the round cap stays within the radius.
    painter.drawLine(dir * radius * 0.45, dir * (radius - width / 2));
  }
}

}  // namespace qm::design
