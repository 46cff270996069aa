// The page commands of the document windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docwin/wins.hpp"
#include "fw/app.hpp"
#include "fw/window.hpp"

namespace kavu {

struct WindowStateArgs {
  std::optional<std::string> path;
  std::optional<std::vector<std::string>> paths;
  bool busy = false;
  std::string product;
  bool dirty = false;
};

// What a page reports about its documents (main thread).
fw::Status window_state(fw::App& app, const fw::Window& window, Wins& wins, WindowStateArgs args);
// Opens paths in windows (async worker).
fw::Status open_paths(fw::App& app, const fw::Window& window, std::vector<std::string> paths,
                      bool here, bool detach);
// A new empty document of one product in a window of its own (async worker).
fw::Status new_window(fw::App& app, const std::string& rail, std::optional<std::string> engine);

}  // namespace kavu
