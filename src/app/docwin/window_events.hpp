#pragma once

#include "fw/events.hpp"
#include "fw/window.hpp"

namespace kavu {

// The only window-event listener: close requests and destroyed windows.
void on_window_event(fw::Window& window, fw::WindowEvent& event);

}  // namespace kavu
