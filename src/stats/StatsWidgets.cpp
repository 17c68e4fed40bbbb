/*
 * Draws and animates text, bars and wrapped content for the stats pages. The two animated value
 * widgets keep what is shown apart from the target: a setter moves the target and restarts the
 * animation from the shown value, and every tick updates the shown value and the display. The
 * reveal wrapper works differently: it builds an entrance animation for its caller to start, and
 * drops its opacity effect once that has finished.
 */
#include "stats/StatsWidgets.h"

#include "design/EditorialLabel.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm::stats {

DigitCellLabel::DigitCellLabel(const QString& text, const QFont& font, design::EditorialColor color,
                               Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), alignment_(alignment) {
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DigitCellLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The size hint follows the text, so the layout has to ask for it again; a repaint alone would
  // keep the old width.
  updateGeometry();
  update();
}

double DigitCellLabel::digitCell() const {
  const QFontMetricsF fm(font());
  double widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, fm.horizontalAdvance(QChar(d)));
  return widest;
}

double DigitCellLabel::textWidth() const {
  const QFontMetricsF fm(font());
  const double cell = digitCell();
  double w = 0;
  // Must advance exactly as paintEvent does, or aligned text would start in the wrong place.
  for (QChar c : text_) w += c.isDigit() ? cell : fm.horizontalAdvance(c);
  return w;
}

QSize DigitCellLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  return {int(std::ceil(textWidth())), int(std::ceil(fm.height()))};
}

void DigitCellLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setPen(design::editorialColor(color_, this));
  const QFontMetricsF fm(font());
  const double cell = digitCell();
  double x = 0;
  // The start is the space the text leaves free: 60 of text in a width of 100 starts at 40 when
  // right-aligned, at 20 when centred, and at 0 otherwise.
  if (alignment_ & Qt::AlignRight) x = width() - textWidth();
  if (alignment_ & Qt::AlignHCenter) x = (width() - textWidth()) / 2;
  const double baseline = (height() - fm.height()) / 2 + fm.ascent();
  for (QChar c : text_) {
    const double advance = fm.horizontalAdvance(c);
    if (c.isDigit()) {
      // A digit 6 wide in a cell of 10 is drawn 2 in, yet x moves on by the full 10, so what
      // follows stays put when the digit changes.
      p.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
      x += cell;
    } else {
      p.drawText(QPointF(x, baseline), QString(c));
      x += advance;
    }
  }
}

// The base label is built first, so `format` can still be called for the initial text before it is
// moved into format_.
RollingFigure::RollingFigure(std::function<QString(double)> format, const QFont& font, double minimumScale,
                             QWidget* parent)
    : design::FitTextLabel(format(0), font, design::EditorialColor::Ink, 1, minimumScale, parent),
      format_(std::move(format)) {
  roll_.setDuration(1000);
  roll_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&roll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { show(v.toDouble()); });
  // Ends on the exact target. Stopping a roll early does not emit finished, so a replaced roll
  // cannot jump to its end.
  connect(&roll_, &QVariantAnimation::finished, this, [this] { show(target_); });
}

void RollingFigure::setValue(double value) {
  // The same value asked for again during a roll does not return here: it restarts the roll from
  // the shown number with a fresh second.
  if (value == target_ && !isRolling()) return;
  target_ = value;
  roll_.stop();
  // Starting from the shown number avoids a jump: a roll from 0 to 100 that is redirected to 20
  // while showing 60 runs from 60 to 20.
  roll_.setStartValue(shown_);
  roll_.setEndValue(value);
  roll_.start();
}

void RollingFigure::show(double value) {
  shown_ = value;
  setText(format_(value));
}

BarTrack::BarTrack(StatsColor color, double fraction, QWidget* parent)
    : QWidget(parent), color_(color), shown_(fraction), target_(fraction) {
  // The cell spans the row's height; the 3-high track is drawn across its middle.
  setMinimumSize(2, 3);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  glide_.setDuration(500);
  glide_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
}

void BarTrack::setFraction(double fraction) {
  // Compares with the target, not the shown fraction, so repeating the target leaves a running
  // glide undisturbed.
  if (fraction == target_) return;
  target_ = fraction;
  glide_.stop();
  glide_.setStartValue(shown_);
  glide_.setEndValue(fraction);
  glide_.start();
}

// Follows the shown fraction, so it changes during a glide: a width of 200 at 0.25 gives 50, while
// 0.001 would give 0.2 and is raised to 2.
double BarTrack::barWidth() const { return std::max(width() * shown_, 2.0); }

void BarTrack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double top = (height() - 3) / 2.0;
  p.fillRect(QRectF(0, top, width(), 3), design::editorialColor(design::EditorialColor::Surface, this));
  p.fillRect(QRectF(0, top, barWidth(), 3), color_.resolve(this));
}

RevealBox::RevealBox(QWidget* content, double offset, QWidget* parent)
    : QWidget(parent), content_(content), startOffset_(offset), effect_(new QGraphicsOpacityEffect(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(content);
  effect_->setOpacity(0);
  setGraphicsEffect(effect_);
  // Comes after the layout is installed, because setOffset writes to that layout's margins.
  setOffset(offset);
}

void RevealBox::setOffset(double offset) {
  offset_ = offset;
  // Margins are whole pixels, so the animated offset moves in steps: 7.6 becomes 8. offset_ keeps
  // the unrounded value.
  layout()->setContentsMargins(0, int(std::lround(offset)), 0, 0);
}

double RevealBox::opacity() const { return effect_ ? effect_->opacity() : 1.0; }

// Returns the animation unstarted and owned by this box. The pause runs first, then fade and rise
// run side by side for the same duration; a box with no starting offset only fades.
QAbstractAnimation* RevealBox::entrance(int durationMs, int delayMs) {
  auto* sequence = new QSequentialAnimationGroup(this);
  sequence->addPause(delayMs);
  auto* together = new QParallelAnimationGroup(sequence);
  auto* fade = new QPropertyAnimation(effect_, "opacity", together);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(durationMs);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  together->addAnimation(fade);
  if (startOffset_ != 0) {
    // Animates by property name, so every step goes through setOffset and moves the layout margin.
    auto* rise = new QPropertyAnimation(this, "offset", together);
    rise->setStartValue(startOffset_);
    rise->setEndValue(0.0);
    rise->setDuration(durationMs);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    together->addAnimation(rise);
  }
  sequence->addAnimation(together);
  // Once in, the element is painted directly again instead of through the effect.
  connect(sequence, &QAbstractAnimation::finished, this, [this] {
    setOffset(0);
    setGraphicsEffect(nullptr);
    // setGraphicsEffect has just deleted the effect, so the pointer must be cleared; opacity()
    // then reports 1.
    effect_ = nullptr;
  });
  return sequence;
}

// Only the thickness is fixed; the line expands along its orientation to fill the layout.
QWidget* hairline(QWidget* parent, Qt::Orientation orientation) {
  auto* line = new design::EditorialShape(design::EditorialShape::Kind::Rectangle,
                                          design::EditorialColor::Rule, parent);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  return line;
}

}  // namespace qm::stats
