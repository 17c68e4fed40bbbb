/*
 * Feeds and paints the card rows of a location's list. The model exposes a vector owned elsewhere,
 * and the delegate takes the whole CardRow from it by index, has cardRowTexts turn it into strings
 * and draws them by hand. Pointer movement over the viewport arrives in eventFilter, goes on to
 * hover, and from there drives two animations whose values paint reads through barWidth. The row
 * height is worked out once from the fonts, so the constructor and paint have to agree on the
 * vertical gaps.
 */
#include "locations/LocationCardList.h"

#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "design/SymbolIcon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cstdio>

namespace qm::locations {

using design::EditorialColor;
using design::editorialFont;
using design::FontDesign;
using design::FontWeight;

namespace {

QString dollars(double amount) {
  // "%.2f" without the process locale: snprintf's decimal point follows LC_NUMERIC, which Qt
  // applications leave at "C".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "$%.2f", amount);
  return QString::fromLatin1(buffer);
}

struct Fonts {
  QFont number = editorialFont(10, FontWeight::Medium, FontDesign::Monospaced);
  QFont copies = editorialFont(14, FontWeight::Heavy, FontDesign::Serif);
  QFont name = editorialFont(14, FontWeight::Semibold, FontDesign::Serif);
  QFont printing = editorialFont(9, FontWeight::Bold, FontDesign::Monospaced, 1.5);
  QFont value = editorialFont(12, FontWeight::Heavy, FontDesign::Serif);
};
// Built on the first call and shared afterwards; QFont needs the application object, so these must
// not become plain globals initialised before main.
const Fonts& fonts() {
  static const Fonts f;
  return f;
}

}  // namespace

CardRowTexts cardRowTexts(const CardRow& row, int rank) {
  CardRowTexts t;
  t.number = QString::number(rank).rightJustified(3, QLatin1Char('0'));
  t.copies = QStringLiteral("×") + QString::number(row.quantity);
  t.name = row.name.isEmpty() ? QStringLiteral("(unnamed)") : row.name;
  t.printing = row.setCode.toUpper() + QStringLiteral(" · ") + row.collectorNumber + QStringLiteral(" · ") +
               row.rarity.toUpper();
  if (row.priceUSD) t.value = dollars(*row.priceUSD * static_cast<double>(row.quantity));
  t.needsReview = row.needsReview;
  t.foil = row.foil;
  return t;
}

// The model keeps the pointer, not a copy: the vector must outlive it, and a change to the vector
// has to be followed by another call so that the view drops its old indexes.
void LocationRowsModel::setRows(const std::vector<CardRow>* rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

const CardRow* LocationRowsModel::rowAt(int index) const {
  if (!rows_ || index < 0 || index >= static_cast<int>(rows_->size())) return nullptr;
  return &(*rows_)[static_cast<std::size_t>(index)];
}

int LocationRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
}

QVariant LocationRowsModel::data(const QModelIndex& index, int role) const {
  const CardRow* row = rowAt(index.row());
  if (!row) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row->name;
  return {};
}

HoverableCardRow::HoverableCardRow(QListView* view)
    : QStyledItemDelegate(view), view_(view), viewport_(view->viewport()) {
  // Without tracking, Qt sends move events while a button is held and not on plain hovering.
  view->setMouseTracking(true);
  view->viewport()->installEventFilter(this);
  grow_ = new QVariantAnimation(this);
  shrink_ = new QVariantAnimation(this);
  for (auto* a : {grow_, shrink_}) {
    a->setDuration(kBarMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
  }
  connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    in_ = v.toDouble();
    if (hovered_ >= 0) view_->update(view_->model()->index(hovered_, 0));
  });
  connect(shrink_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    out_ = v.toDouble();
    if (leaving_ >= 0) view_->update(view_->model()->index(leaving_, 0));
  });
  // An early stop() does not emit finished, so hover can restart the shrink without this clearing
  // the row it has just stored.
  connect(shrink_, &QVariantAnimation::finished, this, [this] { leaving_ = -1; });
  const QFontMetrics name(fonts().name);
  const QFontMetrics printing(fonts().printing);
  // Top gap, name, gap, printing line, bottom gap and the rule: font heights of 20 and 12 give 58.
  // paint uses the same 11 and 3, so change both together.
  rowHeight_ = 11 + name.height() + 3 + printing.height() + 11 + 1;
}

double HoverableCardRow::barWidth(int row) const {
  // The hovered row is tested first because both fields can name the same row, when the pointer
  // leaves the list and returns before the bar has gone.
  if (row == hovered_) return 3 * in_;
  if (row == leaving_) return 3 * out_;
  return 0;
}

void HoverableCardRow::hover(int row) {
  if (row == hovered_) return;
  if (hovered_ >= 0) {
    // One leaving row is tracked, so a row still shrinking from an earlier move loses its bar at
    // once and needs a repaint.
    if (leaving_ >= 0 && view_->model()) view_->update(view_->model()->index(leaving_, 0));
    leaving_ = hovered_;
    shrink_->stop();
    // The shrink starts from where the growth had got to: left at 0.4, the bar goes from 1.2
    // points down to 0 without a jump.
    shrink_->setStartValue(in_);
    shrink_->setEndValue(0.0);
    out_ = in_;
    shrink_->start();
  }
  hovered_ = row;
  in_ = 0;
  grow_->stop();
  if (row >= 0) {
    grow_->setStartValue(0.0);
    grow_->setEndValue(1.0);
    grow_->start();
  }
  view_->viewport()->update();
}

bool HoverableCardRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_) {
    if (event->type() == QEvent::MouseMove) {
      // Outside the rows indexAt gives an invalid index whose row is -1, the same value Leave
      // passes.
      hover(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row());
    } else if (event->type() == QEvent::Leave) {
      hover(-1);
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

QSize HoverableCardRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {200, rowHeight_};
}

void HoverableCardRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const auto* model = qobject_cast<const LocationRowsModel*>(index.model());
  const CardRow* row = model ? model->rowAt(index.row()) : nullptr;
  if (!row) return;
  const QWidget* w = view_;
  const CardRowTexts t = cardRowTexts(*row, index.row() + 1);
  const Fonts& f = fonts();
  painter->save();
  QRect line = option.rect.adjusted(0, 0, 0, -1);
  if (index.row() == hovered_) painter->fillRect(line, design::editorialColor(EditorialColor::Surface, w));
  const double bar = barWidth(index.row());
  if (bar > 0)
    painter->fillRect(QRectF(line.left(), line.top(), bar, line.height()),
                      design::editorialColor(EditorialColor::Accent, w));
  painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                    design::editorialColor(EditorialColor::Rule, w));

  const QFontMetrics nameMetrics(f.name);
  const int baseline = line.top() + 11 + nameMetrics.ascent();
  int x = line.left() + 24;
  const int right = line.right() - 24;
  auto drawAt = [&](const QFont& font, EditorialColor color, int left, const QString& text) {
    painter->setFont(font);
    painter->setPen(design::editorialColor(color, w));
    painter->drawText(QPoint(left, baseline), text);
  };
  drawAt(f.number, EditorialColor::InkTertiary, x, t.number);
  x += 32 + 14;
  drawAt(f.copies, EditorialColor::Accent, x, t.copies);
  x += 38 + 14;
  // In a row 400 wide from x 0, the name starts at 122 and right is 375. A value 50 wide is drawn
  // from 325 and ends the name at 311; two marks take 32 more, which leaves 157 for the name.
  int nameRight = right;
  if (t.value) {
    const int width = QFontMetrics(f.value).horizontalAdvance(*t.value);
    drawAt(f.value, EditorialColor::InkSecondary, right - width, *t.value);
    nameRight = right - width - 14;
  }
  // The marks follow the name, which gives way to them.
  const int markSize = 10;
  const int marks = (t.needsReview ? 1 : 0) + (t.foil ? 1 : 0);
  const int marksWidth = marks * (markSize + 6);
  const QString name =
      nameMetrics.elidedText(t.name, Qt::ElideRight, std::max(0, nameRight - x - marksWidth));
  drawAt(f.name, EditorialColor::Ink, x, name);
  int markX = x + nameMetrics.horizontalAdvance(name) + 6;
  const int markTop = baseline - nameMetrics.ascent() + (nameMetrics.height() - markSize) / 2;
  const QColor accent = design::editorialColor(EditorialColor::Accent, w);
  for (const auto& [shown, symbol] :
       {std::pair{t.needsReview, QStringLiteral("exclamationmark.triangle.fill")},
        std::pair{t.foil, QStringLiteral("sparkles")}}) {
    if (!shown) continue;
    painter->drawPixmap(
        QRect(markX, markTop, markSize, markSize),
        design::symbolPixmap(symbol, accent, markSize, painter->device()->devicePixelRatioF()));
    markX += markSize + 6;
  }
  painter->setFont(f.printing);
  painter->setPen(design::editorialColor(EditorialColor::InkSecondary, w));
  const QFontMetrics printingMetrics(f.printing);
  painter->drawText(QPoint(x, baseline + nameMetrics.descent() + 3 + printingMetrics.ascent()),
                    printingMetrics.elidedText(t.printing, Qt::ElideRight, std::max(0, nameRight - x)));
  painter->restore();
}

}  // namespace qm::locations
