/*
 * Hashes pending tiles in step with their equality, passing the seed from the tile's own fields
 * into its kind.
 */
#include "model/PendingTile.h"

namespace qm {

std::size_t qHash(const PendingTile::Unknown& u, std::size_t seed) noexcept {
  return hashing::all(seed, u.name, u.setCode, u.collectorNumber, u.rawOcr);
}

std::size_t qHash(const PendingTile::Kind& k, std::size_t seed) noexcept {
  if (const auto* card = k.recognizedCard()) return qHash(*card, seed);
  // The extra true sets the unknown case apart. The pointer is non-null because the recognised
  // case has already returned.
  return qHash(*k.unknownCard(), hashing::all(seed, true));
}

std::size_t qHash(const PendingTile& t, std::size_t seed) noexcept {
  return qHash(t.kind,
               hashing::all(seed, t.id, t.quantity, t.thumbnailPath, t.createdAt, t.lastIncrementedAt));
}

}  // namespace qm
