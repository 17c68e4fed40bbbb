/*
 * Shows a card's rulings as a column of widgets that is rebuilt whenever the rulings shown would
 * change. The sheet's stateChanged signal drives refresh(), which compares the sheet's state with
 * the key of the last build and returns early when they match. Otherwise it replaces the single
 * content widget that holds the rows. Theme changes take a separate path through changeEvent(),
 * which recolours the existing comments without a rebuild.
 */
#include "sheets/RulingsSection.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/ManaSymbolView.h"
#include "env/AppEnvironment.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/SheetPieces.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qm::sheets {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;

RulingsSection::RulingsSection(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("rulingsSection"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The first build always runs, since builtFrom_ is still empty and so equals no key, not even
  // that of an empty list.
  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &RulingsSection::refresh);
}

void RulingsSection::refresh() {
  const auto& state = sheet_.state();
  // Loading matters only while there is nothing to show.
  auto key = std::make_pair(state.rulings, state.rulings.empty() && state.loadingRulings);
  // stateChanged carries no hint of what changed, so unrelated changes end here and leave the
  // widgets alone.
  if (builtFrom_ == key) return;
  builtFrom_ = std::move(key);

  // Deleting the container takes its rows with it and removes it from the layout. comments_ points
  // into those rows, so it must be cleared in the same step.
  delete content_;
  comments_.clear();
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (state.rulings.empty()) {
    if (state.loadingRulings) {
      column->addWidget(new LoadingRow(QStringLiteral("Loading rulings…"), content_));
    } else {
      auto* none = new EditorialLabel(QStringLiteral("No rulings published."), editorialFont(11),
                                      EditorialColor::InkTertiary, content_);
      none->setObjectName(QStringLiteral("noRulings"));
      none->setContentsMargins(0, 12, 0, 12);
      column->addWidget(none);
    }
  }
  for (const auto& ruling : state.rulings) {
    auto* item = new QWidget(content_);
    item->setObjectName(QStringLiteral("rulingRow"));
    auto* stack = new QVBoxLayout(item);
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(4);
    auto* comment = new design::ManaInlineText(ruling.comment, 12, &sheet_.env().manaSymbols(), item);
    comment->setObjectName(QStringLiteral("rulingComment"));
    comment->setFont(editorialFont(12));
    // This sets a fixed colour in the comment's palette, so the comment has to be kept in
    // comments_ to be recoloured later.
    paintTextIn(comment, EditorialColor::Ink);
    comments_.push_back(comment);
    stack->addWidget(comment);
    auto* date = new EditorialLabel(
        ruling.publishedAt, editorialFont(9, design::FontWeight::Bold, design::FontDesign::Monospaced, 1.5),
        EditorialColor::InkTertiary, item);
    date->setObjectName(QStringLiteral("rulingDate"));
    stack->addWidget(date);
    column->addWidget(item);
    column->addWidget(hairline(content_));
  }
  column_->addWidget(content_);
}

void RulingsSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The colours set by paintTextIn() were resolved for the old theme and don't follow the new one
  // by themselves.
  if (event->type() == QEvent::PaletteChange)
    for (QWidget* comment : comments_) paintTextIn(comment, EditorialColor::Ink);
}

}  // namespace qm::sheets
