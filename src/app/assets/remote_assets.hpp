// The application's asset provider: the embedded table first, then editor
// files that the remote manifest lists, fetched once and kept on disk.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "fw/assets.hpp"

namespace kavu {

class RemoteAssets final : public fw::AssetProvider {
 public:
  explicit RemoteAssets(std::unique_ptr<fw::AssetProvider> inner) : inner_(std::move(inner)) {}

  void setup(fw::App& app) override;
  std::optional<fw::Bytes> get(std::string_view key) override;
  std::vector<fw::AssetEntry> iter() override { return inner_->iter(); }
  std::vector<fw::CspHash> csp_hashes(std::string_view page_key) override {
    return inner_->csp_hashes(page_key);
  }

  fw::AssetProvider& inner() { return *inner_; }
  // The folder of fetched files, once setup has found the data folder.
  std::optional<std::filesystem::path> cache_dir() const;

 private:
  std::unique_ptr<fw::AssetProvider> inner_;
  mutable std::mutex cache_dir_mu_;
  std::optional<std::filesystem::path> cache_dir_;
};

}  // namespace kavu
