#include "core/run_events.hpp"

namespace kavu {

void on_run_event(fw::App&, fw::RunEvent&) {}

}  // namespace kavu
