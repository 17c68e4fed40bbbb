#pragma once

#include <chrono>

namespace qm {

// Every timestamp of the model. Microseconds because PostgreSQL keeps them; the database
// layer's own alias names the same type, so values pass between the two unchanged.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

}  // namespace qm
