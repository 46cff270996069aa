// Granting a file lets the pages read it. The set of granted paths belongs to
// the native plugin; document windows ask for a grant before they route a
// file. Tests may register this hook as managed state to watch the grants;
// without it the plugin's import step grants the file.
#pragma once

#include <functional>
#include <string>

#include "fw/app.hpp"

namespace kavu {

struct FileGrant {
  // Describes and grants the file at `path`; the outcome is not needed here.
  std::function<void(fw::App& app, const std::string& path)> grant;
};

void grant_file(fw::App& app, const std::string& path);

}  // namespace kavu
