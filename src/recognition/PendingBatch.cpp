/*
 * Matches each card read against a list of tiles and changes at most one of them. Both ingest
 * methods first try to fill in the active tile, then ignore a read that still matches it, then end
 * the session and search the whole list, appending only when nothing fits. The helpers that
 * replace, count or append also make their tile the active one, so the next frame of the same card
 * is compared with it first.
 */
#include "recognition/PendingBatch.h"

#include <QSet>
#include <algorithm>

namespace qm {

namespace {

bool given(const std::optional<QString>& s) { return s.has_value(); }
bool nonEmpty(const std::optional<QString>& s) { return s && !s->isEmpty(); }
// Used for names and most set code comparisons; collector numbers are compared exactly, so "KHM"
// equals "khm" but "012" does not equal "12".
bool sameFolded(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

}  // namespace

Timestamp PendingBatch::defaultNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

PendingBatch::PendingBatch(Clock nowProvider, QObject* parent)
    : QObject(parent), now_(std::move(nowProvider)) {}

// Leaves activeSessionTileId as it is; an id with no tile in the new list simply finds nothing in
// activeTile().
void PendingBatch::setTiles(std::vector<PendingTile> tiles) {
  tiles_ = std::move(tiles);
  emit changed();
}

void PendingBatch::removeTiles(const std::vector<QUuid>& ids) {
  const QSet<QUuid> gone(ids.begin(), ids.end());
  auto end =
      std::remove_if(tiles_.begin(), tiles_.end(), [&](const PendingTile& t) { return gone.contains(t.id); });
  // Nothing matched, so listeners get no signal.
  if (end == tiles_.end()) return;
  tiles_.erase(end, tiles_.end());
  emit changed();
}

std::int64_t PendingBatch::totalQuantity() const {
  std::int64_t sum = 0;
  for (const auto& t : tiles_) sum += t.quantity;
  return sum;
}

// The pointer leads into tiles_, so an append or removal can invalidate it.
PendingTile* PendingBatch::activeTile() {
  if (!activeSessionTileId) return nullptr;
  for (auto& t : tiles_)
    if (t.id == *activeSessionTileId) return &t;
  return nullptr;
}

const PendingTile* PendingBatch::activeTile() const { return const_cast<PendingBatch*>(this)->activeTile(); }

// Quantity, thumbnail and place in the list survive: an unknown tile of 3 becomes a recognized
// tile of 3. The id is new, so one kept from before no longer finds the tile.
void PendingBatch::replaceInPlace(PendingTile& tile, PendingTile::Kind kind, Timestamp now) {
  tile.id = QUuid::createUuid();
  tile.createdAt = now;
  tile.lastIncrementedAt = now;
  tile.kind = std::move(kind);
  activeSessionTileId = tile.id;
  emit changed();
}

void PendingBatch::count(PendingTile& tile, Timestamp now) {
  tile.quantity += 1;
  tile.lastIncrementedAt = now;
  activeSessionTileId = tile.id;
  emit changed();
}

void PendingBatch::append(PendingTile::Kind kind, const std::optional<QString>& capturePath, Timestamp now) {
  PendingTile t;
  t.id = QUuid::createUuid();
  t.quantity = 1;
  t.thumbnailPath = capturePath;
  t.createdAt = now;
  t.lastIncrementedAt = now;
  t.kind = std::move(kind);
  // The id is taken before the tile is moved into the list.
  activeSessionTileId = t.id;
  tiles_.push_back(std::move(t));
  emit changed();
}

// A recognized tile is compared by name and foil only. An unknown one goes by set and number when
// both are non-empty, ignoring the name, and otherwise by name.
bool PendingBatch::activeTileMatches(const QString& name, bool foil, const std::optional<QString>& setCode,
                                     const std::optional<QString>& collectorNumber) const {
  const PendingTile* active = activeTile();
  if (!active) return false;
  if (const RecognizedCard* card = active->kind.recognizedCard())
    return sameFolded(card->name, name) && card->foil == foil;
  const PendingTile::Unknown& u = *active->kind.unknownCard();
  if (nonEmpty(setCode) && nonEmpty(collectorNumber))
    return sameFolded(u.setCode, *setCode) && u.collectorNumber == *collectorNumber;
  // Two empty names would compare equal, so an empty one is refused.
  return !name.isEmpty() && sameFolded(u.name, name);
}

void PendingBatch::ingestRecognized(const RecognizedCard& card, const std::optional<QString>& parsedSet,
                                    const std::optional<QString>& parsedCollectorNumber,
                                    const std::optional<QString>& capturePath) {
  const Timestamp now = now_();
  consecutiveMisses = 0;
  const bool pairGiven = given(parsedSet) && given(parsedCollectorNumber);

  // Has to run before the match below, which would accept the tile by name and return, leaving it
  // unknown.
  if (PendingTile* active = activeTile()) {
    const PendingTile::Unknown* u = active->kind.unknownCard();
    if (u && u->setCode.isEmpty() && u->collectorNumber.isEmpty() && sameFolded(u->name, card.name) &&
        (given(parsedSet) || given(parsedCollectorNumber))) {
      replaceInPlace(*active, card, now);
      return;
    }
  }

  // Tests the id, not the tile, so an id whose tile was removed is cleared too.
  if (activeSessionTileId) {
    if (activeTileMatches(card.name, card.foil, std::nullopt, std::nullopt)) {
      // The same card is still in view. A read that saw the printing's set and number
      // settles which printing it is, so the copies go in under the printing that was seen.
      PendingTile* active = activeTile();
      const RecognizedCard* held = active->kind.recognizedCard();
      if (pairGiven && held && held->scryfallId != card.scryfallId) {
        // Only the kind changes; id, quantity and times stay, and later frames of the same
        // printing emit nothing.
        active->kind = card;
        emit changed();
      }
      return;
    }
    activeSessionTileId.reset();
  }

  // The whole list is tried by set and number before any tile is tried by name, so a tile whose
  // name was misread can still be found.
  if (pairGiven) {
    for (auto& t : tiles_) {
      const PendingTile::Unknown* u = t.kind.unknownCard();
      if (u && sameFolded(u->setCode, *parsedSet) && u->collectorNumber == *parsedCollectorNumber) {
        replaceInPlace(t, card, now);
        return;
      }
    }
  }
  for (auto& t : tiles_) {
    const PendingTile::Unknown* u = t.kind.unknownCard();
    if (u && sameFolded(u->name, card.name)) {
      replaceInPlace(t, card, now);
      return;
    }
  }
  // The printing is not compared: a foil gets a tile apart from the plain card, while another
  // printing of the same name adds to this one.
  for (auto& t : tiles_) {
    const RecognizedCard* held = t.kind.recognizedCard();
    if (held && sameFolded(held->name, card.name) && held->foil == card.foil) {
      count(t, now);
      return;
    }
  }
  append(card, capturePath, now);
}

void PendingBatch::ingestUnknown(const QString& name, const QString& setCode, const QString& collectorNumber,
                                 const QString& rawOcr, const std::optional<QString>& capturePath) {
  const Timestamp now = now_();
  consecutiveMisses = 0;
  auto unknownKind = [&] { return PendingTile::Kind::unknown(name, setCode, collectorNumber, rawOcr); };

  if (PendingTile* active = activeTile()) {
    const PendingTile::Unknown* u = active->kind.unknownCard();
    if (u && u->setCode.isEmpty() && u->collectorNumber.isEmpty() &&
        (!setCode.isEmpty() || !collectorNumber.isEmpty()) && sameFolded(u->name, name)) {
      replaceInPlace(*active, unknownKind(), now);
      return;
    }
  }

  if (activeSessionTileId) {
    if (activeTileMatches(name, false, setCode, collectorNumber)) return;
    activeSessionTileId.reset();
  }

  // With either part read, both must be equal, empty parts included: "KHM" without a number
  // matches only a tile that also lacks one. The name then plays no part.
  const bool keyed = !setCode.isEmpty() || !collectorNumber.isEmpty();
  for (auto& t : tiles_) {
    const PendingTile::Unknown* u = t.kind.unknownCard();
    if (!u) continue;
    if (keyed ? (u->setCode == setCode && u->collectorNumber == collectorNumber)
              : sameFolded(u->name, name)) {
      count(t, now);
      return;
    }
  }

  // Makes the recognized tile active without adding a copy. A foil tile in view gets here too,
  // since the match above passes foil as false and so ends its session.
  if (!name.isEmpty()) {
    for (auto& t : tiles_) {
      const RecognizedCard* held = t.kind.recognizedCard();
      if (held && sameFolded(held->name, name)) {
        activeSessionTileId = t.id;
        return;
      }
    }
  }
  append(unknownKind(), capturePath, now);
}

void PendingBatch::setQuantity(const QUuid& tileId, std::int64_t quantity) {
  for (auto& t : tiles_) {
    if (t.id != tileId) continue;
    // Zero or a negative number becomes 1; a tile goes away only through removeTiles or setTiles.
    t.quantity = std::max<std::int64_t>(1, quantity);
    emit changed();
    return;
  }
}

QString displayLabel(const PendingTile& tile) {
  if (const RecognizedCard* card = tile.kind.recognizedCard()) return card->name;
  const QString& name = tile.kind.unknownCard()->name;
  return name.isEmpty() ? QStringLiteral("Needs review") : name;
}

}  // namespace qm
