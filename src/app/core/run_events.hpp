#pragma once

#include "fw/app.hpp"
#include "fw/events.hpp"

namespace kavu {

// Quit requests, exit, files opened by the system and re-activation.
void on_run_event(fw::App& app, fw::RunEvent& event);

}  // namespace kavu
