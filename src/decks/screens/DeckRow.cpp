/*
 * Builds one row of a deck list and then updates it in place. The constructor creates the child
 * widgets once and finishes with setCoverage, which fills or hides the sideboard badge, the bar
 * and the count, so later coverage reuses the same widgets. Hover changes go through applyHover,
 * which animates hoverWidth_, and paintEvent reads that width to draw behind the children.
 */
#include "decks/screens/DeckRow.h"

#include "design/EditorialLabel.h"
#include "design/FitTextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

namespace {
// The outlined badges beside the name, held at their natural size.
design::EditorialLabel* badge(const QString& text, FontDesign fontDesign, double tracking,
                              EditorialColor color) {
  auto* b = label(text, 9, FontWeight::Bold, color, fontDesign, tracking);
  b->setContentsMargins(6, 2, 6, 2);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The colour goes into the style sheet as fixed text, read from the default palette because the
  // badge has no parent yet.
  b->setStyleSheet(
      QStringLiteral("border: 1px solid %1;")
          .arg(design::editorialColor(EditorialColor::Rule, design::appearanceOf(QPalette())).name()));
  return b;
}
}  // namespace

DeckRow::DeckRow(const Deck& deck, int rank, std::optional<DeckCoverage> coverage, QWidget* parent)
    : ClickArea(parent), deck_(deck), hoverBar_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("deckRow"));
  setCursor(Qt::PointingHandCursor);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(12, 14, 12, 14);
  body->setSpacing(18);
  outer->addLayout(body);
  auto* rule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
  rule->setFixedHeight(1);
  outer->addWidget(rule);

  rank_ = label(rankText(rank), 12, FontWeight::Medium, EditorialColor::InkTertiary, FontDesign::Monospaced);
  rank_->setObjectName(QStringLiteral("rank"));
  rank_->setFixedWidth(28);
  body->addWidget(rank_, 0, Qt::AlignVCenter);

  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  name_ = new design::FitTextLabel(deck.name, design::editorialFont(22, FontWeight::Heavy, FontDesign::Serif),
                                   EditorialColor::Ink, 1, 0.75);
  name_->setObjectName(QStringLiteral("name"));
  // Ignoring the width hint while holding the stretch lets the name take what the badges leave, so
  // a long name can't widen the row.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->addWidget(name_, 1);
  if (deck.format) {
    auto* format = badge(deck.format->toUpper(), FontDesign::Default, 2, EditorialColor::InkSecondary);
    format->setObjectName(QStringLiteral("format"));
    title->addWidget(format);
  }
  side_ = badge({}, FontDesign::Monospaced, 1.5, EditorialColor::InkTertiary);
  side_->setObjectName(QStringLiteral("side"));
  title->addWidget(side_);
  body->addLayout(title, 1);

  bar_ = new CoverageBar(2, 400);
  bar_->setObjectName(QStringLiteral("coverageBar"));
  bar_->setFixedWidth(160);
  body->addWidget(bar_, 0, Qt::AlignVCenter);
  count_ = label({}, 12, FontWeight::Heavy, EditorialColor::InkSecondary, FontDesign::Serif);
  count_->setObjectName(QStringLiteral("cardCount"));
  count_->setFixedWidth(60);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  body->addWidget(count_, 0, Qt::AlignVCenter);

  hoverBar_->setDuration(180);
  hoverBar_->setEasingCurve(QEasingCurve::OutCubic);
  // hoverWidth_ keeps the last animated value, both for painting and as the start of the next
  // animation.
  connect(hoverBar_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    hoverWidth_ = v.toDouble();
    update();
  });
  connect(this, &ClickArea::hoverChanged, this, &DeckRow::applyHover);
  // Has to come last: it dereferences side_, bar_ and count_, and by now the layouts have made
  // them children of this row, so showing them can't open separate windows.
  setCoverage(std::move(coverage));
}

// Pads but never cuts: 7 gives "07", 123 stays "123".
QString DeckRow::rankText(int rank) { return QString::number(rank).rightJustified(2, QLatin1Char('0')); }

// With 60 main cards and 75 needed in total this gives 60; with no main cards it gives 75.
qint64 DeckRow::cardCount(const DeckCoverage& coverage) {
  return coverage.mainCount() >= 1 ? coverage.mainCount() : coverage.totalNeeded();
}

void DeckRow::setRank(int rank) { rank_->setText(rankText(rank)); }

// Without coverage all three widgets are hidden, and a hidden one keeps its old text until it is
// shown again.
void DeckRow::setCoverage(std::optional<DeckCoverage> coverage) {
  coverage_ = std::move(coverage);
  const bool side = coverage_ && coverage_->sideboardCount() >= 1;
  side_->setVisible(side);
  if (side) side_->setText(QStringLiteral("+%1 SIDE").arg(coverage_->sideboardCount()));
  const bool needed = coverage_ && coverage_->totalNeeded() >= 1;
  bar_->setVisible(needed);
  count_->setVisible(needed);
  if (needed) {
    const double ratio = coverage_->ratio();
    bar_->set(ratio,
              ratio >= kFullCoverage ? coveredGreen() : design::editorialColor(EditorialColor::Accent, this));
    count_->setText(QString::number(cardCount(*coverage_)));
  }
}

void DeckRow::applyHover(bool hovering) {
  rank_->setColor(hovering ? EditorialColor::Accent : EditorialColor::InkTertiary);
  hoverBar_->stop();
  // Starting from the current width avoids a jump: a pointer that leaves at 1.5 pixels shrinks the
  // bar from 1.5 to 0.
  hoverBar_->setStartValue(hoverWidth_);
  hoverBar_->setEndValue(hovering ? 3.0 : 0.0);
  hoverBar_->start();
  update();
}

void DeckRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The last pixel row is left to the rule at the bottom.
  const QRect body(0, 0, width(), height() - 1);
  if (isHovering()) p.fillRect(body, design::editorialColor(EditorialColor::Surface, this));
  // Tests the width and not the hover state, so the bar is still drawn while it shrinks after the
  // pointer has left.
  if (hoverWidth_ > 0)
    p.fillRect(QRectF(0, 0, hoverWidth_, body.height()),
               design::editorialColor(EditorialColor::Accent, this));
}

}  // namespace qm::decks
