/*
 * Shows the catalogue card of the open sheet as one content widget that is thrown away and built
 * anew when its inputs change. Each stateChanged signal lands in refresh, which compares a key of
 * those inputs with the key of the last build and calls rebuild only on a difference. With neither
 * a card nor a running load the whole block hides itself.
 */
#include "sheets/CardDetailsBlock.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/ManaSymbolView.h"
#include "env/AppEnvironment.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/SheetPieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm::sheets {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

CardDetailsBlock::CardDetailsBlock(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("cardDetails"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &CardDetailsBlock::refresh);
}

QString CardDetailsBlock::priceText(double price) {
  // Two decimals and no grouping, whatever the user's locale.
  return QStringLiteral("$") + QString::number(price, 'f', 2);
}

void CardDetailsBlock::refresh() {
  const auto& state = sheet_.state();
  // The loading flag counts only while there is no card: with a card on show the second element
  // stays false, so a load running behind it does not rebuild the block.
  auto key = std::make_tuple(state.apiCard, !state.apiCard && state.loadingDetails, sheet_.row().priceUSD);
  // An empty builtFrom_ equals no key, so the constructor's first call gets through to rebuild.
  if (builtFrom_ == key) return;
  builtFrom_ = std::move(key);
  rebuild();
}

void CardDetailsBlock::rebuild() {
  // Deleting the content takes its children along, the oracle text among them. Both pointers are
  // cleared before the early return below, since changeEvent tests oracle_.
  delete content_;
  content_ = nullptr;
  oracle_ = nullptr;
  const auto& state = sheet_.state();
  if (!state.apiCard && !state.loadingDetails) {
    setVisible(false);
    return;
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (state.apiCard) {
    column->addSpacing(24);
    column->addWidget(priceRow(*state.apiCard));
    const auto& oracle = state.apiCard->oracleText;
    if (oracle && !oracle->isEmpty()) {
      column->addSpacing(16);
      oracle_ = new design::ManaInlineText(*oracle, 13, &sheet_.env().manaSymbols(), content_);
      oracle_->setObjectName(QStringLiteral("oracleText"));
      oracle_->setFont(editorialFont(13));
      paintTextIn(oracle_, EditorialColor::Ink);
      column->addWidget(oracle_);
    }
  } else {
    column->addSpacing(16);
    column->addWidget(new LoadingRow(QStringLiteral("Loading card details…"), content_));
  }
  column_->addWidget(content_);
  setVisible(true);
}

// Needs content_ to be set already, as the row becomes its child.
QWidget* CardDetailsBlock::priceRow(const ScryfallAPI::Card& card) {
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("priceRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  if (card.manaCost && !card.manaCost->isEmpty()) {
    auto* cost = new design::ManaCostView(*card.manaCost, 18, &sheet_.env().manaSymbols(), row);
    cost->setObjectName(QStringLiteral("manaCost"));
    layout->addWidget(cost, 0, Qt::AlignVCenter);
  }
  if (card.typeLine) {
    auto* type =
        new EditorialLabel(*card.typeLine, editorialFont(12, FontWeight::Semibold, FontDesign::Serif),
                           EditorialColor::InkSecondary, row);
    type->setObjectName(QStringLiteral("typeLine"));
    type->setWordWrap(true);
    layout->addWidget(type, 1, Qt::AlignVCenter);
  } else {
    // Without a type line the stretch takes up the width, so the price stays at the right edge.
    layout->addStretch(1);
  }
  // The price comes from the sheet's row, not from the catalogue card; a row without one gets no
  // label.
  if (const auto price = sheet_.row().priceUSD) {
    QFont font = editorialFont(16, FontWeight::Heavy, FontDesign::Serif);
    auto* label = new EditorialLabel(priceText(*price), font, EditorialColor::Ink, row);
    label->setObjectName(QStringLiteral("price"));
    label->setToolTip(QStringLiteral("Per-copy USD price (Scryfall snapshot)"));
    layout->addWidget(label, 0, Qt::AlignVCenter);
  }
  return row;
}

void CardDetailsBlock::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Mana text draws in its palette: follow a theme change.
  if (event->type() == QEvent::PaletteChange && oracle_) paintTextIn(oracle_, EditorialColor::Ink);
}

}  // namespace qm::sheets
