#include "assets/remote_assets.hpp"

#include "assets/remote_fetch.hpp"
#include "fw/app.hpp"

namespace kavu {

void RemoteAssets::setup(fw::App& app) {
  inner_->setup(app);
  auto data = app.data_dir();
  if (!data) return;  // fetches then fail at once, without the network
  set_cache_dir(*data / "remote");
}

void RemoteAssets::set_cache_dir(std::filesystem::path dir) {
  std::lock_guard lock(cache_dir_mu_);
  if (!cache_dir_) cache_dir_ = std::move(dir);
}

std::optional<std::filesystem::path> RemoteAssets::cache_dir() const {
  std::lock_guard lock(cache_dir_mu_);
  return cache_dir_;
}

void RemoteAssets::load_remote_manifest_once() { manifest_ = load_remote_manifest(*inner_); }

const std::optional<RemoteManifest>& RemoteAssets::manifest() {
  std::call_once(manifest_once_, [this] { load_remote_manifest_once(); });
  return manifest_;
}

std::shared_ptr<std::mutex> RemoteAssets::file_lock(const std::string& sha256) {
  std::lock_guard lock(locks_mu_);
  auto& slot = locks_[sha256];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

std::optional<fw::Bytes> RemoteAssets::get(std::string_view key) {
  // Embedded files always win, also over a listed remote file of that path.
  if (auto bytes = inner_->get(key)) return bytes;

  const auto& listed = manifest();
  if (!listed) return std::nullopt;

  while (key.starts_with('/')) key.remove_prefix(1);
  const std::string prefix = "v/" + listed->build + "/";
  if (!key.starts_with(prefix)) return std::nullopt;
  const std::string path(key.substr(prefix.size()));
  const auto entry = listed->files.find(path);
  if (entry == listed->files.end()) return std::nullopt;

  // A failed fetch reaches the page as the road's fallback; its text goes nowhere.
  auto bytes = fetch_remote_file(*this, *listed, path, entry->second);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace kavu
