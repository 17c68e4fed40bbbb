/*
 * Draws text at the largest font size that fits the width, and cuts it only when the smallest
 * allowed size is still too big. fitFor makes that decision, and both heightForWidth and
 * paintEvent call it, so the height asked for and the lines drawn agree at the same width. Nothing
 * is cached: a new text needs only a new layout pass and a repaint, a new colour only a repaint.
 */
#include "design/FitTextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace qm::design {

namespace {

// The text broken into lines at word boundaries; nothing when a line would still be too wide
// (one word longer than the width) or more than `maximumLines` are needed.
std::optional<QStringList> wrap(const QString& text, const QFont& font, double width, int maximumLines) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Word wrapping lets an overlong word stick out, which shows as a natural width above the
    // line's; the 0.01 absorbs rounding. The count is checked before appending, so exactly
    // maximumLines lines pass and one more fails.
    if (line.naturalTextWidth() > width + 0.01 || lines.size() == maximumLines) {
      layout.endLayout();
      return std::nullopt;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

// The line count is raised to at least 1 because fitFor looks for line maximumLines_ - 1, which
// would never match for 0, and the scale is held between 0.1 and 1.
FitTextLabel::FitTextLabel(const QString& text, const QFont& font, EditorialColor color, int maximumLines,
                           double minimumScale, QWidget* parent)
    : QWidget(parent),
      text_(text),
      base_(font),
      color_(color),
      maximumLines_(std::max(1, maximumLines)),
      minimumScale_(std::clamp(minimumScale, 0.1, 1.0)) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FitTextLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void FitTextLabel::setColor(EditorialColor color) {
  color_ = color;
  update();
}

QFont FitTextLabel::fontOf(double pointSize) const {
  QFont f = base_;
  f.setPointSizeF(pointSize);
  return f;
}

// Takes the first size that fits, going down. With a 20 point font and a scale of 0.6 the floor is
// 12, so it tries 20, 19.5 and so on to 12; the 1e-9 keeps rounding from skipping that last step.
FitTextLabel::Fit FitTextLabel::fitFor(int width) const {
  // A font set in pixels reports a point size of -1, in which case 13 stands in.
  const double full = base_.pointSizeF() > 0 ? base_.pointSizeF() : 13.0;
  const double floor = full * minimumScale_;
  // Half-point steps from the full size down to the floor: fine enough to look continuous.
  for (double size = full; size >= floor - 1e-9; size -= 0.5) {
    if (auto lines = wrap(text_, fontOf(size), width, maximumLines_)) return {size, *lines, false};
  }
  // Not even the floor fits: the lines that do fit, the rest cut on the last line.
  const QFont f = fontOf(floor);
  const QFontMetricsF metrics(f);
  QTextLayout layout(text_, f);
  QTextOption option;
  // Unlike in wrap, a word may be broken here, so the lines before the last stay within the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  Fit fit{floor, {}, true};
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just its own share, so that the
    // ellipsis marks everything left out. Simplifying turns line breaks into spaces, as the rest
    // is drawn in one line.
    if (fit.lines.size() == maximumLines_ - 1) {
      const QString rest = text_.mid(line.textStart()).simplified();
      fit.lines << metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    fit.lines << text_.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return fit;
}

int FitTextLabel::heightForWidth(int width) const {
  const Fit fit = fitFor(width);
  return int(std::ceil(QFontMetricsF(fontOf(fit.pointSize)).lineSpacing() *
                       std::max<qsizetype>(1, fit.lines.size())));
}

// Asks for one line at full size; the extra pixel leaves room for rounding, so the preferred width
// does not itself cause shrinking.
QSize FitTextLabel::sizeHint() const {
  const QFontMetricsF metrics(base_);
  return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.lineSpacing()))};
}

// No minimum width, so a layout may squeeze the label and leave fitFor to shrink or cut the text.
QSize FitTextLabel::minimumSizeHint() const {
  return {0, int(std::ceil(QFontMetricsF(fontOf(base_.pointSizeF() * minimumScale_)).lineSpacing()))};
}

void FitTextLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Fit fit = fitFor(width());
  const QFont f = fontOf(fit.pointSize);
  painter.setFont(f);
  painter.setPen(editorialColor(color_, this));
  const QFontMetricsF metrics(f);
  // Text is drawn from its baseline, so the first line starts one ascent below the top.
  double y = metrics.ascent();
  for (const QString& line : fit.lines) {
    painter.drawText(QPointF(0, y), line);
    y += metrics.lineSpacing();
  }
}

void FitTextLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) update();
}

}  // namespace qm::design
