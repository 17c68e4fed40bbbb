/*
 * Shows one card's detail sheet in a side pane and decides when that sheet is kept, replaced or
 * removed. Calling show with the current id passes the new row to the existing sheet; another id
 * retires the sheet and asks the factory for a new one.
 */
#include "library/LibraryInspector.h"

#include "sheets/CardDetailSheet.h"

#include <QVBoxLayout>

namespace qm::library {

LibraryInspector::LibraryInspector(app::AppEnvironment& env, DetailSheetFactory factory, QWidget* parent)
    : QWidget(parent), env_(env), factory_(factory ? std::move(factory) : &cardDetailSheet) {
  setObjectName(QStringLiteral("inspector"));
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  hide();
}

namespace {
// A sheet closes itself from inside its own button's click: it goes once that returns.
void retire(QWidget* sheet) {
  if (!sheet) return;
  sheet->hide();
  sheet->deleteLater();
}
}  // namespace

void LibraryInspector::show(const std::optional<CardRow>& row, DetailSheetCallbacks callbacks) {
  if (!row) {
    retire(sheet_.widget);
    sheet_ = {};
    rowId_.reset();
    hide();
    return;
  }
  if (rowId_ == row->id && sheet_.widget) {
    // The sheet keeps the callbacks it was made with; those passed in this call are dropped.
    if (sheet_.setRow) sheet_.setRow(*row);
  } else {
    retire(sheet_.widget);
    sheet_ = factory_(*row, env_, std::move(callbacks), this);
    rowId_ = row->id;
    layout()->addWidget(sheet_.widget);
  }
  // The show declared here hides QWidget's own, so visibility is set by this call.
  setVisible(true);
}

DetailSheet LibraryInspector::cardDetailSheet(const CardRow& row, app::AppEnvironment& env,
                                              DetailSheetCallbacks callbacks, QWidget* parent) {
  auto call = [](std::function<void()> f) {
    return [f = std::move(f)] {
      // Calling an empty std::function throws, so a callback left unset becomes one that does
      // nothing.
      if (f) f();
    };
  };
  auto* sheet = new sheets::CardDetailSheet(row, env, call(callbacks.onSaved), call(callbacks.onDeleted),
                                            call(callbacks.onClose), kPrintingsCollapsedCount, parent);
  if (callbacks.dirtyOut)
    QObject::connect(sheet, &sheets::CardDetailSheet::dirtyOut, sheet, callbacks.dirtyOut);
  return {sheet, [sheet](const CardRow& updated) { sheet->setRow(updated); }};
}

}  // namespace qm::library
