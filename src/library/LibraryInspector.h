#pragma once

#include "model/CardRow.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qm::app {
class AppEnvironment;
}

namespace qm::library {

// What the inspector needs of the card detail sheet, so the screen builds, and tests run,
// with any sheet: how to make one for a row and how to hand it a reloaded copy of its row.
struct DetailSheetCallbacks {
  std::function<void()> onSaved;
  std::function<void()> onDeleted;
  std::function<void()> onClose;
  // The sheet's unsaved-edits flag, at first showing and at every change.
  std::function<void(bool)> dirtyOut;
};
struct DetailSheet {
  QWidget* widget = nullptr;
  std::function<void(const CardRow&)> setRow;
};
using DetailSheetFactory =
    std::function<DetailSheet(const CardRow&, app::AppEnvironment&, DetailSheetCallbacks, QWidget* parent)>;

// The right pane of the library: the card detail sheet of the open row. The same row id
// keeps its sheet (and its edits), another id gets a fresh one. It closes only through the
// sheet's own close, which asks about unsaved edits first.
class LibraryInspector : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 360;
  static constexpr int kIdealWidth = 440;
  static constexpr int kMaximumWidth = 600;

  LibraryInspector(app::AppEnvironment& env, DetailSheetFactory factory, QWidget* parent = nullptr);

  // Shows `row`, or closes for nothing.
  void show(const std::optional<CardRow>& row, DetailSheetCallbacks callbacks);
  QWidget* sheet() const { return sheet_.widget; }
  std::optional<std::int64_t> rowId() const { return rowId_; }

  // How many printings the sheet lists while its list is collapsed.
  static constexpr std::int64_t kPrintingsCollapsedCount = 4;
  // The card detail sheet, the default.
  static DetailSheet cardDetailSheet(const CardRow& row, app::AppEnvironment& env,
                                     DetailSheetCallbacks callbacks, QWidget* parent);

 private:
  app::AppEnvironment& env_;
  DetailSheetFactory factory_;
  DetailSheet sheet_;
  std::optional<std::int64_t> rowId_;
};

}  // namespace qm::library
