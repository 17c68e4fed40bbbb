#pragma once

#include "model/Box.h"
#include "model/CardExport.h"

#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace qm::library {

// The selected count, "Review queue", "Add card", the export menu, the move menu and
// "Delete selected". Buttons only announce; the screen acts.
class LibraryActionBar : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryActionBar(QWidget* parent = nullptr);

  void setSelectionCount(int count);
  void setBoxes(const std::vector<Box>& boxes);
  QMenu* moveMenu() const { return moveMenu_; }
  QMenu* exportMenu() const { return exportMenu_; }

  // "&" is a menu's mnemonic marker; a location's own "&" is doubled to show as itself.
  static QString menuText(const QString& name);

 signals:
  void exportRequested(qm::CardExport::Format format);
  void moveRequested(const qm::Box& box);
  void deleteRequested();
  void reviewQueueRequested();
  void addCardRequested();

 private:
  QLabel* count_ = nullptr;
  QToolButton* move_ = nullptr;
  QMenu* moveMenu_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace qm::library
