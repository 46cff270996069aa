// The home page's own files, read while the launch task waits: the home
// window, when it comes, finds its page and the scripts and style sheets the
// page names ready instead of decompressing them one request after another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fw/app.hpp"

namespace kavu {

// The addresses of the scripts, style sheets and preloaded modules that a page
// names by a path of the application's own origin, in the page's order.
std::vector<std::string> named_page_files(std::string_view html);

// Prepares the home page and the files it names (App::prepare_pages).
void prepare_home_files(const fw::App& app);

}  // namespace kavu
