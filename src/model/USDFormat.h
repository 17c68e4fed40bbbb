#pragma once

#include <QString>

// Dollar texts. The decimal point is always "." and nothing depends on the process locale.
namespace qm::USDFormat {

// "$1.23M" from one million, "$12K" from ten thousand, "$1,234.50" from one thousand,
// "$12.50" below (negative amounts and NaN too).
QString compact(double amount);

// "$%.2f".
QString exact(double amount);

}  // namespace qm::USDFormat
