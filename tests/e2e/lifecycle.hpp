// The application's life on the real backend: later launches handing over
// files or re-activating the running instance, Ctrl+Q and SIGTERM as quit
// requests, a page closing its own window and the last window ending the run.
#pragma once

#include <string>
#include <vector>

namespace kavu::e2e {

// The running instance: drives the whole sequence and checks what arrived.
int run_lifecycle(const std::string& self);
// A later launch: hands `files` (or an activation) to the running instance.
int run_later_launch(const std::string& self, const std::vector<std::string>& files);

}  // namespace kavu::e2e
