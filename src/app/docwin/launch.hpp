#pragma once

#include "fw/app.hpp"

namespace kavu {

// A moment after start, opens the home window when nothing else has.
void launch_window_task(fw::App app);

}  // namespace kavu
