#pragma once

#include <QAbstractButton>

namespace qm::locations {

// A button without chrome whose label is whatever widgets its layout holds; the whole
// rectangle answers clicks. The children let the pointer through.
class ClickableRow : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ClickableRow(QWidget* parent = nullptr);
  // Makes a child added to the layout transparent to the pointer.
  void adopt(QWidget* child);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm::locations
