// The application's asset provider: the embedded table first, then editor
// files that the remote manifest lists, fetched once and kept on disk.
//
// `get` is entered by many page-request threads at once. The manifest is
// read once, by the first key that the table lacks; each cached file has a
// mutex of its own, so that concurrent requests for one file share one
// download while different files download in parallel.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "assets/remote_manifest.hpp"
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
  // Sets the folder unless one is set already; the first value stays.
  void set_cache_dir(std::filesystem::path dir);

  // The manifest, read on first use; none switches remote files off for the run.
  const std::optional<RemoteManifest>& manifest();

  // The mutex of one cached file, created on first use and kept until exit.
  std::shared_ptr<std::mutex> file_lock(const std::string& sha256);

 private:
  void load_remote_manifest_once();

  std::unique_ptr<fw::AssetProvider> inner_;

  std::once_flag manifest_once_;
  std::optional<RemoteManifest> manifest_;

  mutable std::mutex cache_dir_mu_;
  std::optional<std::filesystem::path> cache_dir_;

  std::mutex locks_mu_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks_;
};

}  // namespace kavu
