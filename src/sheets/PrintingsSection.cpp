/*
 * Lists a card's printings from the sheet's state and brings the list up to date whenever the
 * sheet signals a change. State reaches the widgets through refresh(); clicks go the other way, as
 * calls on the sheet, and their effect shows here once stateChanged fires. byId_ owns the lookup
 * from printing id to row, while shownRows_ holds the rows now in the layout, so a shown row must
 * be in both.
 */
#include "sheets/PrintingsSection.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/InkButton.h"
#include "library/preview/CardHoverPreview.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/PrintingRow.h"
#include "sheets/SheetPieces.h"

#include <QSet>
#include <QVBoxLayout>

namespace qm::sheets {

using design::EditorialColor;

PrintingsSection::PrintingsSection(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("printingsSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  loading_ = new LoadingRow(QStringLiteral("Loading printings…"), this);
  column->addWidget(loading_);
  empty_ = new design::EditorialLabel(QStringLiteral("No printings loaded."), design::editorialFont(11),
                                      EditorialColor::InkTertiary, this);
  empty_->setObjectName(QStringLiteral("noPrintings"));
  empty_->setContentsMargins(0, 12, 0, 12);
  column->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  column->addLayout(rows_);

  design::InkButton::Look look;
  look.symbolSize = 9;
  look.font = captionFont(10, 2.5);
  look.ink = design::Ink::of(EditorialColor::Accent);
  look.padding = QMargins(0, 14, 0, 14);
  look.spacing = 8;
  toggle_ = new design::InkButton(look, this);
  toggle_->setObjectName(QStringLiteral("printingsToggle"));
  toggle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(toggle_, &QAbstractButton::clicked, &sheet_, &CardDetailSheet::togglePrintingsExpanded);
  column->addWidget(toggle_);

  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &PrintingsSection::refresh);
}

QString PrintingsSection::toggleText(bool expanded, std::size_t count) {
  return expanded ? QStringLiteral("SHOW FEWER") : QStringLiteral("SHOW ALL %1 PRINTINGS").arg(count);
}

// A new row starts with empty props and outside the layout; refresh() fills, places and shows it.
// The hover preview is bound to the id here, once, so a row must stay with its printing and can't
// be reused for another.
PrintingRow* PrintingsSection::rowFor(const QUuid& id) {
  if (PrintingRow* row = byId_.value(id)) return row;
  auto* row = new PrintingRow({}, this);
  // Resting on a row shows that printing's card image beside it.
  library::CardHoverPreview::attach(row, id, sheet_.env());
  connect(row, &PrintingRow::useRequested, &sheet_, &CardDetailSheet::switchToPrinting);
  connect(row, &PrintingRow::addCopyRequested, &sheet_, &CardDetailSheet::addCopy);
  byId_.insert(id, row);
  return row;
}

void PrintingsSection::refresh() {
  const auto& state = sheet_.state();
  const auto& all = state.printings;
  // Both notes need an empty list, so a reload with printings already there leaves the rows in
  // view.
  loading_->setVisible(all.empty() && state.loadingPrintings);
  empty_->setVisible(all.empty() && !state.loadingPrintings);

  // Rows of printings no longer listed go; the others stay, shown or not.
  QSet<QUuid> listed;
  for (const auto& p : all) listed.insert(p.id);
  for (auto it = byId_.begin(); it != byId_.end();) {
    if (listed.contains(it.key())) {
      ++it;
      continue;
    }
    // The pointer leaves shownRows_ before the row is deleted, because the comparison and the hide
    // loop below still read that list.
    std::erase(shownRows_, it.value());
    delete it.value();
    it = byId_.erase(it);
  }

  std::vector<PrintingRow*> next;
  for (const auto& p : sheet_.visiblePrintings()) {
    PrintingRow* row = rowFor(p.id);
    row->setProps({p, p.id == state.edits.scryfallId, state.ownedScryfallIds.contains(p.id), state.working});
    next.push_back(row);
  }
  // The layout is touched only when the rows or their order differ. Going from five rows to three
  // hides all five, then adds and shows the three still wanted; the other two wait hidden in
  // byId_.
  if (next != shownRows_) {
    for (PrintingRow* row : shownRows_) {
      rows_->removeWidget(row);
      row->hide();
    }
    for (PrintingRow* row : next) {
      rows_->addWidget(row);
      row->show();
    }
    shownRows_ = std::move(next);
  }

  // With a collapsed count of 3, a list of 3 hides the toggle and a list of 4 shows it.
  const bool hasToggle = std::int64_t(all.size()) > sheet_.printingsCollapsedCount();
  toggle_->setVisible(hasToggle);
  if (hasToggle) {
    design::InkButton::Look look = toggle_->look();
    look.symbol = state.printingsExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    look.text = toggleText(state.printingsExpanded, all.size());
    toggle_->setLook(look);
  }
}

}  // namespace qm::sheets
