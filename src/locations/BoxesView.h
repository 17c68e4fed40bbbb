/*
 * Declares a widget that holds the locations, the statistics that go with them and the state of a
 * rename and of an opened location, together with the operations on them. The operations return
 * nothing, and since the store work runs on a worker, a caller waits for reloadFinished or
 * actionFinished and then reads the accessors. Several accessors hand out references to members,
 * so what they show can change with the next update; copy a value that has to stay the same for
 * longer.
 */
#pragma once

#include "database/CardStore.h"
#include "design/SaveDialog.h"
#include "env/Async.h"
#include "locations/LocationDetailSheet.h"
#include "model/Box.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QSplitter;
class QVBoxLayout;

namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class EditorialLabel;
class InkButton;
}  // namespace qm::design

namespace qm::locations {

class BoxRow;

// The Locations tab: every location with its rank, card count and value, the totals, adding,
// renaming and deleting locations, and the inspector of one location at the right edge.
//
// Every store call runs on a worker; each reload takes a ticket so the newest one wins.
class BoxesView : public QWidget {
  Q_OBJECT
 public:
  // The environment is kept as a reference and must outlive the view. The save dialog may be left
  // out, in which case the pointer starts empty.
  explicit BoxesView(app::AppEnvironment& env, std::shared_ptr<design::SaveDialog> saveDialog = {},
                     QWidget* parent = nullptr);
  ~BoxesView() override;

  // --- State ---
  const std::vector<Box>& boxes() const { return boxes_; }
  const QHash<QString, CardStore::Bucket>& stats() const { return stats_; }
  const std::optional<QString>& error() const { return error_; }
  // There is a single optional id and a single draft, so at most one location can be in renaming
  // at a time.
  std::optional<std::int64_t> renamingId() const { return renamingId_; }
  const QString& renameDraft() const { return renameDraft_; }
  const std::optional<Box>& detailBox() const { return detailBox_; }
  bool isRevealed() const { return revealed_; }
  std::int64_t cardsStored() const;
  double combinedValue() const;

  // --- Operations ---
  void load();
  void reload();
  void setNewBoxName(const QString& name);
  void submitNewBox();
  void openDetail(const Box& box);
  void beginRename(const Box& box);
  void setRenameDraft(const QString& draft);
  void submitRename(std::int64_t id);
  void cancelRename();
  void deleteBox(const Box& box);
  void closeDetail();

  // --- Parts, for tests and screenshots ---
  std::vector<BoxRow*> rows() const;
  BoxRow* rowOf(std::int64_t id) const;
  QLineEdit* addField() const { return addField_; }
  design::InkButton* addButton() const { return addButton_; }
  LocationDetailSheet* inspector() const { return inspector_; }
  QSplitter* splitter() const { return splitter_; }
  QString locationCountText() const;
  QString cardsStoredText() const;
  QString combinedValueText() const;
  QString errorText() const;
  QLabel* emptyText() const { return empty_; }

 signals:
  void reloadFinished();
  // A create, rename or delete ended (with or without success).
  void actionFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void rebuildList();
  void refreshTotals();
  void showError(const QString& text);
  void createBox(const QString& name);
  void commitRename(std::int64_t id, const QString& name);
  void locationRenamed();
  void reveal();

  app::AppEnvironment& env_;
  std::shared_ptr<design::SaveDialog> saveDialog_;
  std::vector<Box> boxes_;
  QHash<QString, CardStore::Bucket> stats_;
  QString newBoxName_;
  std::optional<QString> error_;
  std::optional<std::int64_t> renamingId_;
  QString renameDraft_;
  // A copy of the location rather than a pointer into boxes_, so replacing that vector leaves no
  // dangling reference here.
  std::optional<Box> detailBox_;
  bool revealed_ = false;
  bool loadedOnce_ = false;
  app::LoadGeneration reloads_;

  QSplitter* splitter_ = nullptr;
  QWidget* strip_ = nullptr;
  QWidget* addRow_ = nullptr;
  design::EditorialLabel* locationCount_ = nullptr;
  design::EditorialLabel* cardsStored_ = nullptr;
  design::EditorialLabel* combinedValue_ = nullptr;
  QLineEdit* addField_ = nullptr;
  design::InkButton* addButton_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QLabel* empty_ = nullptr;
  design::EditorialLabel* errorLabel_ = nullptr;
  QWidget* errorGap_ = nullptr;
  // The QPointer becomes null by itself when the sheet is destroyed, so inspector() returns null
  // then and callers have to check it.
  QPointer<LocationDetailSheet> inspector_;
};

}  // namespace qm::locations
