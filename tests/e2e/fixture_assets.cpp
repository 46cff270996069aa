#include "fixture_assets.hpp"

#include <fstream>
#include <iterator>

namespace kavu::e2e {

FixtureAssets::FixtureAssets(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    fw::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    add("/" + entry.path().lexically_relative(folder).generic_string(), std::move(bytes));
  }
}

void FixtureAssets::add(std::string key, fw::Bytes bytes) {
  files_.insert_or_assign(std::move(key), std::move(bytes));
}

std::optional<fw::Bytes> FixtureAssets::get(std::string_view key) {
  auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<fw::AssetEntry> FixtureAssets::iter() {
  std::vector<fw::AssetEntry> entries;
  for (const auto& [key, bytes] : files_) entries.push_back({key, bytes});
  return entries;
}

}  // namespace kavu::e2e
