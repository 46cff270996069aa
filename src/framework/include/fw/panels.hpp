// Open and save panels. A panel belongs to the main thread: it is built,
// shown modally and answered there. Work on a pool thread that needs the
// user's choice calls `show_panel`, which hands the request to the main
// thread and blocks until the user has dismissed the panel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fw/basics.hpp"

namespace fw {

class App;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" admits every file
};

struct PanelRequest {
  enum class Kind { open_file, save_file };
  Kind kind = Kind::open_file;
  std::string title;
  std::optional<std::filesystem::path> start_folder;
  std::string suggested_name;  // save panels only
  std::vector<FileFilter> filters;
  // Label of the window the panel belongs to; none for a free-standing panel.
  std::optional<std::string> parent;
};

// What a backend implements. `show` runs on the main thread and returns the
// chosen path, or none when the user cancelled.
class Panels {
 public:
  virtual ~Panels() = default;
  virtual std::optional<std::filesystem::path> show(const PanelRequest& request) = 0;
};

// Shows `request` on the main thread and waits for the answer. Without
// panels, or once the event loop has ended, this is a program fault: the
// calling task fails with it.
std::optional<std::filesystem::path> show_panel(const App& app, const PanelRequest& request);

}  // namespace fw
