/*
 * Shows one printing as a row: a badge, two lines of text and a hairline painted by hand, beside
 * two real buttons. New props go through sync(), which updates the buttons and margins and asks
 * for a repaint; paintEvent() then reads the props directly. Hovering runs an animation whose
 * level fades the background and the bar at the left edge. Clicks are passed on as signals
 * carrying the row's printing, and the row itself changes nothing in the library.
 */
#include "sheets/PrintingRow.h"

#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "design/InkButton.h"
#include "design/SymbolIcon.h"
#include "sheets/SheetPieces.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm::sheets {

using design::EditorialColor;
using design::editorialFont;
using design::FontDesign;
using design::FontWeight;
using design::InkButton;

namespace {

constexpr int kCurrentInset = 8;

// Gives both buttons the same measures, so they differ just in text, colour and symbol.
InkButton::Look actionLook(const QString& text, EditorialColor color, const QString& symbol = {}) {
  InkButton::Look look;
  look.text = text;
  look.font = captionFont(9, 2);
  look.ink = design::Ink::of(color);
  look.padding = QMargins(8, 5, 8, 5);
  look.outlineWidth = 1;
  look.symbol = symbol;
  look.symbolSize = 8;
  look.spacing = 4;
  look.disabledOpacity = 0.4;
  return look;
}

}  // namespace

namespace {

constexpr int kBadgeWidth = 18;
constexpr int kSpacing = 12;

// Shared by the constructor and paintEvent(), so the height reserved for the two lines matches the
// fonts they are painted in.
QFont titleFont() { return editorialFont(14, FontWeight::Semibold, FontDesign::Serif); }
QFont subtitleFont() { return editorialFont(9, FontWeight::Bold, FontDesign::Monospaced, 1.5); }

}  // namespace

PrintingRow::PrintingRow(Props props, QWidget* parent) : QWidget(parent), props_(std::move(props)) {
  setObjectName(QStringLiteral("printingRow"));
  setAttribute(Qt::WA_Hover);
  row_ = new QHBoxLayout(this);
  row_->setSpacing(kSpacing);
  // Badge and titles are painted into the space left of the actions.
  const int titlesHeight = QFontMetrics(titleFont()).height() + 3 + QFontMetrics(subtitleFont()).height();
  // Keeps the row tall enough for both text lines even if the buttons need less. The 3 is the gap
  // paintEvent() leaves between the lines.
  row_->addSpacerItem(new QSpacerItem(0, titlesHeight, QSizePolicy::Expanding, QSizePolicy::Fixed));

  auto* actions = new QVBoxLayout;
  actions->setSpacing(4);
  // The text is left empty here because sync(), at the end of the constructor, sets it from the
  // props.
  use_ = new InkButton(actionLook(QString(), EditorialColor::Accent), this);
  use_->setObjectName(QStringLiteral("useButton"));
  use_->setToolTip(QStringLiteral("Replace this row's printing"));
  add_ = new InkButton(
      actionLook(QStringLiteral("ADD ×1"), EditorialColor::InkSecondary, QStringLiteral("plus")), this);
  add_->setObjectName(QStringLiteral("addCopyButton"));
  add_->setToolTip(QStringLiteral("Add this printing as a separate row in your library"));
  actions->addWidget(use_, 0, Qt::AlignRight);
  actions->addWidget(add_, 0, Qt::AlignRight);
  row_->addLayout(actions);
  // Reads props_ at the time of the click, so after setProps() the signal carries the new
  // printing.
  connect(use_, &QAbstractButton::clicked, this, [this] { emit useRequested(props_.printing); });
  connect(add_, &QAbstractButton::clicked, this, [this] { emit addCopyRequested(props_.printing); });
  sync();
}

void PrintingRow::setProps(Props props) {
  // Equal props cost no new button look, layout or repaint, so a list can pass them again freely.
  if (props == props_) return;
  props_ = std::move(props);
  sync();
}

QString PrintingRow::badgeToolTip() const {
  return props_.owned ? QStringLiteral("You have this printing") : QStringLiteral("Not in your library");
}

QString PrintingRow::titleText() const {
  // Falls back to the upper-cased set code when the printing has no set name.
  return props_.printing.setName.value_or(props_.printing.setCode.toUpper());
}

// 6 pixels, or 14 for the current row. The layout margin, the badge and, through it, the text all
// start from this value and so shift together.
int PrintingRow::leadingInset() const { return 6 + (props_.isCurrent ? kCurrentInset : 0); }

QRect PrintingRow::badgeRect() const { return QRect(leadingInset(), 12, kBadgeWidth, kBadgeWidth); }

void PrintingRow::sync() {
  use_->setLook(actionLook(props_.isCurrent ? QStringLiteral("CURRENT") : QStringLiteral("USE THIS"),
                           props_.isCurrent ? EditorialColor::InkTertiary : EditorialColor::Accent));
  // The current printing cannot replace itself, so its button turns into a disabled label.
  use_->setEnabled(!props_.isCurrent);
  add_->setEnabled(!props_.working);
  // 12 above and below, and a hairline under the row.
  row_->setContentsMargins(leadingInset(), 12, 6, 13);
  update();
}

// The badge is painted and is no widget of its own, so its tooltip has to be found by position.
// Elsewhere on the row an open tooltip is hidden and the event ignored.
bool PrintingRow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // Two pixels more on each side make the 18-pixel badge answer over a 22-pixel square.
    if (badgeRect().adjusted(-2, -2, 2, 2).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), badgeToolTip(), this, badgeRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void PrintingRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void PrintingRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

void PrintingRow::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  if (!hoverAnimation_) {
    // Made on the first hover: most rows of a long list are never hovered.
    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(160);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      hoverLevel_ = v.toDouble();
      update();
    });
  }
  hoverAnimation_->stop();
  // Starts from the level reached so far, so a reversal does not jump: leaving at 0.4 fades from
  // 0.4 to 0.
  hoverAnimation_->setStartValue(hoverLevel_);
  hoverAnimation_->setEndValue(hovering ? 1.0 : 0.0);
  hoverAnimation_->start();
}

// Paints from back to front: hover background, bar, badge, text, hairline. setOpacity() replaces
// the earlier value, so it is set anew before each part that needs another one.
void PrintingRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect proper(0, 0, width(), height() - 1);  // above the hairline
  if (hoverLevel_ > 0) {
    painter.setOpacity(hoverLevel_);
    painter.fillRect(proper, design::editorialColor(EditorialColor::Surface, this));
  }
  const QColor accent = design::editorialColor(EditorialColor::Accent, this);
  const QRect bar(0, 0, 2, proper.height());
  if (props_.isCurrent) {
    painter.setOpacity(1);
    painter.fillRect(bar, accent);
  } else if (hoverLevel_ > 0) {
    // The bar of a hovered row stays fainter than that of the current one: at half the fade it has
    // an opacity of 0.3, and at the end 0.6.
    painter.setOpacity(0.6 * hoverLevel_);
    painter.fillRect(bar, accent);
  }
  painter.setOpacity(1);

  const QRect badge = badgeRect();
  const QColor badgeColor = props_.owned ? accent : design::editorialColor(EditorialColor::InkTertiary, this);
  const QString symbol = props_.owned ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
  painter.drawPixmap(badge.topLeft() + QPoint(2, 2),
                     design::symbolPixmap(symbol, badgeColor, 13, devicePixelRatioF()));

  const auto& p = props_.printing;
  // QRect::right() is the last pixel inside, hence the + 1. With an inset of 6 the text starts at
  // 6 + 18 + 12 = 36, in the current row at 44.
  const int left = badge.right() + 1 + kSpacing;
  // Taken from the button's laid-out position, because its width changes with its text.
  const int right = use_->geometry().left() - kSpacing;
  const QFont title = titleFont();
  const QFontMetrics tm(title);
  painter.setFont(title);
  painter.setPen(props_.isCurrent ? accent : design::editorialColor(EditorialColor::Ink, this));
  // The text is shortened to the width it is drawn in, so a long name ends in an ellipsis instead
  // of being cut off.
  painter.drawText(QRect(left, 12, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(titleText(), Qt::ElideRight, right - left));
  const QFont sub = subtitleFont();
  const QFontMetrics sm(sub);
  const QString dot = QStringLiteral(" · ");
  painter.setFont(sub);
  painter.setPen(design::editorialColor(EditorialColor::InkSecondary, this));
  painter.drawText(QRect(left, 12 + tm.height() + 3, right - left, sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(p.setCode.toUpper() + dot + p.collectorNumber + dot + p.rarity.toUpper(),
                                 Qt::ElideRight, right - left));
  // Fills the bottom pixel that the hover background leaves out: at a height of 60 the background
  // covers 0 to 58 and this line is 59.
  painter.fillRect(QRect(0, height() - 1, width(), 1), design::editorialColor(EditorialColor::Rule, this));
}

}  // namespace qm::sheets
