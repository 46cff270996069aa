// The window-event listener: a page with unsaved work is asked before its
// window closes, and a destroyed window is forgotten with its queue.
#pragma once

#include <string>

#include "docwin/wins.hpp"
#include "fw/events.hpp"
#include "fw/window.hpp"

namespace kavu {

inline constexpr const char* kCloseRequestEvent = "kavu://close-request";

// Whether the window's page must be asked before the window closes: it has
// reported its state and has not yet confirmed the close.
bool should_ask_before_close(Wins& wins, const std::string& label);

// The only window-event listener: close requests and destroyed windows.
void on_window_event(fw::Window& window, fw::WindowEvent& event);

}  // namespace kavu
