#pragma once

#include "cardgen/CardFace.h"
#include "cardgen/SceneRenderer.h"

#include <QString>

#include <vector>

namespace qm::cardgen {

struct DatasetOptions {
  Difficulty level = Difficulty::Medium;
  int count = 100;
  unsigned seed = 1;
  // Shares of frames without a card and of cards mostly outside the hot zone; the rest
  // are cards in the zone.
  double noCardShare = 0;
  double outsideZoneShare = 0;
};

struct DatasetEntry {
  QString image;  // file name inside the folder
  CardFace face;  // empty name for a frame without a card
  Placement placement = Placement::InZone;
  double zoneShare = 0;
};

// Renders `count` scenes of cards drawn from `faces` into `folder` as JPEG files and writes
// "labels.csv" (image,name,set,number: the catalogue's set code and number; empty for a frame
// without a card) and "scenes.csv" (the same plus placement, zone share and the card's
// corners in pixels). The same options and faces give the same files. Throws
// std::runtime_error when a file cannot be written or there are no faces.
std::vector<DatasetEntry> writeDataset(const QString& folder, const std::vector<CardFace>& faces,
                                       const DatasetOptions& options);

// One CSV field, quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& value);

}  // namespace qm::cardgen
