#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <vector>

namespace qm::design {

// A wrapping layout: children left to right at their preferred sizes, a new row when the
// next one would pass the width, rows stacked from the top, each child centred vertically
// in its row. A child wider than the width sits alone in its row and overflows.
class FlowLayout : public QLayout {
  Q_OBJECT
 public:
  struct RowEntry {
    int index = 0;
    QSizeF size;
  };
  struct Row {
    std::vector<RowEntry> entries;
    double width = 0;  // gaps included
    double height = 0;
  };

  explicit FlowLayout(double spacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  // Rows for children of the given sizes under a maximum width; exactly reaching the width
  // still fits.
  static std::vector<Row> computeRows(double maxWidth, double spacing, const std::vector<QSizeF>& sizes);
  // The size the rows take: the widest row; the row heights plus the gaps between rows.
  static QSizeF rowsSize(const std::vector<Row>& rows, double spacing);

  double flowSpacing() const { return spacing_; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  // Unlimited width: all children in one row.
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QSizeF> childSizes() const;

  double spacing_;
  QList<QLayoutItem*> items_;
};

}  // namespace qm::design
