#pragma once

#include "design/InkButton.h"
#include "recognition/ui/ScanInk.h"

namespace qm::scan {
using ScanButton = design::InkButton;
using design::paintFocusRing;
}  // namespace qm::scan
