#pragma once

#include "fw/app.hpp"

namespace kavu {

// Registers the update state and tells the pages its first status.
void init_update_state(fw::App& app);
// Checks for updates on the schedule, for as long as the process runs.
void update_scheduler(fw::App app);
// Installs a held update while the application quits, when automatic updates
// are on. Called on the main thread for the exit event; reports a failure on
// standard error only.
void install_on_exit(fw::App& app);

}  // namespace kavu
