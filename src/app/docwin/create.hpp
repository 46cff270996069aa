// Making document windows: the home window, a new empty document of one
// product, and a single-document window for an opened file all come from
// `create_doc_window`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fw/app.hpp"
#include "fw/window.hpp"

namespace kavu {

// An engine name for a new empty document: 1 to 16 bytes of a-z and 0-9.
bool is_valid_new_doc(const std::string& engine);

// The script that tells the page what kind of window it is in.
std::string boot_script(bool solo, const std::optional<std::string>& new_doc);

// The page address for a requested product page.
std::string page_url(const std::optional<std::string>& page);

// Chooses the label ("main" when no window exists, else the next "doc-N"),
// queues `paths` for it, builds the window, sets its icon, records it and
// focuses it. Any thread may call it.
fw::Result<fw::Window> create_doc_window(fw::App& app, std::optional<std::string> page,
                                         std::vector<std::string> paths, bool solo,
                                         std::optional<std::string> new_doc);

}  // namespace kavu
