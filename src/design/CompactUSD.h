#pragma once

#include <QString>

namespace qm::design {

// The screens' compact dollar text ("$1.23M", "$12K", "$1,234.50", "$12.50"). One
// implementation with the model's USDFormat::compact, so screens and exports agree.
QString compactUSD(double value);

}  // namespace qm::design
