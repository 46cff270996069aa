// Run events (the whole application) and window events (one window). The
// handlers receive them on the main thread, by reference, so that they can
// hold back an exit or a close.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fw {

namespace run_event {
struct Ready {};
// The loop is about to end; nothing can stop it now.
struct Exit {};
struct ExitRequested {
  std::optional<int> code;  // none: the user or the system asked to quit
  bool prevented = false;
  void prevent_exit() { prevented = true; }
};
// Files handed to the application by the system, as file addresses.
struct Opened {
  std::vector<std::string> urls;
};
// The application was activated again (a later launch without files).
struct Reopen {
  bool has_visible_windows = false;
};
struct Other {
  std::string name;
};
}  // namespace run_event

using RunEvent = std::variant<run_event::Ready, run_event::Exit, run_event::ExitRequested,
                              run_event::Opened, run_event::Reopen, run_event::Other>;

namespace window_event {
struct CloseRequested {
  bool prevented = false;
  void prevent_close() { prevented = true; }
};
struct Destroyed {};
struct Other {
  std::string name;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::CloseRequested, window_event::Destroyed, window_event::Other>;

}  // namespace fw
