/*
 * Loads library rows, totals and boxes through a worker, shows them in a table and keeps
 * selection, sort and inspector in step while they change. The state lives in the screen's own
 * fields, and the widgets are filled again from those. Filter edits, saved cards, bulk actions and
 * each showing of the tab lead to reloadRows, whose result reaches the model, the bars and the
 * inspector through applyReload. A header click reorders the rows already held, without a store
 * call. A single chosen row opens in the inspector, after a question if the open card has unsaved
 * edits.
 */
#include "library/LibraryView.h"

#include "database/BoxStore.h"
#include "env/AppEnvironment.h"
#include "library/EmptyResultCard.h"
#include "library/LibraryActionBar.h"
#include "library/LibraryDelegates.h"
#include "library/LibraryExport.h"
#include "library/LibraryFilterBar.h"
#include "library/LibrarySummaryStrip.h"
#include "library/LibraryTableModel.h"
#include "sheets/ManualAddCardSheet.h"
#include "sheets/ReviewQueueSheet.h"
#include "sheets/SheetServices.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace qm::library {

// Starts no load itself: showEvent does that. The store handles are shared pointers, so a worker
// that copies them keeps the stores alive without touching the view.
LibraryView::LibraryView(app::AppEnvironment& env, Options options, QWidget* parent)
    : QWidget(parent),
      env_(env),
      options_(std::move(options)),
      cards_(env.cardStore()),
      boxStore_(env.boxStore()) {
  if (!options_.saveDialog) options_.saveDialog = design::fileSaveDialog();
  setObjectName(QStringLiteral("libraryView"));
  // Single-shot, so each start() from setFilters pushes the reload back by a full interval instead
  // of letting the timer repeat.
  searchDebounce_.setSingleShot(true);
  searchDebounce_.setInterval(kSearchDebounceMs);
  connect(&searchDebounce_, &QTimer::timeout, this, &LibraryView::reloadRows);
  build();
}

LibraryView::~LibraryView() = default;

// Creates the widgets once and wires them to the handlers below. The order matters in places: the
// table needs its model before its selection model can be connected, and the splitter needs both
// of its halves.
void LibraryView::build() {
  auto* left = new QWidget(this);
  auto* column = new QVBoxLayout(left);
  column->setSpacing(8);
  summaryStrip_ = new LibrarySummaryStrip(left);
  filterBar_ = new LibraryFilterBar(left);
  actionBar_ = new LibraryActionBar(left);
  column->addWidget(summaryStrip_);
  column->addWidget(filterBar_);
  column->addWidget(actionBar_);

  model_ = new LibraryTableModel(this);
  table_ = new QTableView(left);
  table_->setObjectName(QStringLiteral("libraryTable"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The view's own sorting stays off because it would call sort() on the model; headerClicked and
  // resort order the rows instead.
  table_->setSortingEnabled(false);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  // Every row equally tall, so the view never measures rows.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(26);
  QHeaderView* header = table_->horizontalHeader();
  // With view sorting off, clickable sections are what makes sectionClicked fire.
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  // One width for each entry of the Column enum, in its order, so a new column needs a width here.
  // The last one gives way to the stretched section.
  const int widths[LibraryTableModel::ColumnCount] = {240, 90, 150, 90, 50, 90, 140, 130};
  for (int c = 0; c < LibraryTableModel::ColumnCount; ++c) header->resizeSection(c, widths[c]);
  connect(header, &QHeaderView::sectionClicked, this, &LibraryView::headerClicked);
  // The table doesn't take ownership of a column delegate; passing it as the parent is what gets
  // the delegate deleted.
  table_->setItemDelegateForColumn(LibraryTableModel::Name, new NameDelegate(table_));
  auto* typeDelegate = new TypeColorDelegate(options_.symbols, table_);
  // A picture can arrive after its cell was painted, so the viewport is repainted when the
  // delegate reports a change.
  connect(typeDelegate, &TypeColorDelegate::picturesChanged, table_->viewport(),
          qOverload<>(&QWidget::update));
  table_->setItemDelegateForColumn(LibraryTableModel::Type, typeDelegate);
  table_->setItemDelegateForColumn(LibraryTableModel::Value, new FaintDashDelegate(table_));
  // setModel installs a new selection model, so this connection would be lost if the model were
  // set again later.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &LibraryView::tableSelectionChanged);

  emptyCard_ = new EmptyResultCard(left);
  // Table and card share one grid cell, which lays the card over the middle of the table;
  // updateEmptyCard raises it so that it isn't covered.
  auto* stack = new QGridLayout;
  stack->addWidget(table_, 0, 0);
  stack->addWidget(emptyCard_, 0, 0, Qt::AlignCenter);
  column->addLayout(stack, 1);
  emptyCard_->hide();

  inspector_ = new LibraryInspector(env_, options_.detailSheet, this);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->addWidget(left);
  splitter_->addWidget(inspector_);
  // Extra width from a larger window goes to the table side; the inspector keeps its width.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // A drag can narrow the inspector to its minimum but never shut it: only the sheet's own
  // close, which asks about unsaved edits, does that.
  splitter_->setChildrenCollapsible(false);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(splitter_);

  connect(filterBar_, &LibraryFilterBar::filtersEdited, this, &LibraryView::setFilters);
  connect(filterBar_, &LibraryFilterBar::clearFiltersClicked, this, &LibraryView::clearFilters);
  connect(emptyCard_, &EmptyResultCard::clearFiltersClicked, this, &LibraryView::clearFilters);
  connect(emptyCard_, &EmptyResultCard::retryClicked, this, &LibraryView::reloadRows);
  connect(actionBar_, &LibraryActionBar::moveRequested, this, &LibraryView::moveSelectedRows);
  connect(actionBar_, &LibraryActionBar::deleteRequested, this, &LibraryView::confirmDelete);
  connect(actionBar_, &LibraryActionBar::exportRequested, this, &LibraryView::exportLibrary);
  connect(actionBar_, &LibraryActionBar::addCardRequested, this, &LibraryView::presentManualAddCard);
  connect(actionBar_, &LibraryActionBar::reviewQueueRequested, this, &LibraryView::presentReviewQueue);
  // The menu command has already switched to this tab.
  connect(&env_.notifications(), &app::AppNotifications::openManualAddCard, this,
          &LibraryView::presentManualAddCard);
}

void LibraryView::presentManualAddCard() {
  // The close callback needs the sheet, which doesn't exist until its constructor returns. The
  // shared QPointer is captured empty and filled by the assignment, and it turns null again once
  // the sheet is deleted.
  auto sheet = std::make_shared<QPointer<sheets::ManualAddCardSheet>>();
  *sheet = new sheets::ManualAddCardSheet(
      std::make_shared<sheets::EnvSheetServices>(env_),
      [self = QPointer(this)] {
        if (self) self->reloadRows();
      },
      [sheet] {
        if (*sheet) (*sheet)->closeWhenIdle();
      },
      window());
  (*sheet)->open();
}

void LibraryView::presentReviewQueue() {
  auto sheet = std::make_shared<QPointer<sheets::ReviewQueueSheet>>();
  *sheet = new sheets::ReviewQueueSheet(
      std::make_shared<sheets::EnvSheetServices>(env_),
      [sheet] {
        // The callback comes from the sheet itself, so deletion waits for the event loop rather
        // than pulling the object from under its own call.
        if (*sheet) (*sheet)->deleteLater();
      },
      window());
  // Rows resolved or deleted there show their new state once the sheet has gone.
  connect(*sheet, &QObject::destroyed, this, &LibraryView::reloadRows);
  (*sheet)->open();
}

void LibraryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every showing of the tab loads afresh: rows may have been scanned or edited elsewhere.
  reloadRows();
}

// --- Filters and sorting ---

void LibraryView::setFilters(const LibraryFilters& next) {
  // Both comparisons need the old filters, so they come before the assignment.
  const bool keyChanged = next.filterKey() != filters_.filterKey();
  const bool searchChanged = next.searchText != filters_.searchText;
  filters_ = next;
  // Pushes the set back into the bar, so that changes made elsewhere, such as clearFilters, show
  // in its controls too.
  filterBar_->setFilters(filters_);
  if (keyChanged) reloadRows();
  if (searchChanged) searchDebounce_.start();  // restarts: one reload after the last keystroke
  // Whether any filter is set decides if an empty table gets the card, so it is judged now and
  // again when a reload lands.
  updateEmptyCard();
}

void LibraryView::clearFilters() {
  // One change of the whole set: at most one immediate reload, plus the debounced one when
  // the search text was cleared.
  setFilters(LibraryFilters{});
}

void LibraryView::headerClicked(int column) {
  QHeaderView* header = table_->horizontalHeader();
  const auto key = LibraryTableModel::sortKeyOf(column);
  if (key) {
    // The current key flips its direction; another key starts ascending. Two clicks on one new
    // column therefore give ascending, then descending.
    sort_ = sort_.key == *key ? LibrarySort{*key, !sort_.ascending} : LibrarySort{*key, true};
    resort();
  }
  // The header moves its indicator on any click; it shows the screen's sort instead.
  int shown = -1;
  // An inert column yields no key and so can't match. If no column carries the sort's key, shown
  // stays -1 and the indicator is hidden.
  for (int c = 0; c < LibraryTableModel::ColumnCount; ++c)
    if (LibraryTableModel::sortKeyOf(c) == sort_.key) shown = c;
  header->setSortIndicatorShown(shown >= 0);
  header->setSortIndicator(shown, sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Sorts the filtered rows in hand on a worker, with a copy of the current sort. The ticket from
// sorts_ lets a later click supersede this one.
void LibraryView::resort() {
  auto base = model_->rows().filtered;
  app::runAsync(
      this, sorts_.next(), [base, sort = sort_] { return sortRows(base, sort); },
      [this](DisplayRows sorted) {
        // Rows of a newer reload are already sorted by the newer sort.
        if (sorted.filtered != model_->rows().filtered) return;
        model_->setRows(std::move(sorted));
        // setRows replaces the rows, and the selected ids now sit at other row numbers, so the
        // selection is put back by id.
        putSelectionOnView();
        emit resorted();
      },
      [](const app::Failure&) {});
}

// --- Reload ---

void LibraryView::reloadRows() {
  emit reloadStarted();
  // Filters, sort and store handles are captured by value: the worker reads no member of the view,
  // and edits made meanwhile don't alter a running reload.
  app::runAsync(
      this, reloads_.next(),
      [cards = cards_, boxes = boxStore_, filters = filters_, sort = sort_] {
        return runReload(*cards, *boxes, filters, sort);
      },
      [this](ReloadResult result) { applyReload(std::move(result)); }, [](const app::Failure&) {});
}

// Takes over the parts of a reload that succeeded. Rows, summary and boxes are tested separately,
// so a part that failed leaves its earlier value on show.
void LibraryView::applyReload(ReloadResult result) {
  if (result.rows) {
    // A sort still running was started on the rows about to be replaced, so its result is dropped.
    sorts_.invalidate();
    rowsError_.reset();
    // The reload sorted by the sort_ of its start. A header click since then makes the two differ,
    // and the new rows are sorted once more below. Read before the move empties result.rows.
    const bool sortMoved = result.rows->sort != sort_;
    model_->setRows(std::move(*result.rows));
    putSelectionOnView();
    if (sortMoved) resort();
  } else {
    // The table keeps its rows, the inspector its row and its sheet's edits.
    rowsError_ = app::userText(result.rowsError);
  }
  if (result.summary) summary_ = *result.summary;
  if (result.boxes) {
    boxes_ = std::move(*result.boxes);
    model_->setBoxes(boxes_);
    filterBar_->setBoxes(boxes_);
    actionBar_->setBoxes(boxes_);
  }
  summaryStrip_->show(summary_, std::int64_t(boxes_.size()));

  // Moving out of *result.rows leaves the optional engaged, so this still tells whether the row
  // query succeeded.
  if (result.rows && detailRow_) {
    const DisplayRows& rows = model_->rows();
    // Only rows that pass the filters are searched, so an open card that they now hide closes just
    // like a deleted one.
    const std::vector<CardRow>& inStoreOrder = *rows.filtered;
    auto sameId = std::find_if(inStoreOrder.begin(), inStoreOrder.end(),
                               [&](const CardRow& r) { return r.id == detailRow_->id; });
    // A row that took over the same printing, box and foil state under another id stands in when
    // the open id is gone. The id match is preferred, as it is the very row that was open.
    auto merged = std::find_if(inStoreOrder.begin(), inStoreOrder.end(), [&](const CardRow& r) {
      return r.scryfallId == detailRow_->scryfallId && r.boxId == detailRow_->boxId &&
             r.foil == detailRow_->foil;
    });
    if (sameId != inStoreOrder.end())
      setDetailRow(*sameId);
    else if (merged != inStoreOrder.end())
      setDetailRow(*merged);
    else
      setDetailRow(std::nullopt);
  }
  updateEmptyCard();
  emit reloadFinished();
}

// A failed query outranks an empty result. An empty table without filters gets no card, since
// there is nothing to clear.
void LibraryView::updateEmptyCard() {
  if (rowsError_) {
    emptyCard_->showFailure(*rowsError_);
    emptyCard_->show();
  } else if (model_->rowCount() == 0 && filters_.hasAnyFilter()) {
    emptyCard_->showNoResults(filters_.showBackfillHint());
    emptyCard_->show();
  } else {
    emptyCard_->hide();
  }
  emptyCard_->raise();
}

// --- Selection and inspector ---

void LibraryView::putSelectionOnView() {
  // Puts the screen's selection back after a reset; not a change of the selection.
  puttingSelection_ = true;
  QItemSelection rows;
  const DisplayRows& display = model_->rows();
  // Ids the current rows lack are skipped here but stay in selection_. With three ids chosen and
  // one filtered out, two rows are highlighted while the action bar counts three.
  for (std::int64_t id : selection_)
    if (auto index = display.indexOf(id))
      rows.select(model_->index(*index, 0), model_->index(*index, LibraryTableModel::ColumnCount - 1));
  table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  puttingSelection_ = false;
  actionBar_->setSelectionCount(int(selection_.size()));
}

// Takes over a selection made by the user in the table. The flag keeps out the signals that
// putSelectionOnView causes, which would otherwise cut selection_ down to the visible rows.
void LibraryView::tableSelectionChanged() {
  if (puttingSelection_) return;
  QSet<std::int64_t> ids;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    ids.insert(model_->rowAt(index.row()).id);
  if (ids == selection_) return;
  selection_ = ids;
  actionBar_->setSelectionCount(int(selection_.size()));
  selectionChanged();
}

// The same change as a click, but started from code: the table is updated under the flag, then the
// inspector follows.
void LibraryView::select(const QSet<std::int64_t>& ids) {
  if (ids == selection_) return;
  selection_ = ids;
  putSelectionOnView();
  selectionChanged();
}

// Moves the inspector only for exactly one chosen row that is on view; an empty or multiple
// selection leaves the open card as it is.
void LibraryView::selectionChanged() {
  if (selection_.size() != 1) return;
  const auto index = model_->rows().indexOf(*selection_.begin());
  if (!index) return;
  const CardRow& found = model_->rowAt(*index);
  // Choosing the open card again asks nothing. For another card, the choice waits in
  // pendingNextRow_ until the dialog is answered.
  if (detailRow_ && cardDetailDirty_ && found.id != detailRow_->id) {
    pendingNextRow_ = found;
    showDirtyDialog();
    return;
  }
  setDetailRow(found);
}

// Opens, refreshes or closes the inspector. Opening and closing are told apart from the old row,
// so both are worked out before it is overwritten.
void LibraryView::setDetailRow(std::optional<CardRow> row) {
  const bool closing = detailRow_.has_value() && !row.has_value();
  const bool opening = !detailRow_.has_value() && row.has_value();
  detailRow_ = std::move(row);
  inspector_->show(detailRow_, sheetCallbacks());
  if (opening) {
    const int total = splitter_->width();
    // Width is handed out only on opening, which leaves a splitter position dragged by the user
    // alone while cards change. The max keeps the table's share from going negative in a narrow
    // window.
    splitter_->setSizes({std::max(0, total - LibraryInspector::kIdealWidth), LibraryInspector::kIdealWidth});
  }
  // Without clearing the selection, a click on the same row would be no change and couldn't reopen
  // the card. The nested call ends early in selectionChanged, because the selection is then empty.
  if (closing && selection_.size() == 1) select({});
}

DetailSheetCallbacks LibraryView::sheetCallbacks() {
  // The sheet holds these callbacks, so each checks the guarded pointer before it touches the
  // view.
  QPointer<LibraryView> self(this);
  DetailSheetCallbacks callbacks;
  callbacks.onSaved = [self] {
    if (self) self->cardSavedOrDeleted();
  };
  // Saving and deleting share one path: the reload finds out whether the card still exists.
  callbacks.onDeleted = callbacks.onSaved;
  callbacks.onClose = [self] {
    if (!self) return;
    self->cardDetailDirty_ = false;
    self->setDetailRow(std::nullopt);
  };
  callbacks.dirtyOut = [self](bool dirty) {
    if (self) self->cardDetailDirty_ = dirty;
  };
  return callbacks;
}

void LibraryView::cardSavedOrDeleted() {
  cardDetailDirty_ = false;
  reloadRows();
}

void LibraryView::showMessage(QMessageBox* box) {
  // Keeps one dialog at a time. The QPointer clears itself when a closed box is deleted, so the
  // delete then gets null, which does nothing.
  delete dialog_.data();
  dialog_ = box;
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

void LibraryView::showDirtyDialog() {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard unsaved changes?"),
                              QStringLiteral("Discard unsaved changes?"), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("dirtyDialog"));
  box->setInformativeText(
      QStringLiteral("Your edits to this card haven't been saved. Save first, or discard to switch cards."));
  QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  connect(box, &QMessageBox::finished, this, [this, box, discard] {
    // Any answer but Discard counts as staying, including closing the box.
    if (box->clickedButton() == discard) {
      cardDetailDirty_ = false;
      if (pendingNextRow_) setDetailRow(*pendingNextRow_);
    } else if (detailRow_) {
      // The table returns to the row still open; that is no new choice to ask about.
      selection_ = {detailRow_->id};
      putSelectionOnView();
    }
    pendingNextRow_.reset();
  });
  showMessage(box);
}

// --- Bulk actions ---

void LibraryView::moveSelectedRows(const Box& box) {
  // The ids are copied out of selection_, since the worker mustn't read a set that the GUI thread
  // may change.
  const std::vector<std::int64_t> ids(selection_.begin(), selection_.end());
  app::runAsync(
      this,
      [cards = cards_, ids, target = box.id] {
        // The first failure ends the move; rows before it stay moved.
        for (std::int64_t id : ids) cards->moveRow(id, target);
      },
      [this] { finishBulk(); }, [this](const app::Failure&) { finishBulk(); });
}

void LibraryView::confirmDelete() {
  // One row gives "Delete 1 card?", three give "Delete 3 cards?".
  const auto n = selection_.size();
  const QString plural = n == 1 ? QString() : QStringLiteral("s");
  const QString title = QStringLiteral("Delete %1 card%2?").arg(n).arg(plural);
  auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("deleteAlert"));
  box->setInformativeText(
      QStringLiteral("These row%1 will be removed from your library. The action can't be undone.")
          .arg(plural));
  box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  connect(box, &QMessageBox::finished, this, [this, box, remove] {
    if (box->clickedButton() == remove) deleteSelectedRows();
  });
  showMessage(box);
}

// Deletes the rows selected at the moment of the call. Unlike a move, each id has its own try, so
// one failure doesn't stop the rest.
void LibraryView::deleteSelectedRows() {
  const std::vector<std::int64_t> ids(selection_.begin(), selection_.end());
  app::runAsync(
      this,
      [cards = cards_, ids] {
        // A failing delete is skipped; the row stays listed after the reload.
        for (std::int64_t id : ids) {
          try {
            cards->deleteRow(id);
          } catch (...) {
          }
        }
      },
      [this] { finishBulk(); }, [this](const app::Failure&) { finishBulk(); });
}

// Runs after success and failure alike, because a bulk action that failed may still have changed
// some rows. An open card that was deleted closes when the reload is applied.
void LibraryView::finishBulk() {
  select({});
  reloadRows();
  emit bulkFinished();
}

// --- Export ---

void LibraryView::exportLibrary(CardExport::Format format) {
  QPointer<LibraryView> self(this);
  app::runAsync(
      this, [cards = cards_, format] { return CardExport::exportRows(cards->allRows(), format); },
      [this, self, format](QString text) {
        options_.saveDialog->choosePath(
            this, exportSaveRequest(format, QDateTime::currentDateTimeUtc()),
            [self, text = std::move(text)](std::optional<QString> path) {
              if (!self) return;
              // No path means the user cancelled, which ends the export without a message.
              if (!path) {
                emit self->exportFinished(false);
                return;
              }
              app::runAsync(
                  self.data(), [path = *path, text] { writeExportFile(path, text); },
                  [self] { emit self->exportFinished(true); },
                  [self](const app::Failure& failure) { self->showExportError(failure.text); });
            });
      },
      [this](const app::Failure& failure) { showExportError(failure.text); });
}

void LibraryView::showExportError(const QString& text) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("Export library"), text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("exportError"));
  // Failure text may hold characters such as "<", which automatic format detection could take for
  // markup.
  box->setTextFormat(Qt::PlainText);
  showMessage(box);
  emit exportFinished(false);
}

}  // namespace qm::library
