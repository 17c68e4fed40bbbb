#pragma once

#include <QAbstractButton>

namespace qm::sheets {

// A check box in the sheet's look: a 12-point square, filled in accent when on, and the
// title upper-cased beside it.
class ToggleChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleChip(const QString& title, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm::sheets
