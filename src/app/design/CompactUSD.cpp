/*
 * Forwards to the shared USD formatter, so both give the same text.
 */
#include "app/design/CompactUSD.h"

#include "model/USDFormat.h"

namespace qm::app {

QString compactUSD(double value) { return USDFormat::compact(value); }

}  // namespace qm::app
