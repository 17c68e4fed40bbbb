#pragma once

#include "model/Box.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QAbstractButton;
class QMenu;

namespace qm::scan {

// "SEND TO" and the destination menu: one entry per location (the chosen one checked), a
// divider and "New location…". The label names the chosen location, or Unassigned when none
// is chosen or the chosen one is not in the list.
class ScanDestinationRow : public QWidget {
  Q_OBJECT
 public:
  explicit ScanDestinationRow(QWidget* parent = nullptr);

  void setBoxes(const std::vector<Box>& boxes);
  void setTarget(std::optional<std::int64_t> boxId);
  QString targetName() const;
  static QString targetName(const std::vector<Box>& boxes, std::optional<std::int64_t> target);

  QAbstractButton* menuButton() const { return button_; }
  // The menu as it is shown now, rebuilt from the list on every opening.
  QMenu* menu();

 signals:
  void targetChosen(std::int64_t boxId);
  void newLocationRequested();

 private:
  void rebuildMenu();

  std::vector<Box> boxes_;
  std::optional<std::int64_t> target_;
  QAbstractButton* button_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace qm::scan
