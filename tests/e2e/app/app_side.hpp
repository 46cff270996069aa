// The application half of the test: the real KAVU Suite (its registration
// chain, window registry, run-event handler, permission tables and remote
// files) on the real GTK backend, over a front-end table of test pages. An
// agent inside reports the windows and the registry to the driver and does
// what the driver asks of the windows (a close button, a placement).
#pragma once

#include <string>

namespace kavu::e2e_app {

// Runs the application for the scenario named in the environment; never returns.
[[noreturn]] void run_application(const std::string& self);

}  // namespace kavu::e2e_app
