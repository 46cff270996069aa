#include "docwin/window_commands.hpp"

namespace kavu {

fw::Status window_state(fw::App&, const fw::Window&, Wins&, WindowStateArgs) {
  return fw::fail("window_state is not available in this build");
}
fw::Status open_paths(fw::App&, const fw::Window&, std::vector<std::string>, bool, bool) {
  return fw::fail("open_paths is not available in this build");
}
fw::Status new_window(fw::App&, const std::string&, std::optional<std::string>) {
  return fw::fail("new_window is not available in this build");
}

}  // namespace kavu
