#pragma once

#include <QWidget>

#include "design/EditorialPalette.h"

namespace qm::design {

// One of our symbol icons as a fixed-size widget, coloured for the appearance it is drawn
// under (an Editorial colour, or a light/dark pair such as the system orange).
class SymbolView : public QWidget {
  Q_OBJECT
 public:
  SymbolView(const QString& name, int size, EditorialColor color, QWidget* parent = nullptr);
  SymbolView(const QString& name, int size, QColor light, QColor dark, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  QColor currentColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QColor light_;
  QColor dark_;
};

}  // namespace qm::design
