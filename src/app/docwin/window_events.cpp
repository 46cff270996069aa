#include "docwin/window_events.hpp"

namespace kavu {

void on_window_event(fw::Window&, fw::WindowEvent&) {}

}  // namespace kavu
