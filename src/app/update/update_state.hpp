#pragma once

#include "fw/app.hpp"

namespace kavu {

// Registers the update state and tells the pages its first status.
void init_update_state(fw::App& app);
// Checks for updates on the schedule, for as long as the process runs.
void update_scheduler(fw::App app);

}  // namespace kavu
