#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class EditorialLabel;
}

namespace qm::decks {

// The sheet that adds a deck from an Archidekt or Moxfield page address or a pasted list.
// The import runs on without the sheet: cancelling during an import closes the sheet, and a
// success still reports `onImported`.
class DeckImportSheet : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { url, text };

  DeckImportSheet(app::AppEnvironment& env, std::function<void()> onImported, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  // The active input holds more than blanks (spaces and tabs; line breaks count as text).
  bool canImport() const;
  bool isWorking() const { return working_; }
  QString status() const { return status_; }
  std::optional<QString> error() const { return error_; }
  void runImport();

  static QString modeLabel(Mode mode);

 signals:
  void stateChanged();

 private:
  void refresh();
  void setStatus(const QString& status);
  void fail(const QString& text);

  app::AppEnvironment& env_;
  std::function<void()> onImported_;
  Mode mode_ = Mode::url;
  bool working_ = false;
  QString status_;
  std::optional<QString> error_;

  QButtonGroup* modes_;
  QStackedWidget* inputs_;
  QLineEdit* url_;
  QLineEdit* deckName_;
  QPlainTextEdit* list_;
  QWidget* statusRow_;
  design::EditorialLabel* statusText_;
  QWidget* errorRow_;
  design::EditorialLabel* errorText_;
  QPushButton* import_;
  QPushButton* cancel_;
};

}  // namespace qm::decks
