#pragma once

#include "database/CardStore.h"
#include "model/Box.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVariantAnimation;

namespace qm::design {
class EditorialLabel;
class InkButton;
}  // namespace qm::design

namespace qm::locations {

// One location in the list: its number, name (the click target), DEFAULT badge, card count,
// value and the rename and delete actions; or, while renamed, the inline editor. It keeps
// only its hover state and reports everything through its callbacks.
class BoxRow : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> onTap;
    std::function<void()> onRenameStart;
    std::function<void()> onRenameCommit;
    std::function<void()> onRenameCancel;
    std::function<void()> onDelete;
    // Every edit of the rename field.
    std::function<void(const QString&)> onDraftChanged;
  };

  BoxRow(Box box, std::int64_t rank, std::optional<CardStore::Bucket> bucket, bool isRenaming,
         const QString& renameDraft, Callbacks callbacks, QWidget* parent = nullptr);

  const Box& box() const { return box_; }
  bool isRenaming() const { return isRenaming_; }
  bool isHovering() const { return hovering_; }
  double hoverProgress() const { return progress_; }

  // "%02d", "N CARDS", the compact value.
  static QString rankText(std::int64_t rank);
  static QString countText(std::int64_t count);
  // The DEFAULT badge of the Unassigned location, here and in the inspector.
  static design::InkButton* makeDefaultBadge(QWidget* parent);

  // --- Parts, for tests ---
  QString numberText() const;
  QString countLabelText() const;
  QString valueText() const;
  QAbstractButton* nameButton() const { return name_; }
  QString nameText() const;
  design::InkButton* badge() const { return badge_; }
  design::InkButton* renameButton() const { return pencil_; }
  design::InkButton* deleteButton() const { return trash_; }
  QLineEdit* renameField() const { return field_; }
  design::InkButton* saveButton() const { return save_; }
  design::InkButton* cancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setHovering(bool hovering);
  void applyProgress(double progress);

  Box box_;
  bool isRenaming_;
  Callbacks callbacks_;
  bool hovering_ = false;
  double progress_ = 0;
  QVariantAnimation* hoverAnimation_ = nullptr;

  QWidget* main_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* number_ = nullptr;
  QAbstractButton* name_ = nullptr;
  design::EditorialLabel* nameLabel_ = nullptr;
  design::InkButton* badge_ = nullptr;
  design::EditorialLabel* count_ = nullptr;
  design::EditorialLabel* value_ = nullptr;
  QWidget* actions_ = nullptr;
  design::InkButton* pencil_ = nullptr;
  design::InkButton* trash_ = nullptr;
  QLineEdit* field_ = nullptr;
  design::InkButton* save_ = nullptr;
  design::InkButton* cancel_ = nullptr;
};

}  // namespace qm::locations
