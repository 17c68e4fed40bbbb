#pragma once

#include "library/LibraryFilters.h"
#include "model/Box.h"

#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace qm::library {

// Search field, location, type and rarity menus, the colour menu, the review toggle and
// "Clear filters". It only edits filters; the screen decides what a change loads.
class LibraryFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryFilterBar(QWidget* parent = nullptr);

  const LibraryFilters& filters() const { return filters_; }
  // Shows `filters` without announcing them.
  void setFilters(const LibraryFilters& filters);
  void setBoxes(const std::vector<Box>& boxes);

  QMenu* colorMenu() const { return colorMenu_; }
  QString colorButtonText() const;

 signals:
  void filtersEdited(const qm::library::LibraryFilters& filters);
  void clearFiltersClicked();

 private:
  void edit(const std::function<void(LibraryFilters&)>& change);
  void sync();
  void buildColorMenu();
  void syncColorMenu();

  LibraryFilters filters_;
  std::vector<Box> boxes_;
  bool syncing_ = false;
  QLineEdit* search_ = nullptr;
  QComboBox* location_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* rarity_ = nullptr;
  QToolButton* colorButton_ = nullptr;
  QMenu* colorMenu_ = nullptr;
  std::vector<QAction*> modeActions_;
  std::vector<QAction*> letterActions_;
  QAction* clearColors_ = nullptr;
  QCheckBox* review_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace qm::library
