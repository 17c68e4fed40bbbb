/*
 * Builds the top of the sheet: a title row whose close button passes its click to the sheet, and a
 * hero that mirrors the edits. The title row is fixed after construction and keeps no reference to
 * the sheet beyond that connection. The hero creates its labels empty, fills them in refresh and
 * runs refresh again on each stateChanged, so text typed elsewhere in the sheet shows here before
 * it is saved.
 */
#include "sheets/CardHeroSection.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/FitTextLabel.h"
#include "design/InkButton.h"
#include "design/SymbolView.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/SheetPieces.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm::sheets {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

// Each call makes a new dot, because a widget can sit in one place only; the parent owns it and
// decides with what it is hidden.
EditorialLabel* separator(QWidget* parent) {
  return new EditorialLabel(QStringLiteral("·"), editorialFont(10, FontWeight::Bold),
                            EditorialColor::InkTertiary, parent);
}

}  // namespace

CardSheetHeader::CardSheetHeader(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* dot = new design::EditorialShape(design::EditorialShape::Kind::Circle, EditorialColor::Accent, this);
  dot->setFixedSize(6, 6);
  row->addWidget(dot, 0, Qt::AlignVCenter);
  row->addWidget(new EditorialLabel(QStringLiteral("CARD DETAIL"), captionFont(10, 2.5),
                                    EditorialColor::InkSecondary, this),
                 0, Qt::AlignVCenter);
  row->addStretch(1);
  design::InkButton::Look look;
  look.symbol = QStringLiteral("xmark");
  look.symbolSize = 11;
  look.ink = design::Ink::of(EditorialColor::InkSecondary);
  look.frame = QSize(24, 24);
  auto* close = new design::InkButton(look, this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setToolTip(QStringLiteral("Close"));
  // The click only asks the sheet to close; nothing is closed or deleted here.
  connect(close, &QAbstractButton::clicked, &sheet, &CardDetailSheet::requestClose);
  row->addWidget(close, 0, Qt::AlignVCenter);
}

CardHero::CardHero(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  name_ = new design::FitTextLabel(QString(), editorialFont(30, FontWeight::Heavy, FontDesign::Serif),
                                   EditorialColor::Ink, 2, 0.6, this);
  name_->setObjectName(QStringLiteral("heroName"));
  reviewMark_ = new design::SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                       EditorialColor::Accent, this);
  reviewMark_->setObjectName(QStringLiteral("heroReviewMark"));
  nameRow->addWidget(name_, 1);
  // Aligned to the top, so the mark stays beside the first line when the name takes more than one.
  nameRow->addWidget(reviewMark_, 0, Qt::AlignTop);
  column->addLayout(nameRow);

  auto* subtitle = new QHBoxLayout;
  subtitle->setSpacing(8);
  setCode_ = new EditorialLabel(QString(), editorialFont(10, FontWeight::Bold, FontDesign::Monospaced, 2),
                                EditorialColor::Accent, this);
  setCode_->setObjectName(QStringLiteral("heroSetCode"));
  number_ = new EditorialLabel(QString(), editorialFont(10, FontWeight::Medium, FontDesign::Monospaced),
                               EditorialColor::InkSecondary, this);
  number_->setObjectName(QStringLiteral("heroNumber"));
  rarity_ = new EditorialLabel(QString(), captionFont(10, 2), EditorialColor::InkSecondary, this);
  rarity_->setObjectName(QStringLiteral("heroRarity"));
  subtitle->addWidget(setCode_);
  subtitle->addWidget(separator(this));
  subtitle->addWidget(number_);
  subtitle->addWidget(separator(this));
  subtitle->addWidget(rarity_);

  // The foil badge and the dot before it share one container, so hiding it leaves no stray
  // separator at the end of the line.
  foil_ = new QWidget(this);
  foil_->setObjectName(QStringLiteral("heroFoil"));
  auto* foilRow = new QHBoxLayout(foil_);
  foilRow->setContentsMargins(0, 0, 0, 0);
  foilRow->setSpacing(8);
  foilRow->addWidget(separator(foil_));
  auto* badge = new QHBoxLayout;
  badge->setSpacing(3);
  badge->addWidget(new design::SymbolView(QStringLiteral("sparkles"), 9, EditorialColor::Accent, foil_), 0,
                   Qt::AlignVCenter);
  badge->addWidget(
      new EditorialLabel(QStringLiteral("FOIL"), captionFont(10, 2), EditorialColor::Accent, foil_));
  foilRow->addLayout(badge);
  subtitle->addWidget(foil_);
  // Takes up the spare width, which keeps the parts together at the left.
  subtitle->addStretch(1);
  column->addLayout(subtitle);

  // Gives the labels their first texts, as no signal has come in yet.
  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &CardHero::refresh);
}

void CardHero::refresh() {
  // Reads the edits rather than the row, so unsaved changes count.
  const CardEdits& e = sheet_.edits();
  name_->setText(e.name.isEmpty() ? QStringLiteral("(unnamed)") : e.name);
  reviewMark_->setVisible(e.needsReview);
  // Set code and rarity are upper-cased for the label alone; the edits keep their own case.
  setCode_->setText(e.setCode.toUpper());
  number_->setText(e.collectorNumber);
  rarity_->setText(e.rarity.toUpper());
  foil_->setVisible(e.foil);
}

}  // namespace qm::sheets
