#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qm::design {

// What a screen asks when it saves a file.
struct SaveRequest {
  QString title;
  // Offered as the file's name exactly as given (not cleaned up, no suffix added).
  QString proposedName;
  // e.g. "CSV (*.csv)".
  QString nameFilter;
  // Added to a chosen name that has none, without the dot: "csv".
  QString defaultSuffix;
};

// Asks the user where to save. Screens get one injected; tests replace it with an answer of
// their own, so no test ever opens a real file dialog.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Calls `done` once, on the GUI thread, with the chosen path or nothing when cancelled.
  virtual void choosePath(QWidget* parent, const SaveRequest& request,
                          std::function<void(std::optional<QString>)> done) = 0;
};

// Writes `text` as UTF-8 through a temporary file that replaces the target only when
// complete; throws std::runtime_error with the system's reason. Safe on any thread.
void writeExportFile(const QString& path, const QString& text);

// The platform's file dialog, window-modal on `parent`'s window.
std::shared_ptr<SaveDialog> fileSaveDialog();

}  // namespace qm::design
