#pragma once

#include "design/EditorialPalette.h"

#include <QColor>

#include <optional>

class QWidget;

namespace qm::scan {

// A colour of the scan screen: an Editorial colour, resolved against the widget's appearance
// when painted, or a fixed colour (white over the camera picture).
struct ScanInk {
  std::optional<design::EditorialColor> editorial;
  QColor fixed;

  static ScanInk of(design::EditorialColor c) { return {c, {}}; }
  static ScanInk rgba(QColor c) { return {std::nullopt, c}; }
  QColor resolve(const QWidget* widget) const {
    return editorial ? design::editorialColor(*editorial, widget) : fixed;
  }
  bool operator==(const ScanInk&) const = default;
};

}  // namespace qm::scan
