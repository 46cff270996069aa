#include "fw/paths.hpp"

#include <cstdlib>
#include <optional>

namespace fw {
namespace {

// A folder from the environment counts only when it is absolute: the XDG
// rule ignores relative values, and a relative HOME would scatter the
// user's files below whatever folder the program was started in.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<std::filesystem::path> user_dir(const char* xdg_variable, const char* home_relative,
                                       std::string_view identifier) {
  if (auto base = absolute_env(xdg_variable)) return *base / identifier;
  if (auto home = absolute_env("HOME")) return *home / home_relative / identifier;
  return fail("unknown path");
}

}  // namespace

Result<std::filesystem::path> data_dir(std::string_view identifier) {
  return user_dir("XDG_DATA_HOME", ".local/share", identifier);
}

Result<std::filesystem::path> cache_dir(std::string_view identifier) {
  return user_dir("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace fw
