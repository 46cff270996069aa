// Per-user folders of the application, after the XDG base directories.
#pragma once

#include <filesystem>
#include <string_view>

#include "fw/basics.hpp"

namespace fw {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>;
// fails with "unknown path" when neither gives a folder.
Result<std::filesystem::path> data_dir(std::string_view identifier);
// $XDG_CACHE_HOME/<identifier>, else ~/.cache/<identifier>.
Result<std::filesystem::path> cache_dir(std::string_view identifier);

}  // namespace fw
