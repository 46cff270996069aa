// Granting a file lets the pages read it. The set of granted paths belongs to
// the native plugin; document windows only ask for a grant before they route
// a file, through this hook, which the plugin (or start-up) registers as
// managed state. Without a registered hook nothing is granted.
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
