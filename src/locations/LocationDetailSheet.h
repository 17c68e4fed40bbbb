#pragma once

#include "design/SaveDialog.h"
#include "env/Async.h"
#include "model/Box.h"
#include "model/CardExport.h"
#include "model/CardRow.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QShortcut;
class QStackedWidget;

namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class AccentSpinner;
class EditorialLabel;
class FitTextLabel;
class InkButton;
}  // namespace qm::design
namespace qm::sheets {
class CardDetailSheet;
}

namespace qm::locations {

class HoverableCardRow;
class LocationRowsModel;

// The inspector of one location: its name (renamed in place), figures, the export in four
// formats and its cards as numbered rows; a card opens the card detail sheet in the same
// place, under a back button that asks before unsaved edits are dropped.
//
// GUI thread only. Each load of the rows takes a ticket, so the newest load leaves its rows.
class LocationDetailSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 380;
  static constexpr int kIdealWidth = 460;
  static constexpr int kMaximumWidth = 640;
  static constexpr int kPrintingsCollapsedCount = 4;

  using Action = std::function<void()>;

  struct Figures {
    std::int64_t totalCards = 0;
    std::int64_t rows = 0;
    std::int64_t distinctNames = 0;
    double totalValue = 0;
  };
  static Figures figuresOf(const std::vector<CardRow>& rows);

  LocationDetailSheet(Box box, app::AppEnvironment& env, Action onClose, Action onRenamed,
                      std::shared_ptr<design::SaveDialog> saveDialog, QWidget* parent = nullptr);
  ~LocationDetailSheet() override;

  const Box& box() const { return box_; }
  const std::vector<CardRow>& rows() const { return rows_; }
  bool isLoading() const { return loading_; }
  const Figures& figures() const { return figures_; }
  const std::optional<QString>& error() const { return error_; }
  const std::optional<QString>& lastExportStatus() const { return lastExportStatus_; }
  bool isRenaming() const { return isRenaming_; }
  const QString& displayName() const { return displayName_; }
  const std::optional<CardRow>& detailRow() const { return detailRow_; }
  bool cardDetailDirty() const { return cardDetailDirty_; }
  bool isRevealed() const { return revealed_; }

  // --- Operations ---
  void load();
  void startRename();
  void setRenameDraft(const QString& draft);
  void commitRename();
  void cancelRename();
  void openRow(const CardRow& row);
  void back();
  // Runs `action` at once, or parks it behind the unsaved-changes dialog while an open card
  // has unsaved edits.
  void guardDirty(Action action);
  void toggleExportMenu();
  void chooseExportFormat(CardExport::Format format);

  // --- Parts, for tests and screenshots ---
  QListView* cardList() const { return list_; }
  HoverableCardRow* cardRowDelegate() const { return delegate_; }
  design::AccentSpinner* spinner() const { return spinner_; }
  QLabel* emptyText() const { return empty_; }
  design::FitTextLabel* nameLabel() const { return name_; }
  QLineEdit* renameField() const { return renameField_; }
  design::InkButton* exportButton() const { return exportButton_; }
  design::InkButton* closeButton() const { return close_; }
  design::InkButton* renameButton() const { return pencil_; }
  QWidget* exportPopover() const { return popover_; }
  QString figureText(int cell) const;
  QString backLabelText() const;
  QWidget* backButton() const { return back_; }
  sheets::CardDetailSheet* cardSheet() const { return cardSheet_; }
  QMessageBox* openDialog() const { return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr; }
  QString errorLineText() const;
  QString statusLineText() const;

 signals:
  void loadFinished();
  void renameFinished(bool ok);
  // An export ended: written, cancelled (false) or failed (false).
  void exportFinished(bool written);
  void revealedChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildLocationFace();
  QWidget* buildTopBar(QWidget* parent);
  QWidget* buildNameBlock(QWidget* parent);
  QWidget* buildStatsStrip(QWidget* parent);
  QWidget* buildExportRow(QWidget* parent);
  QWidget* buildExportPopover();
  void setRows(std::vector<CardRow> rows);
  void refreshList();
  void refreshNameBlock();
  void refreshLines();
  void setDetailRow(std::optional<CardRow> row);
  void showFace(QWidget* face, bool fromTrailing);
  void showDirtyDialog();
  void writeExport(const QString& text, const QString& path);

  Box box_;
  app::AppEnvironment& env_;
  Action onClose_;
  Action onRenamed_;
  std::shared_ptr<design::SaveDialog> saveDialog_;

  std::vector<CardRow> rows_;
  Figures figures_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<QString> lastExportStatus_;
  bool isRenaming_ = false;
  QString renameDraft_;
  QString displayName_;
  bool revealed_ = false;
  bool started_ = false;
  std::optional<CardRow> detailRow_;
  bool cardDetailDirty_ = false;
  Action pendingDirtyAction_;
  app::LoadGeneration loads_;

  QStackedWidget* faces_ = nullptr;
  QWidget* locationFace_ = nullptr;
  QWidget* cardFace_ = nullptr;
  sheets::CardDetailSheet* cardSheet_ = nullptr;
  QWidget* back_ = nullptr;
  QLabel* backText_ = nullptr;
  design::InkButton* close_ = nullptr;
  design::FitTextLabel* name_ = nullptr;
  design::InkButton* pencil_ = nullptr;
  QWidget* nameDisplay_ = nullptr;
  QWidget* renameEditor_ = nullptr;
  QLineEdit* renameField_ = nullptr;
  QShortcut* saveShortcut_ = nullptr;
  QShortcut* cancelShortcut_ = nullptr;
  std::vector<design::FitTextLabel*> figureLabels_;
  design::InkButton* exportButton_ = nullptr;
  QPointer<QWidget> popover_;
  QListView* list_ = nullptr;
  LocationRowsModel* model_ = nullptr;
  HoverableCardRow* delegate_ = nullptr;
  design::AccentSpinner* spinner_ = nullptr;
  QWidget* spinnerRow_ = nullptr;
  QLabel* empty_ = nullptr;
  design::EditorialLabel* errorLine_ = nullptr;
  QWidget* statusLine_ = nullptr;
  design::EditorialLabel* statusText_ = nullptr;
  QPointer<QMessageBox> dialog_;
};

// "A/B:C" gives "A-B-C": the base of an export's proposed file name.
QString exportBaseName(const QString& locationName);
// The save dialog's request for exporting location `name` in `format`.
design::SaveRequest locationExportRequest(const QString& name, CardExport::Format format);

}  // namespace qm::locations
