#pragma once

#include <QTimer>
#include <QWidget>

namespace qm::design {

// The indeterminate activity indicator every screen shows while something loads: a ring of
// spokes in the accent colour, turning while the widget is visible.
class AccentSpinner : public QWidget {
  Q_OBJECT
 public:
  // `diameter` in device-independent pixels; 20 is the regular size, 12 the small one.
  explicit AccentSpinner(int diameter = 20, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {diameter_, diameter_}; }
  bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr int kSpokes = 12;
  int diameter_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace qm::design
