/*
 * Shows one pending tile as a row: name, detail line, quantity with minus and plus, and a remove
 * button. Clicks do not touch the row's own labels; they ask the batch for a change, and the row
 * shows a new state only when `setTile` hands it the changed tile. `refresh` is the one place that
 * carries `tile_` into the child widgets, while `paintEvent` adds the accent bar and the hairline
 * around them.
 */
#include "recognition/ui/EditorialPendingTileRow.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "recognition/PendingBatch.h"
#include "recognition/ui/ScanButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::scan {

using design::EditorialColor;
using design::editorialFont;
using design::FontDesign;
using design::FontWeight;

// A minimum width of 0 lets the layout squeeze the label below the width of its text, which is
// what makes eliding possible; the height stays that of a normal label.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

// Draws the text itself instead of calling QLabel, so `text()` keeps the full name and the cut is
// worked out afresh for the current width. Alignment and colour are fixed here, so setting them on
// the label has no effect.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(design::editorialColor(EditorialColor::Ink, this));
  p.setFont(font());
  const QRect r = contentsRect();
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

namespace {

// Shared by minus and plus, so that the two differ only in their symbol.
ScanButton::Look stepLook(const QString& symbol) {
  ScanButton::Look look;
  look.symbol = symbol;
  look.symbolSize = 9;
  look.ink = ScanInk::of(EditorialColor::InkSecondary);
  look.outlineWidth = 1;
  look.outlineInk = ScanInk::of(EditorialColor::Rule);
  look.frame = QSize(20, 20);
  return look;
}

}  // namespace

EditorialPendingTileRow::EditorialPendingTileRow(const PendingTile& tile, PendingBatch& batch,
                                                 QWidget* parent)
    : QWidget(parent), tile_(tile), batch_(batch) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 1);  // the hairline is painted in the bottom pixel
  outer->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(20, 12, 20, 12);
  line->setSpacing(10);
  outer->addLayout(line);

  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  title_ = new ElidedLabel(this);
  title_->setObjectName(QStringLiteral("tileTitle"));
  // QLabel would otherwise guess the format and could measure a name that looks like markup as
  // rich text, while `paintEvent` draws the characters as they are.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(editorialFont(14, FontWeight::Semibold, FontDesign::Serif));
  // The name takes what it needs and gives way first; the badge follows it at full width.
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  titleRow->addWidget(title_);
  ScanButton::Look badge;
  badge.text = QStringLiteral("REVIEW");
  badge.font = editorialFont(8, FontWeight::Bold, FontDesign::Default, 1.5);
  badge.ink = ScanInk::of(EditorialColor::Accent);
  badge.padding = QMargins(5, 2, 5, 2);
  badge.outlineWidth = 1;
  badge_ = new ScanButton(badge, this);
  badge_->setObjectName(QStringLiteral("tileReviewBadge"));
  badge_->setBadge(true);
  titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
  // Takes up the spare width, so the badge stays beside the name instead of drifting to the right.
  titleRow->addStretch(1);
  text->addLayout(titleRow);
  detail_ =
      new design::EditorialLabel(QString(), editorialFont(9, FontWeight::Bold, FontDesign::Default, 1.5),
                                 EditorialColor::InkSecondary, this);
  detail_->setObjectName(QStringLiteral("tileDetail"));
  text->addWidget(detail_);
  // The text column is the only stretching item in the line, which pushes the quantity and the
  // buttons to the right edge.
  line->addLayout(text, 1);

  minus_ = new ScanButton(stepLook(QStringLiteral("minus")), this);
  minus_->setObjectName(QStringLiteral("tileMinus"));
  line->addWidget(minus_, 0, Qt::AlignVCenter);
  quantity_ = new design::EditorialLabel(QString(), editorialFont(13, FontWeight::Heavy, FontDesign::Serif),
                                         EditorialColor::Ink, this);
  quantity_->setObjectName(QStringLiteral("tileQuantity"));
  quantity_->setAlignment(Qt::AlignCenter);
  // Keeps the minus and plus buttons from shifting while the number is narrower than this.
  quantity_->setMinimumWidth(30);
  line->addWidget(quantity_, 0, Qt::AlignVCenter);
  plus_ = new ScanButton(stepLook(QStringLiteral("plus")), this);
  plus_->setObjectName(QStringLiteral("tilePlus"));
  line->addWidget(plus_, 0, Qt::AlignVCenter);
  ScanButton::Look removeLook;
  removeLook.symbol = QStringLiteral("xmark");
  removeLook.symbolSize = 9;
  removeLook.ink = ScanInk::of(EditorialColor::InkTertiary);
  removeLook.frame = QSize(22, 22);
  remove_ = new ScanButton(removeLook, this);
  remove_->setObjectName(QStringLiteral("tileRemove"));
  line->addWidget(remove_, 0, Qt::AlignVCenter);

  // The row acts on the tile as it is now, not as it was when the row was built.
  connect(minus_, &QAbstractButton::clicked, this,
          [this] { batch_.setQuantity(tile_.id, tile_.quantity - 1); });
  // Both buttons send an absolute number, not a step: at 3, plus asks for 4 and minus for 2. The
  // row sets no limits of its own, so at 1 minus asks for 0. A further click counts on from the
  // new number only after `setTile` has delivered it.
  connect(plus_, &QAbstractButton::clicked, this,
          [this] { batch_.setQuantity(tile_.id, tile_.quantity + 1); });
  connect(remove_, &QAbstractButton::clicked, this, &EditorialPendingTileRow::removeTile);
  // The labels were created empty, so this gives them their first content; it must come after all
  // the widgets exist.
  refresh();
}

void EditorialPendingTileRow::setTile(const PendingTile& tile) {
  // An equal tile changes nothing on screen, so setting it again costs no relayout or repaint.
  if (tile == tile_) return;
  tile_ = tile;
  refresh();
}

void EditorialPendingTileRow::removeTile() {
  // Works on a copy of the list and hands it back whole. Matching is by id, so a quantity changed
  // in the meantime does not matter, and an id no longer in the batch leaves the list as it was.
  std::vector<PendingTile> rest = batch_.tiles();
  std::erase_if(rest, [&](const PendingTile& t) { return t.id == tile_.id; });
  batch_.setTiles(std::move(rest));
}

// Set code "abc", number "12" and rarity "rare" give "ABC · 12 · RARE"; an unknown card has a dash
// in place of the rarity. The second half relies on a tile without a recognised card holding an
// unknown one.
QString EditorialPendingTileRow::detailText(const PendingTile& tile) {
  static const QString sep = QStringLiteral(" \u00B7 ");
  if (const RecognizedCard* c = tile.kind.recognizedCard())
    return c->setCode.toUpper() + sep + c->collectorNumber + sep + c->rarity.toUpper();
  const PendingTile::Unknown* u = tile.kind.unknownCard();
  return u->setCode.toUpper() + sep + u->collectorNumber + sep + QStringLiteral("\u2014");
}

QString EditorialPendingTileRow::quantityText(std::int64_t quantity) {
  return QStringLiteral("\u00D7") + QString::number(quantity);
}

QWidget* EditorialPendingTileRow::reviewBadge() const { return badge_; }

// The width doubles as a flag: `paintEvent` takes 0 to mean no bar.
int EditorialPendingTileRow::accentBarWidth() const { return tile_.kind.isUnknown() ? 3 : 0; }

void EditorialPendingTileRow::refresh() {
  const bool review = tile_.kind.isUnknown();
  title_->setText(displayLabel(tile_));
  // The tooltip holds the whole name, since the label may show it cut off.
  title_->setToolTip(displayLabel(tile_));
  badge_->setVisible(review);
  detail_->setText(detailText(tile_));
  detail_->setColor(review ? EditorialColor::Accent : EditorialColor::InkSecondary);
  quantity_->setText(quantityText(tile_.quantity));
  // The accent bar is painted by the row itself and not by a child, so the row needs its own
  // repaint when the tile's kind changes.
  update();
}

// The bar stops one pixel short of the bottom, leaving the hairline unbroken: in a row 60 high it
// covers 0 to 58 and the line lies at 59.
void EditorialPendingTileRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (const int bar = accentBarWidth())
    p.fillRect(QRect(0, 0, bar, height() - 1), design::editorialColor(EditorialColor::Accent, this));
  p.fillRect(QRect(0, height() - 1, width(), 1), design::editorialColor(EditorialColor::Rule, this));
}

}  // namespace qm::scan
