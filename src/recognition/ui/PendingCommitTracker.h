#pragma once

#include "model/PendingTile.h"

#include <QHash>
#include <QMetaObject>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace qm {
class PendingBatch;
}

namespace qm::scan {

// Follows the pending batch while a snapshot of it is being committed, so that when the
// commit succeeds exactly what was stored leaves the batch: a tile that grew meanwhile keeps
// the growth as its pending quantity, and a tile that the batch replaced in place (a new id,
// the same copies) is still known as the committed one. Nothing is ever stored twice.
class PendingCommitTracker {
 public:
  // Starts following `batch`; `snapshot` is what the commit stores.
  PendingCommitTracker(PendingBatch& batch, std::vector<PendingTile> snapshot);
  ~PendingCommitTracker();
  PendingCommitTracker(const PendingCommitTracker&) = delete;
  PendingCommitTracker& operator=(const PendingCommitTracker&) = delete;

  const std::vector<PendingTile>& snapshot() const { return snapshot_; }

  // The commit stored the snapshot: takes the stored copies out of the batch in one change.
  void committed();

 private:
  void observe();

  PendingBatch& batch_;
  std::vector<PendingTile> snapshot_;
  QHash<QUuid, std::int64_t> committedQuantity_;  // by snapshot id
  QHash<QUuid, QUuid> origin_;                    // current id -> snapshot id
  std::vector<QUuid> lastIds_;
  QMetaObject::Connection connection_;
};

}  // namespace qm::scan
