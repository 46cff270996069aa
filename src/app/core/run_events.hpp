// The run-event handler: how the application quits (asking each page with
// unsaved work first), what happens at exit, documents the system asks the
// application to open, and re-activation without a visible window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/events.hpp"

namespace kavu {

// Quit requests, exit, files opened by the system and re-activation.
void on_run_event(fw::App& app, fw::RunEvent& event);

// The local path named by a file address, as bytes; none for an address that
// is not a local file address.
std::optional<std::string> file_address_path(std::string_view address);

// A files-opened address as a granted path text: none unless it names a
// regular file on this machine.
std::optional<std::string> opened_url_paths(fw::App& app, std::string_view address);

}  // namespace kavu
