#pragma once

#include "model/CardRow.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QListView;
class QVariantAnimation;

namespace qm::locations {

// The texts of one numbered card row.
struct CardRowTexts {
  QString number;                // "%03d" of the rank
  QString copies;                // "×" and the quantity
  QString name;                  // the name, or "(unnamed)"
  QString printing;              // "SET · NUMBER · RARITY"
  std::optional<QString> value;  // "$%.2f" of price × quantity, when priced
  bool needsReview = false;
  bool foil = false;
};
CardRowTexts cardRowTexts(const CardRow& row, int rank);

// The inspector's rows for a list view. The view lays out and paints only the rows that
// scroll into view, so a location of any size costs one row's work per visible line.
class LocationRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setRows(const std::vector<CardRow>* rows);
  const CardRow* rowAt(int index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const std::vector<CardRow>* rows_ = nullptr;
};

// Paints a row as a `HoverableCardRow`: number, copies, name with its review and foil marks,
// printing and value, the surface tint under the pointer and the accent bar that grows to
// 3 points in 0.16 s and shrinks the same way.
class HoverableCardRow : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kBarMs = 160;

  // Follows the pointer over `view`'s rows.
  explicit HoverableCardRow(QListView* view);

  int hoveredRow() const { return hovered_; }
  // The bar's width of a row, 0 to 3.
  double barWidth(int row) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void hover(int row);

  QListView* view_;
  // The viewport events are compared with: while the view is being destroyed its viewport
  // still sends events, and the view must not be called then.
  QObject* viewport_;
  int hovered_ = -1;
  int leaving_ = -1;
  double in_ = 0;
  double out_ = 0;
  QVariantAnimation* grow_ = nullptr;
  QVariantAnimation* shrink_ = nullptr;
  int rowHeight_ = 0;
};

}  // namespace qm::locations
