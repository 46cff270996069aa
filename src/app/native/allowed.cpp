#include "native/allowed.hpp"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace kavu {

std::string path_components_key(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string key;
  key.reserve(text.size());
  if (!text.empty() && text.front() == '/') key.push_back('/');
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part(text.data() + start, end - start);
    // A "." counts as a component only at the very start of a relative path.
    const bool leading_dot = part == "." && start == 0;
    if (!part.empty() && (part != "." || leading_dot)) {
      if (!first) key.push_back('/');
      key.append(part);
      first = false;
    }
    start = end + 1;
  }
  return key;
}

std::size_t Allowed::KeyHash::operator()(const std::string& text) const {
  std::uint8_t out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                   key.data());
  std::size_t value = 0;
  std::memcpy(&value, out, sizeof value);
  return value;
}

Allowed::Allowed() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  KeyHash hash;
  static_assert(sizeof hash.key == crypto_shorthash_KEYBYTES);
  crypto_shorthash_keygen(hash.key.data());
  inner_ = std::make_unique<Inner>(hash);
}

void Allowed::remember(const std::filesystem::path& canonical) {
  std::string key = path_components_key(canonical);
  std::lock_guard lock(inner_->mu);
  inner_->paths.insert(std::move(key));
}

bool Allowed::contains(const std::filesystem::path& path) const {
  const std::string key = path_components_key(path);
  std::lock_guard lock(inner_->mu);
  return inner_->paths.contains(key);
}

std::size_t Allowed::size() const {
  std::lock_guard lock(inner_->mu);
  return inner_->paths.size();
}

void remember_path(Allowed& allowed, const std::filesystem::path& canonical) {
  allowed.remember(canonical);
}

bool is_allowed(const Allowed& allowed, const std::filesystem::path& path) {
  return allowed.contains(path);
}

}  // namespace kavu
