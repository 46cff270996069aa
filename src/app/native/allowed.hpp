// The native plugin's shared state. `Native` is the plugin's handle and
// carries nothing on the desktop; `Allowed` holds the canonical paths that
// pages have been granted (files they imported, saved over or saved as),
// which `read_temp` may then read. The set only grows, lives in memory and
// starts empty at every launch.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace kavu {

struct Native {};

// Paths are compared by their components, so "/a//b", "/a/b/" and "/a/./b"
// are one path; the hash is keyed per process, so pages cannot aim for
// collisions.
class Allowed {
 public:
  Allowed();

  void remember(const std::filesystem::path& canonical);
  bool contains(const std::filesystem::path& path) const;
  std::size_t size() const;

 private:
  struct KeyHash {
    std::array<std::uint8_t, 16> key{};
    std::size_t operator()(const std::string& text) const;
  };
  // On the heap so that the value can move into managed state.
  struct Inner {
    explicit Inner(KeyHash hash) : paths(0, hash) {}
    std::mutex mu;
    std::unordered_set<std::string, KeyHash> paths;
  };
  std::unique_ptr<Inner> inner_;
};

// The component form that `Allowed` compares.
std::string path_components_key(const std::filesystem::path& path);

void remember_path(Allowed& allowed, const std::filesystem::path& canonical);
bool is_allowed(const Allowed& allowed, const std::filesystem::path& path);

}  // namespace kavu
