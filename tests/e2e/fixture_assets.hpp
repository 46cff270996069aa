// The pages the end-to-end test serves: every file of a folder, read once
// from disk, plus generated entries (the benchmark's 64 MiB body).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "fw/assets.hpp"

namespace kavu::e2e {

class FixtureAssets final : public fw::AssetProvider {
 public:
  explicit FixtureAssets(const std::filesystem::path& folder);
  void add(std::string key, fw::Bytes bytes);

  void setup(fw::App&) override {}
  std::optional<fw::Bytes> get(std::string_view key) override;
  std::vector<fw::AssetEntry> iter() override;
  std::vector<fw::CspHash> csp_hashes(std::string_view) override { return {}; }

 private:
  std::map<std::string, fw::Bytes, std::less<>> files_;
};

}  // namespace kavu::e2e
