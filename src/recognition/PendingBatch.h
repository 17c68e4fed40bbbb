#pragma once

#include "model/PendingTile.h"
#include "model/RecognizedCard.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qm {

// The scan screen's pending tiles: turns the stream of frame outcomes into one tile per card
// held in front of the camera, counting a card once while it stays in view and again when it
// comes back. Used from the GUI thread only; every change emits changed().
class PendingBatch : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<Timestamp()>;
  static Timestamp defaultNow();

  explicit PendingBatch(Clock nowProvider = &PendingBatch::defaultNow, QObject* parent = nullptr);

  const std::vector<PendingTile>& tiles() const { return tiles_; }
  void setTiles(std::vector<PendingTile> tiles);
  // Removes the tiles whose ids are given, keeping the others in their order.
  void removeTiles(const std::vector<QUuid>& ids);
  void clear() { setTiles({}); }
  std::int64_t totalQuantity() const;

  int resetAfterMisses = 6;
  std::optional<QUuid> activeSessionTileId;
  int consecutiveMisses = 0;

  void ingestRecognized(const RecognizedCard& card, const std::optional<QString>& parsedSet,
                        const std::optional<QString>& parsedCollectorNumber,
                        const std::optional<QString>& capturePath);
  void ingestUnknown(const QString& name, const QString& setCode, const QString& collectorNumber,
                     const QString& rawOcr, const std::optional<QString>& capturePath);
  bool activeTileMatches(const QString& name, bool foil, const std::optional<QString>& setCode,
                         const std::optional<QString>& collectorNumber) const;
  void setQuantity(const QUuid& tileId, std::int64_t quantity);

 signals:
  void changed();

 private:
  PendingTile* activeTile();
  const PendingTile* activeTile() const;
  void replaceInPlace(PendingTile& tile, PendingTile::Kind kind, Timestamp now);
  void count(PendingTile& tile, Timestamp now);
  void append(PendingTile::Kind kind, const std::optional<QString>& capturePath, Timestamp now);

  Clock now_;
  std::vector<PendingTile> tiles_;
};

// The text that names a tile on screen.
QString displayLabel(const PendingTile& tile);

}  // namespace qm
