#pragma once

#include "database/CardStore.h"
#include "design/SaveDialog.h"
#include "env/Async.h"
#include "library/LibraryFilters.h"
#include "library/LibraryInspector.h"
#include "library/LibraryRows.h"
#include "model/Box.h"
#include "model/CardExport.h"

#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QSplitter;
class QTableView;

namespace qm {
class ManaSymbolCache;
}
namespace qm::app {
class AppEnvironment;
}

namespace qm::library {

class EmptyResultCard;
class LibraryActionBar;
class LibraryFilterBar;
class LibrarySummaryStrip;
class LibraryTableModel;

// What the screen is given besides the environment.
struct LibraryViewOptions {
  // Where exports are saved; the platform's file dialog by default.
  std::shared_ptr<design::SaveDialog> saveDialog;
  // The inspector's sheet; the card detail sheet by default.
  DetailSheetFactory detailSheet;
  // The colour pips' pictures; without it the pips are drawn as discs.
  ManaSymbolCache* symbols = nullptr;
};

// The Library tab: totals, filters, actions, the table of library rows and the inspector.
//
// Every store call, the client filters and the display sort run on a worker; the GUI thread
// swaps finished results in. Each reload takes a ticket, so only the newest reload's rows,
// totals and locations are shown, and a re-sort never lands on rows of another reload.
class LibraryView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSearchDebounceMs = 220;

  using Options = LibraryViewOptions;

  explicit LibraryView(app::AppEnvironment& env, Options options = {}, QWidget* parent = nullptr);
  ~LibraryView() override;

  // --- State, as the controls change it ---
  const LibraryFilters& filters() const { return filters_; }
  // A filter change: a reload at once when the filter key changed, the debounced search
  // when the search text did.
  void setFilters(const LibraryFilters& filters);
  void clearFilters();
  // A click on a column header: sortable columns sort, the others do nothing.
  void headerClicked(int column);
  const LibrarySort& sort() const { return sort_; }
  const QSet<std::int64_t>& selection() const { return selection_; }
  // The selection as the user makes it in the table.
  void select(const QSet<std::int64_t>& ids);
  const std::optional<CardRow>& detailRow() const { return detailRow_; }
  bool cardDetailDirty() const { return cardDetailDirty_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  const CardStore::LibrarySummary& summary() const { return summary_; }
  // The text of the last failed row query, until a reload succeeds.
  const std::optional<QString>& rowsError() const { return rowsError_; }

  // --- Operations ---
  void reloadRows();
  // Shows a new manual add-card sheet over the window; each add reloads the rows.
  void presentManualAddCard();
  // Shows a new review queue sheet; the rows reload when it has gone.
  void presentReviewQueue();
  void moveSelectedRows(const Box& box);
  // Opens the delete alert; its "Delete" runs deleteSelectedRows.
  void confirmDelete();
  void deleteSelectedRows();
  void exportLibrary(CardExport::Format format);

  // --- Parts, for tests and screenshots ---
  QTableView* table() const { return table_; }
  LibraryTableModel* model() const { return model_; }
  LibraryFilterBar* filterBar() const { return filterBar_; }
  LibraryActionBar* actionBar() const { return actionBar_; }
  LibrarySummaryStrip* summaryStrip() const { return summaryStrip_; }
  EmptyResultCard* emptyCard() const { return emptyCard_; }
  LibraryInspector* inspector() const { return inspector_; }
  QSplitter* splitter() const { return splitter_; }
  // The open alert or dialog, if any.
  QMessageBox* openDialog() const { return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr; }

 signals:
  void reloadStarted();
  // A reload's results were applied (rows or the rows' failure).
  void reloadFinished();
  void resorted();
  // A bulk move or delete has ended (its reload has started).
  void bulkFinished();
  // An export ended: written, cancelled (false) or failed (false, with its message open).
  void exportFinished(bool written);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void applyReload(ReloadResult result);
  void resort();
  void putSelectionOnView();
  void tableSelectionChanged();
  void selectionChanged();
  void setDetailRow(std::optional<CardRow> row);
  void showDirtyDialog();
  void cardSavedOrDeleted();
  void finishBulk();
  void updateEmptyCard();
  void showMessage(QMessageBox* box);
  void showExportError(const QString& text);
  DetailSheetCallbacks sheetCallbacks();

  app::AppEnvironment& env_;
  Options options_;
  std::shared_ptr<CardStore> cards_;
  std::shared_ptr<BoxStore> boxStore_;

  LibraryFilters filters_;
  LibrarySort sort_;
  QSet<std::int64_t> selection_;
  std::vector<Box> boxes_;
  CardStore::LibrarySummary summary_;
  std::optional<QString> rowsError_;
  std::optional<CardRow> detailRow_;
  bool cardDetailDirty_ = false;
  std::optional<CardRow> pendingNextRow_;

  app::LoadGeneration reloads_;
  app::LoadGeneration sorts_;
  QTimer searchDebounce_;
  bool puttingSelection_ = false;

  LibrarySummaryStrip* summaryStrip_ = nullptr;
  LibraryFilterBar* filterBar_ = nullptr;
  LibraryActionBar* actionBar_ = nullptr;
  QTableView* table_ = nullptr;
  LibraryTableModel* model_ = nullptr;
  EmptyResultCard* emptyCard_ = nullptr;
  LibraryInspector* inspector_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QPointer<QMessageBox> dialog_;
};

}  // namespace qm::library
