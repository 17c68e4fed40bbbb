#include "recognition/ui/PendingCommitTracker.h"

#include "recognition/PendingBatch.h"

#include <QObject>

namespace qm::scan {

namespace {

std::vector<QUuid> idsOf(const std::vector<PendingTile>& tiles) {
  std::vector<QUuid> ids;
  ids.reserve(tiles.size());
  for (const auto& t : tiles) ids.push_back(t.id);
  return ids;
}

}  // namespace

PendingCommitTracker::PendingCommitTracker(PendingBatch& batch, std::vector<PendingTile> snapshot)
    : batch_(batch), snapshot_(std::move(snapshot)), lastIds_(idsOf(batch.tiles())) {
  for (const auto& t : snapshot_) {
    committedQuantity_.insert(t.id, t.quantity);
    origin_.insert(t.id, t.id);
  }
  connection_ = QObject::connect(&batch_, &PendingBatch::changed, &batch_, [this] { observe(); });
}

PendingCommitTracker::~PendingCommitTracker() { QObject::disconnect(connection_); }

void PendingCommitTracker::observe() {
  // A replacement in place changes the id at one position and nothing else in the list; each
  // ingest is one change, so comparing with the previous list finds it.
  std::vector<QUuid> now = idsOf(batch_.tiles());
  if (now.size() == lastIds_.size()) {
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] == lastIds_[i]) continue;
      const auto from = origin_.constFind(lastIds_[i]);
      if (from != origin_.constEnd()) origin_.insert(now[i], *from);
    }
  }
  lastIds_ = std::move(now);
}

void PendingCommitTracker::committed() {
  std::vector<PendingTile> rest;
  for (PendingTile t : batch_.tiles()) {
    const auto from = origin_.constFind(t.id);
    if (from == origin_.constEnd()) {
      rest.push_back(std::move(t));  // added while the commit ran
      continue;
    }
    const std::int64_t left = t.quantity - committedQuantity_.value(*from);
    if (left <= 0) continue;
    t.quantity = left;
    rest.push_back(std::move(t));
  }
  QObject::disconnect(connection_);
  if (rest != batch_.tiles()) batch_.setTiles(std::move(rest));
}

}  // namespace qm::scan
