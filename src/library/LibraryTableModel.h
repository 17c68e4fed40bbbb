#pragma once

#include "library/LibraryRows.h"
#include "model/Box.h"

#include <QAbstractTableModel>
#include <QHash>

namespace qm::library {

// The library table: one row per library row, eight columns. Lazy: texts are made only for
// the cells the view asks for, so a hundred thousand rows cost nothing until scrolled to.
class LibraryTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Name, SetNumber, Type, Rarity, Quantity, Value, Location, Added, ColumnCount };
  enum Role {
    RowIdRole = Qt::UserRole + 1,
    NeedsReviewRole,
    // The colour letters in W, U, B, R, G order; empty for a colourless row.
    ColorLettersRole,
    // Whether the cell's text is the em dash of a missing value.
    MissingRole,
  };

  using QAbstractTableModel::QAbstractTableModel;

  void setRows(DisplayRows rows);
  void setBoxes(const std::vector<Box>& boxes);
  const DisplayRows& rows() const { return rows_; }
  const CardRow& rowAt(int row) const { return rows_.rows[std::size_t(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The sort key a header click on `column` chooses, or nothing for the inert columns.
  static std::optional<LibrarySort::Key> sortKeyOf(int column);
  // Texts of the cells.
  static QString nameText(const CardRow& row);
  static QString setNumberText(const CardRow& row);
  static QString valueText(const CardRow& row);
  static QString addedText(const CardRow& row);

 private:
  DisplayRows rows_;
  QHash<std::int64_t, QString> boxNames_;
};

}  // namespace qm::library
