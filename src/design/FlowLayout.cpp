/*
 * Arranges child items in rows that wrap at the available width. The row breaking is a pure
 * function of sizes, computeRows, and the height query and the actual placement both run it on the
 * same child hints, so the height reserved matches the rows placed. Fractional sizes are carried
 * through and rounded only when handed to Qt.
 */
#include "design/FlowLayout.h"

#include <cmath>
#include <limits>

namespace qm::design {

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them itself; takeAt returns null once the list is
// empty, which ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// With a width of 100, a spacing of 10 and children 40, 50 and 30 wide, the first two take 40 + 10
// + 50 = 100 and share a row; the third would need 140 and starts a new one.
std::vector<FlowLayout::Row> FlowLayout::computeRows(double maxWidth, double spacing,
                                                     const std::vector<QSizeF>& sizes) {
  std::vector<Row> rows;
  Row current;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const QSizeF size = sizes[i];
    // The check for an empty row lets a child wider than the limit take a row by itself; without
    // it an empty row would be pushed first.
    if (!current.entries.empty() && current.width + spacing + size.width() > maxWidth) {
      rows.push_back(std::move(current));
      current = Row{};
    }
    current.width += size.width() + (current.entries.empty() ? 0 : spacing);
    current.height = std::max(current.height, size.height());
    current.entries.push_back({static_cast<int>(i), size});
  }
  if (!current.entries.empty()) rows.push_back(std::move(current));
  return rows;
}

QSizeF FlowLayout::rowsSize(const std::vector<Row>& rows, double spacing) {
  // Returns before the gap count below, where size() - 1 is unsigned and would wrap around for no
  // rows.
  if (rows.empty()) return {0, 0};
  double width = 0;
  double height = spacing * double(rows.size() - 1);
  for (const Row& row : rows) {
    width = std::max(width, row.width);
    height += row.height;
  }
  return {width, height};
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}
// Only hands the item over; the caller then owns it. An index out of range gives null, which Qt
// relies on to stop iterating.
QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }

// Sizes come in the order of items_, so a RowEntry's index leads back to its item.
std::vector<QSizeF> FlowLayout::childSizes() const {
  std::vector<QSizeF> sizes;
  sizes.reserve(items_.size());
  for (const QLayoutItem* item : items_) sizes.emplace_back(item->sizeHint());
  return sizes;
}

int FlowLayout::heightForWidth(int width) const {
  return int(std::ceil(rowsSize(computeRows(width, spacing_, childSizes()), spacing_).height()));
}

QSize FlowLayout::sizeHint() const {
  const QSizeF size =
      rowsSize(computeRows(std::numeric_limits<double>::infinity(), spacing_, childSizes()), spacing_);
  return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize FlowLayout::minimumSize() const {
  // Narrow enough to put every child on a row of its own.
  double width = 0;
  for (const QSizeF& size : childSizes()) width = std::max(width, size.width());
  // The height is left at 0 because it depends on the width, and heightForWidth answers for that.
  return {int(std::ceil(width)), 0};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const std::vector<Row> rows = computeRows(rect.width(), spacing_, childSizes());
  double y = rect.top();
  for (const Row& row : rows) {
    double x = rect.left();
    for (const RowEntry& entry : row.entries) {
      // Half the difference goes above the child: one 20 high in a row of 30 starts 5 below the
      // row's top.
      const double top = y + (row.height - entry.size.height()) * 0.5;
      // Only the copy passed on is rounded; x and y stay fractional, so rounding errors do not add
      // up along a row.
      items_[entry.index]->setGeometry(QRect(int(std::lround(x)), int(std::lround(top)),
                                             int(std::ceil(entry.size.width())),
                                             int(std::ceil(entry.size.height()))));
      x += entry.size.width() + spacing_;
    }
    y += row.height + spacing_;
  }
}

}  // namespace qm::design
