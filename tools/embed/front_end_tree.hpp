// The files of a front-end folder, as the table will key them.
//
// Links are followed only while they stay inside the folder: a front end that
// reaches outside itself would embed files nobody reviewed as part of it, so
// such a link stops the build instead of being silently skipped.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result.hpp"

namespace kavu::embed {

struct FrontEndFile {
  std::string key;             // "/" + path relative to the folder, "/"-separated
  std::filesystem::path path;  // where to read it
};

struct FrontEndTree {
  std::vector<FrontEndFile> files;             // ascending byte order of key
  std::vector<std::filesystem::path> folders;  // every folder walked, the root first
};

Result<FrontEndTree> walk_front_end(const std::filesystem::path& root);

}  // namespace kavu::embed
