#pragma once

#include "design/Ink.h"

namespace qm::scan {
using ScanInk = design::Ink;
}
