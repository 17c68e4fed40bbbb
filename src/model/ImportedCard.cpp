/*
 * Hashes an imported card over the same six fields its equality compares.
 */
#include "model/ImportedCard.h"

namespace qm {

std::size_t qHash(const ImportedCard& c, std::size_t seed) noexcept {
  return hashing::all(seed, c.name, c.setCode, c.collectorNumber, c.quantity, c.board, c.foil);
}

}  // namespace qm
