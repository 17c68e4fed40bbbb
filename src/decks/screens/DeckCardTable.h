#pragma once

#include "model/DeckCoverage.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace qm::app {
class AppEnvironment;
}

namespace qm::decks {

// The lines of one board, in the deck store's order.
class DeckLinesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { LineRole = Qt::UserRole + 1 };
  explicit DeckLinesModel(std::vector<DeckCoverage::Line> lines, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const DeckCoverage::Line& line(int row) const { return lines_[std::size_t(row)]; }

 private:
  std::vector<DeckCoverage::Line> lines_;
};

// How far the library covers a line: OWNED, "owned / quantity" or MISSING.
enum class LineStatus { owned, partial, missing };
LineStatus lineStatus(const DeckCoverage::Line& line);

// Paints a deck line: quantity, name with the foil mark, printing, and the status; a hovered
// row gets the surface and a bar (green when owned, accent otherwise).
class DeckLineDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One board's rows as an item view as tall as its rows, with the card-image preview of
// each row that knows its printing.
class DeckBoardView : public QListView {
  Q_OBJECT
 public:
  DeckBoardView(std::vector<DeckCoverage::Line> lines, app::AppEnvironment& env, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  DeckLinesModel* linesModel() const { return model_; }

 private:
  DeckLinesModel* model_;
};

// The card table: one section per known board present, numbered and titled.
QWidget* cardTable(const DeckCoverage& coverage, app::AppEnvironment& env);

}  // namespace qm::decks
