/*
 * Paints table cells that need more than plain text. The name and type delegates work in two
 * steps: the style draws the background and selection with the text removed, then the delegate
 * draws the text and its pictures on top. The warning triangle's place comes from one function,
 * used for painting and for the tooltip, so the two agree. Mana symbols are rendered once per
 * symbol and pixel ratio, and kept until the symbol cache reports a new version. The dash delegate
 * only adjusts the palette.
 */
#include "library/LibraryDelegates.h"

#include "catalogue/ManaSymbolCache.h"
#include "design/EditorialPalette.h"
#include "design/ManaSymbolView.h"
#include "design/SymbolIcon.h"
#include "library/LibraryTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qm::library {

namespace {

constexpr int kTriangle = 12;
constexpr int kPip = 13;

QColor orange(const QWidget* widget) {
  return design::appearanceOf(widget) == design::Appearance::Dark ? QColor(255, 159, 10)
                                                                  : QColor(255, 149, 0);
}

// The cell's background and selection as the style draws them, without its text.
void drawPanel(QPainter* painter, QStyleOptionViewItem option) {
  // `option` is a copy, so the caller still has the text it draws afterwards.
  option.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

QColor textColor(const QStyleOptionViewItem& option) {
  return option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                    : QPalette::Text);
}

// On a selected row the faint ink gives way to the highlight's text colour, so the cell matches
// the rest of the row.
QColor faint(const QStyleOptionViewItem& option) {
  if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
  return design::editorialColor(design::EditorialColor::InkTertiary, option.widget);
}

}  // namespace

// Places the triangle 4 pixels after the name, or at the right end when the name has to be
// shortened. In a cell 120 wide starting at 0 the text area runs from 4 to 116 and leaves the name
// 96: a name 60 wide puts the triangle at 68, one 200 wide puts it at 104, ending at 116. `option`
// must already have been through initStyleOption, so that its font metrics are those of the drawn
// text.
QRect NameDelegate::triangleRect(const QStyleOptionViewItem& option, const QString& name) {
  const QRect text = option.rect.adjusted(4, 0, -4, 0);
  const int room = std::max(0, text.width() - kTriangle - 4);
  const int nameWidth = std::min(room, option.fontMetrics.horizontalAdvance(name));
  return QRect(text.left() + nameWidth + 4, text.center().y() - kTriangle / 2, kTriangle, kTriangle);
}

void NameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& base,
                         const QModelIndex& index) const {
  QStyleOptionViewItem option = base;
  initStyleOption(&option, index);
  const QString name = option.text;
  const bool flagged = index.data(LibraryTableModel::NeedsReviewRole).toBool();
  drawPanel(painter, option);
  const QRect text = option.rect.adjusted(4, 0, -4, 0);
  // The same room as in triangleRect; if the two differed, a long name would run under the
  // triangle or stop short of it.
  const int room = flagged ? std::max(0, text.width() - kTriangle - 4) : text.width();
  // The view uses this painter for other cells too, so pen and font are restored at the end.
  painter->save();
  painter->setPen(textColor(option));
  painter->setFont(option.font);
  painter->drawText(QRect(text.left(), text.top(), room, text.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(name, Qt::ElideRight, room));
  if (flagged) {
    const qreal dpr = painter->device()->devicePixelRatioF();
    painter->drawPixmap(triangleRect(option, name),
                        design::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                             orange(option.widget), kTriangle, dpr));
  }
  painter->restore();
}

bool NameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& base,
                             const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.data(LibraryTableModel::NeedsReviewRole).toBool())
    return QStyledItemDelegate::helpEvent(event, view, base, index);
  // The option passed in does not yet hold the item's text and font, and without them the
  // triangle's place would come out wrong.
  QStyleOptionViewItem option = base;
  initStyleOption(&option, index);
  if (triangleRect(option, option.text).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), QStringLiteral("Needs review"), view);
    return true;
  }
  // Elsewhere in a flagged cell an open tip is closed, and true marks the event as handled.
  QToolTip::hideText();
  return true;
}

TypeColorDelegate::TypeColorDelegate(ManaSymbolCache* symbols, QObject* parent)
    : QStyledItemDelegate(parent), symbols_(symbols) {
  // A null cache is accepted; there is then no signal to follow.
  if (symbols)
    connect(symbols, &ManaSymbolCache::versionChanged, this, [this] {
      // The old pictures go before the signal is sent, so a repaint it causes renders new ones.
      pips_.clear();
      emit picturesChanged();
    });
}

QPixmap TypeColorDelegate::pip(const QString& symbol, qreal dpr) const {
  // The pixel ratio is part of the key, for example "W@2", so screens of different density don't
  // share a picture. At ratio 2 the pixmap has 26 by 26 device pixels but is still painted in
  // coordinates from 0 to 13.
  const QString key = symbol + QLatin1Char('@') + QString::number(dpr);
  auto it = pips_.find(key);
  if (it != pips_.end()) return *it;
  QPixmap pixmap(QSize(kPip, kPip) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined, so it has to be cleared before the symbol is painted.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  design::paintManaSymbol(p, QRectF(0, 0, kPip, kPip), symbol, symbols_.data());
  p.end();
  return *pips_.insert(key, pixmap);
}

void TypeColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& base,
                              const QModelIndex& index) const {
  QStyleOptionViewItem option = base;
  initStyleOption(&option, index);
  drawPanel(painter, option);
  const bool missing = index.data(LibraryTableModel::MissingRole).toBool();
  QStringList letters = index.data(LibraryTableModel::ColorLettersRole).toStringList();
  // An empty list still gets one symbol, which also keeps the width formula below from seeing a
  // count of zero.
  if (letters.isEmpty()) letters << QStringLiteral("C");

  const QRect area = option.rect.adjusted(4, 0, -4, 0);
  // The symbols get their full width first and the type is shortened to what remains. Three
  // letters take 3 * 13 + 2 * 2 = 43; a cell 120 wide has 112 inside its padding, so 63 are left
  // for the text after the gap of 6.
  const int pipsWidth = int(letters.size()) * kPip + (int(letters.size()) - 1) * 2;
  const int textRoom = std::max(0, area.width() - pipsWidth - 6);
  const QString type = option.fontMetrics.elidedText(option.text, Qt::ElideRight, textRoom);
  const int typeWidth = option.fontMetrics.horizontalAdvance(type);
  painter->save();
  painter->setFont(option.font);
  painter->setPen(missing ? faint(option) : textColor(option));
  painter->drawText(QRect(area.left(), area.top(), textRoom, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    type);
  const qreal dpr = painter->device()->devicePixelRatioF();
  // Starts after the text as drawn, not after its room, so the symbols follow a short type
  // closely.
  int x = area.left() + typeWidth + 6;
  const int y = area.center().y() - kPip / 2;
  for (const QString& letter : letters) {
    painter->drawPixmap(x, y, pip(letter, dpr));
    x += kPip + 2;
  }
  painter->restore();
}

void FaintDashDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // The base call comes first because it fills the palette from the item and could otherwise
  // replace the faint colour. Selected cells are left alone, as their text uses the highlight
  // colour.
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.data(LibraryTableModel::MissingRole).toBool() && !(option->state & QStyle::State_Selected))
    option->palette.setColor(QPalette::Text,
                             design::editorialColor(design::EditorialColor::InkTertiary, option->widget));
}

}  // namespace qm::library
