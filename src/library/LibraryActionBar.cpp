/*
 * Lays out a row with the selection count on the left and the actions on the right, and turns each
 * click or menu choice into a signal. The export menu is filled once in the constructor, while the
 * move menu stays empty until setBoxes supplies the locations. setSelectionCount decides which
 * actions can be used: moving and deleting need a selection, the others stay enabled without one.
 */
#include "library/LibraryActionBar.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace qm::library {

LibraryActionBar::LibraryActionBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("actionBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  count_ = new design::EditorialLabel(QString(), design::editorialFont(11),
                                      design::EditorialColor::InkSecondary, this);
  count_->setObjectName(QStringLiteral("selectedCount"));
  row->addWidget(count_);
  row->addStretch(1);

  // Adds the button to the row at once, so the order of the calls is the order on screen. That is
  // why the delete button is made last, after the export and move buttons.
  auto button = [this, row](const char* name, const QString& text, const char* symbol) {
    auto* b = new QPushButton(design::symbolIcon(QString::fromLatin1(symbol)), text, this);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
  };
  auto* review = button("reviewQueue", QStringLiteral("Review queue"), "exclamationmark.triangle");
  auto* add = button("addCard", QStringLiteral("Add card"), "plus");
  connect(review, &QPushButton::clicked, this, &LibraryActionBar::reviewQueueRequested);
  connect(add, &QPushButton::clicked, this, &LibraryActionBar::addCardRequested);

  auto* exportButton = new QToolButton(this);
  exportButton->setObjectName(QStringLiteral("exportLibrary"));
  exportButton->setText(QStringLiteral("Export library"));
  exportButton->setIcon(design::symbolIcon(QStringLiteral("square.and.arrow.up")));
  exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  exportButton->setPopupMode(QToolButton::InstantPopup);
  exportMenu_ = new QMenu(exportButton);
  // Each action captures its own copy of `format`, because the loop variable is gone by the time
  // the action is triggered.
  for (CardExport::Format format : CardExport::Format::allCases())
    connect(exportMenu_->addAction(menuText(format.title())), &QAction::triggered, this,
            [this, format] { emit exportRequested(format); });
  exportButton->setMenu(exportMenu_);
  row->addWidget(exportButton);

  move_ = new QToolButton(this);
  move_->setObjectName(QStringLiteral("moveSelection"));
  move_->setText(QStringLiteral("Move selection to\u2026"));
  move_->setPopupMode(QToolButton::InstantPopup);
  moveMenu_ = new QMenu(move_);
  move_->setMenu(moveMenu_);
  row->addWidget(move_);

  delete_ = button("deleteSelected", QStringLiteral("Delete selected"), "trash");
  connect(delete_, &QPushButton::clicked, this, &LibraryActionBar::deleteRequested);
  // Touches the count label, the move button and the delete button, so it must follow the creation
  // of all three.
  setSelectionCount(0);
}

// Works on a copy, since replace changes the string in place: "Salt & Pepper" becomes "Salt &&
// Pepper", which the menu shows with a single "&".
QString LibraryActionBar::menuText(const QString& name) {
  QString text = name;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Zero or less counts as no selection: the label is emptied and hidden, and both actions that need
// selected rows are disabled.
void LibraryActionBar::setSelectionCount(int count) {
  count_->setText(count > 0 ? QStringLiteral("%1 selected").arg(count) : QString());
  count_->setVisible(count > 0);
  move_->setEnabled(count > 0);
  delete_->setEnabled(count > 0);
}

void LibraryActionBar::setBoxes(const std::vector<Box>& boxes) {
  // Clearing deletes the actions the menu owns and their connections with them, so repeated calls
  // don't pile up entries. Each new action keeps a copy of its box, which stays valid after the
  // caller's vector is gone; a renamed location is therefore announced with its old data until
  // this runs again.
  moveMenu_->clear();
  for (const Box& box : boxes)
    connect(moveMenu_->addAction(menuText(box.name)), &QAction::triggered, this,
            [this, box] { emit moveRequested(box); });
}

}  // namespace qm::library
