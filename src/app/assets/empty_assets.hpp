#pragma once

#include "fw/assets.hpp"

namespace kavu {

// A provider without files; it stands in while the real one is swapped in.
class EmptyAssets final : public fw::AssetProvider {
 public:
  void setup(fw::App&) override {}
  std::optional<fw::Bytes> get(std::string_view) override { return std::nullopt; }
  std::vector<fw::AssetEntry> iter() override { return {}; }
  std::vector<fw::CspHash> csp_hashes(std::string_view) override { return {}; }
};

}  // namespace kavu
