/*
 * Forwards to USDFormat::compact, where a change of format belongs.
 */
#include "design/CompactUSD.h"

#include "model/USDFormat.h"

namespace qm::design {

QString compactUSD(double value) { return USDFormat::compact(value); }

}  // namespace qm::design
