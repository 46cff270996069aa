// Which window shows an opened document: the window that already shows it,
// the window the caller prefers, a free single-document window, or a new
// one. Routing runs on worker threads and on the main thread, several at a
// time; it holds a registry lock only for one look-up or change at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docwin/wins.hpp"
#include "fw/app.hpp"
#include "fw/window.hpp"

namespace kavu {

inline constexpr const char* kOpenedEvent = "kavu://opened";

// Routes each path text in order; an empty list brings the home window
// forward or makes it.
void route_open_paths(fw::App& app, std::vector<std::string> paths,
                      std::optional<std::string> preferred, std::optional<std::string> excluded);

// A single-document window that can take a document now. The caller holds
// the `wins` and `opened` locks.
bool is_reusable_window(const Wins& wins, const std::string& label,
                        const std::optional<std::string>& excluded);

// Un-minimises, shows and focuses, in that order: focusing a minimised or
// hidden window does nothing.
void focus_window(const fw::Window& window);

// An event without payload to the window labelled `label`.
fw::Status emit_to_window(fw::App& app, const std::string& label, const std::string& event);

}  // namespace kavu
