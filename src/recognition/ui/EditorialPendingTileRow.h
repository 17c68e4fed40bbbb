#pragma once

#include "model/PendingTile.h"
#include "recognition/ui/ScanButton.h"

#include <QLabel>
#include <QWidget>

namespace qm {
class PendingBatch;
}

namespace qm::design {
class EditorialLabel;
}

namespace qm::scan {

// A label in the Editorial ink that cuts its text at the end with an ellipsis when it is
// narrower than the text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One tile of the pending batch in the scan screen's list: name, REVIEW badge for a tile that
// needs review, the set · number · rarity line, and minus, quantity, plus and remove.
class EditorialPendingTileRow : public QWidget {
  Q_OBJECT
 public:
  EditorialPendingTileRow(const PendingTile& tile, PendingBatch& batch, QWidget* parent = nullptr);

  const PendingTile& tile() const { return tile_; }
  // Redraws with the current copy of the tile.
  void setTile(const PendingTile& tile);

  // Removes every tile with this row's id from the batch, in one change.
  void removeTile();

  // "KHM · 0123 · RARE"; the rarity is "—" for a tile that needs review.
  static QString detailText(const PendingTile& tile);
  // "×2".
  static QString quantityText(std::int64_t quantity);

  QLabel* titleLabel() const { return title_; }
  QWidget* reviewBadge() const;
  design::EditorialLabel* detailLabel() const { return detail_; }
  design::EditorialLabel* quantityLabel() const { return quantity_; }
  ScanButton* minusButton() const { return minus_; }
  ScanButton* plusButton() const { return plus_; }
  ScanButton* removeButton() const { return remove_; }
  // 3 for a tile that needs review, 0 otherwise.
  int accentBarWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  PendingTile tile_;
  PendingBatch& batch_;
  ElidedLabel* title_ = nullptr;
  ScanButton* badge_ = nullptr;
  design::EditorialLabel* detail_ = nullptr;
  design::EditorialLabel* quantity_ = nullptr;
  ScanButton* minus_ = nullptr;
  ScanButton* plus_ = nullptr;
  ScanButton* remove_ = nullptr;
};

}  // namespace qm::scan
