#pragma once

#include <QWidget>

#include <cstdint>

class QToolButton;

namespace qm::design {
class EditorialLabel;
}

namespace qm::sheets {

// "×N" with buttons that step N by one within 1…999. A value outside that range (a merged
// row can hold more) is shown and kept as it is; only a step changes it, and only towards
// the range: from 1500 down to 1499, never up.
class QuantityStepper : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::int64_t kMinimum = 1;
  static constexpr std::int64_t kMaximum = 999;

  explicit QuantityStepper(QWidget* parent = nullptr);

  std::int64_t value() const { return value_; }
  void setValue(std::int64_t value);  // shows it; sends nothing
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  void stepped(std::int64_t value);

 private:
  void step(int delta);
  void sync();

  std::int64_t value_ = 1;
  design::EditorialLabel* label_ = nullptr;
  QToolButton* down_ = nullptr;
  QToolButton* up_ = nullptr;
};

}  // namespace qm::sheets
