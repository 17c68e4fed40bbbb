/*
 * Builds the small widgets and number texts shared by the deck screens, and clears their layouts
 * for a rebuild. `label` is the base for the texts in both header rows, and `percentText` and
 * `signedText` are thin layers over `fixedText`. `CoverageBar` keeps the ratio it draws apart from
 * the ratio it is heading for, and its animation moves the first towards the second. `ClickArea`
 * turns mouse events into signals, which `FoldingHeader` inherits; the header only reports a click
 * and doesn't fold anything itself.
 */
#include "decks/screens/DeckKit.h"

#include "design/AccentSpinner.h"
#include "design/EditorialLabel.h"
#include "design/EditorialSectionHeader.h"
#include "design/SymbolView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

design::EditorialLabel* label(const QString& text, double size, FontWeight weight, EditorialColor color,
                              FontDesign fontDesign, double tracking, QWidget* parent) {
  auto* l = new design::EditorialLabel(text, design::editorialFont(size, weight, fontDesign, tracking), color,
                                       parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString fixedText(double value, int decimals) {
  char buffer[64];
  // `to_chars` ignores the locale and writes no terminating zero, so the length comes from the
  // returned pointer.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return QString::fromLatin1(buffer, int(r.ptr - buffer));
}

QString percentText(double ratio) { return fixedText(ratio * 100, 0) + QLatin1Char('%'); }

QString signedText(double value) {
  const QString text = fixedText(value, 2);
  // The sign is read from the text, after rounding: 0 gives "+0.00", while -0.001 gives "-0.00"
  // and gets no second sign.
  return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

CoverageBar::CoverageBar(int height, int animationMs, QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  animation_->setDuration(animationMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
}

void CoverageBar::set(double ratio, QColor fill) {
  fill_ = fill;
  if (ratio != target_) {
    // The slide starts from what is drawn now, not from the old target, so a change in mid-slide
    // doesn't jump: at 0.3 on the way to 0.5, a new ratio of 0.8 runs from 0.3 to 0.8. An
    // unchanged ratio skips this, so repeated calls don't restart the slide.
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(ratio);
    target_ = ratio;
    animation_->start();
  }
  update();
}

void CoverageBar::setShown(double ratio) {
  animation_->stop();
  // Both values move together; if `target_` stayed behind, a later `set` with the old ratio would
  // be taken as no change.
  shown_ = target_ = ratio;
  update();
}

// Works from the target, so the answer doesn't depend on how far the slide has come; 200 wide at
// 0.002 rounds to 0 and is raised to 2.
int CoverageBar::targetFillWidth() const { return std::max(int(std::lround(width() * target_)), 2); }

void CoverageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), design::editorialColor(EditorialColor::Surface, this));
  const double w = std::max(width() * shown_, 2.0);
  p.fillRect(QRectF(0, 0, w, height()),
             fill_.isValid() ? fill_ : design::editorialColor(EditorialColor::Accent, this));
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the widget before release doesn't count as a click. The base call
  // follows the signal, so the widget must outlive its own slots; `clearLayout` defers deletion
  // for that case.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

void ClickArea::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  emit hoverChanged(true);
  QWidget::enterEvent(event);
}

void ClickArea::leaveEvent(QEvent* event) {
  hovering_ = false;
  emit hoverChanged(false);
  QWidget::leaveEvent(event);
}

namespace {
class ColorBar : public QWidget {
 public:
  ColorBar(QColor color, int w, int h, QWidget* parent = nullptr) : QWidget(parent), color_(color) {
    setFixedSize(w, h);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};
}  // namespace

QWidget* groupHeader(const QString& title, const QColor& color, qint64 count) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(new ColorBar(color, 3, 12));
  auto* t = label(title.toUpper(), 10, FontWeight::Bold, EditorialColor::Ink, FontDesign::Default, 2);
  QPalette pal = t->palette();
  pal.setColor(QPalette::WindowText, color);
  t->setPalette(pal);
  t->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
  t->setObjectName(QStringLiteral("groupTitle"));
  h->addWidget(t);
  auto* c = label(QStringLiteral("· ") + QString::number(count), 10, FontWeight::Medium,
                  EditorialColor::InkSecondary, FontDesign::Monospaced);
  c->setObjectName(QStringLiteral("groupCount"));
  h->addWidget(c);
  h->addStretch(1);
  return row;
}

FoldingHeader::FoldingHeader(const QString& number, const QString& title, bool expanded, bool loading,
                             const QString& countText, QWidget* parent)
    : ClickArea(parent) {
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  h->addWidget(new design::EditorialSectionHeader(number, title));
  // Loading wins over the count: with both given, only the spinner shows.
  if (loading) {
    auto* spinner = new design::AccentSpinner(10);
    spinner->setObjectName(QStringLiteral("foldSpinner"));
    h->addWidget(spinner);
  } else if (!countText.isEmpty()) {
    auto* c =
        label(countText, 9, FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Monospaced, 1.5);
    c->setObjectName(QStringLiteral("foldCount"));
    h->addWidget(c);
  }
  h->addStretch(1);
  auto* chevron =
      new design::SymbolView(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 11,
                             EditorialColor::InkSecondary);
  chevron->setObjectName(QStringLiteral("chevron"));
  h->addWidget(chevron);
}

// Empties the layout but leaves it usable for the next build. Spacers are simply deleted, and
// nested layouts are cleared first, since deleting a layout would leave its widgets behind on the
// parent.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Later, not now: the widget may be the one whose click asked for the rebuild.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearLayout(l);
    delete item;
  }
}

}  // namespace qm::decks
