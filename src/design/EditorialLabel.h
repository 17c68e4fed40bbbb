#pragma once

#include <QLabel>

#include "design/EditorialPalette.h"

namespace qm::design {

// A plain-text label drawn in one Editorial colour, which follows the appearance of the
// palette the label inherits (so a theme change recolours it without rebuilding anything).
class EditorialLabel : public QLabel {
  Q_OBJECT
 public:
  EditorialLabel(const QString& text, const QFont& font, EditorialColor color, QWidget* parent = nullptr);

  EditorialColor color() const { return color_; }
  void setColor(EditorialColor color);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void syncColor();

  EditorialColor color_;
};

// A filled shape in one Editorial colour: a circle for the masthead's dot, a rectangle for
// rules and marker bars. Its size comes from the layout.
class EditorialShape : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Circle, Rectangle };
  EditorialShape(Kind kind, EditorialColor color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  EditorialColor color_;
};

}  // namespace qm::design
