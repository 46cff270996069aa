// Installation steps that the public header does not show.
#pragma once

#include <filesystem>
#include <span>

#include "fw/updater.hpp"

namespace fw::updater::detail {

// Whether this process may create folders beside `target` and move it.
bool user_can_replace(const std::filesystem::path& target);

// Unpacks as the user into a private temporary folder, then copies and swaps
// with administrator rights through pkexec.
Status install_folder_as_admin(std::span<const std::uint8_t> package,
                               const std::filesystem::path& target);

}  // namespace fw::updater::detail
