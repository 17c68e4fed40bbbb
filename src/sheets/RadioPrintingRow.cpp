/*
 * Paints one selectable printing by hand and reports a left click. The constructors settle the two
 * lines of text once; after that picked_ is the only state that changes, and the row doesn't
 * change it itself: the owner answers clicked() with setPicked(). sizeHint() and paintEvent() work
 * out the same geometry separately, so their paddings, gaps and caption scale must change
 * together.
 */
#include "sheets/RadioPrintingRow.h"

#include "design/EditorialPalette.h"
#include "design/SymbolIcon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qm::sheets {

namespace {
constexpr int kPadding = 8;
constexpr int kMark = 16;
}  // namespace

QString capitalizedWords(const QString& text) {
  QString out = text;
  bool start = true;
  for (QChar& c : out) {
    if (c.isSpace()) {
      start = true;
      // Only white space starts a new word: "MYTHIC rare" becomes "Mythic Rare", but "semi-rare"
      // becomes "Semi-rare".
      continue;
    }
    // QChar's case mapping is Unicode's, independent of the user's locale.
    c = start ? c.toUpper() : c.toLower();
    start = false;
  }
  return out;
}

RadioPrintingRow::RadioPrintingRow(const QString& setCode, const QString& collectorNumber,
                                   const QString& rarity, QWidget* parent)
    : QWidget(parent),
      title_(setCode.toUpper() + QLatin1Char(' ') + collectorNumber),
      rarity_(capitalizedWords(rarity)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RadioPrintingRow::RadioPrintingRow(const QString& name, const QString& setCode,
                                   const QString& collectorNumber, const QString& rarity, QWidget* parent)
    : RadioPrintingRow(setCode, collectorNumber, rarity, parent) {
  // The delegated constructor has left "SET number" in title_, so it must be moved into the second
  // line before the name overwrites it.
  rarity_ = title_ + QStringLiteral(" \u00b7 ") + rarity_;
  title_ = name;
}

void RadioPrintingRow::setPicked(bool picked) {
  if (picked_ == picked) return;
  picked_ = picked;
  update();
}

QString RadioPrintingRow::titleText() const { return title_; }
QString RadioPrintingRow::rarityText() const { return rarity_; }

QSize RadioPrintingRow::sizeHint() const {
  QFont caption = font();
  caption.setPointSizeF(font().pointSizeF() * 0.85);
  // Title line, a gap of 2 and the caption line, the same stack that paintEvent() centres.
  const int h = fontMetrics().height() + 2 + QFontMetrics(caption).height();
  return {kPadding * 2 + kMark + 8 + fontMetrics().horizontalAdvance(title_),
          kPadding * 2 + std::max(h, kMark)};
}

void RadioPrintingRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = design::editorialColor(design::EditorialColor::Accent, this);
  const QColor secondary = design::editorialColor(design::EditorialColor::InkSecondary, this);
  const QColor ink = design::editorialColor(design::EditorialColor::Ink, this);
  // The half-pixel inset puts the 1-pixel outline on pixel centres and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  if (picked_) {
    QColor tint = accent;
    tint.setAlphaF(0.12);
    p.fillPath(path, tint);
    p.setPen(QPen(accent, 1));
  } else {
    QColor grey(Qt::gray);
    grey.setAlphaF(0.18);
    p.setPen(QPen(grey, 1));
  }
  p.drawPath(path);

  const QRect mark(kPadding, (height() - kMark) / 2, kMark, kMark);
  const QIcon icon = picked_ ? design::symbolIcon(QStringLiteral("largecircle.fill.circle"), accent)
                             : design::symbolIcon(QStringLiteral("circle"), secondary);
  icon.paint(&p, mark);

  // QRect::right() is the last column inside, 8 + 16 - 1 = 23, so adding 9 gives 32: padding, mark
  // and a gap of 8, as in sizeHint().
  const int x = mark.right() + 9;
  QFont caption = font();
  caption.setPointSizeF(font().pointSizeF() * 0.85);
  const int lineH = fontMetrics().height();
  const int top = (height() - (lineH + 2 + QFontMetrics(caption).height())) / 2;
  p.setPen(ink);
  p.drawText(QRect(x, top, width() - x - kPadding, lineH), Qt::AlignLeft | Qt::AlignVCenter, title_);
  p.setFont(caption);
  p.setPen(secondary);
  p.drawText(QRect(x, top + lineH + 2, width() - x - kPadding, QFontMetrics(caption).height()),
             Qt::AlignLeft | Qt::AlignVCenter, rarity_);
}

void RadioPrintingRow::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the row cancels the click, as with a button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace qm::sheets
