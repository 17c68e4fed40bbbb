#pragma once

#include "design/EditorialPalette.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace qm::stats {

// A colour of the statistics screen: a fixed sRGB colour or an Editorial palette colour,
// which is resolved only when painting so a theme change recolours what uses it.
struct StatsColor {
  std::optional<QColor> fixed;
  design::EditorialColor role = design::EditorialColor::InkTertiary;

  static StatsColor rgb(double r, double g, double b) { return {QColor::fromRgbF(r, g, b), {}}; }
  static StatsColor palette(design::EditorialColor role) { return {std::nullopt, role}; }

  QColor resolve(const QWidget* widget) const;
  bool operator==(const StatsColor& other) const {
    return fixed ? other.fixed == fixed : (!other.fixed && other.role == role);
  }
};

// Names, short chart labels and colours of bucket keys. Colour letters, rarity words and
// type words never clash, so one chain serves every lens.
std::optional<QString> colorName(const QString& key);
QString bucketName(const QString& key);
QString axisLabel(const QString& key);
std::optional<StatsColor> colorPalette(const QString& key);
std::optional<StatsColor> rarityPalette(const QString& key);
StatsColor typePalette(const QString& key);
StatsColor bucketColor(const QString& key);

}  // namespace qm::stats
