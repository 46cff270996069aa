#include "assets/remote_assets.hpp"

#include "fw/app.hpp"

namespace kavu {

void RemoteAssets::setup(fw::App& app) {
  inner_->setup(app);
  auto data = app.data_dir();
  if (!data) return;  // fetches then fail at once, without the network
  std::lock_guard lock(cache_dir_mu_);
  if (!cache_dir_) cache_dir_ = *data / "remote";
}

std::optional<std::filesystem::path> RemoteAssets::cache_dir() const {
  std::lock_guard lock(cache_dir_mu_);
  return cache_dir_;
}

std::optional<fw::Bytes> RemoteAssets::get(std::string_view key) {
  // Embedded files always win, also over a listed remote file of that path.
  return inner_->get(key);
}

}  // namespace kavu
