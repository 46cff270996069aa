#include "scratch_home.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace kavu::e2e {

ScratchHome::ScratchHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavu-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
  root_ = pattern;
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_CACHE_HOME", "cache"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_STATE_HOME", "state"}};
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories(root_ / folder);
    setenv(name, (root_ / folder).c_str(), 1);
  }
}

ScratchHome::~ScratchHome() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace kavu::e2e
