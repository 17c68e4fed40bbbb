#pragma once

#include "recognition/ui/ScanButton.h"

#include <QWidget>

namespace qm::scan {

// The card over the camera picture while the camera runs and scanning is off: PAUSED, the
// headline, the hint and START SCANNING.
class ScanStartOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit ScanStartOverlay(QWidget* parent = nullptr);
  ScanButton* startButton() const { return start_; }

 signals:
  void startRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScanButton* start_ = nullptr;
};

}  // namespace qm::scan
