#pragma once

#include "design/EditorialPalette.h"

#include <QColor>

#include <optional>

class QWidget;

namespace qm::design {

// A colour to paint with: an Editorial colour, resolved against the widget's appearance when
// painted, or a fixed colour (white over a camera picture).
struct Ink {
  std::optional<design::EditorialColor> editorial;
  QColor fixed;

  static Ink of(design::EditorialColor c) { return {c, {}}; }
  static Ink rgba(QColor c) { return {std::nullopt, c}; }
  QColor resolve(const QWidget* widget) const {
    return editorial ? design::editorialColor(*editorial, widget) : fixed;
  }
  bool operator==(const Ink&) const = default;
};

}  // namespace qm::design
