// Shared pieces of the remote-file tests: an HTTP server on loopback that
// counts what it is asked, a scratch folder, an environment without proxy
// variables, and an embedded table held in memory.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fw/assets.hpp"

namespace remote_test {

inline constexpr std::string_view kBuild = "a4a9fbe748";

inline std::string sha256_hex(std::string_view bytes) {
  if (sodium_init() < 0) std::abort();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Bytes that no two test files share, of a chosen length.
inline std::string content(std::size_t size, char seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 131 + i / 7);
  return text;
}

inline std::string text_of(const fw::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string read_file(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavu-remote-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Unsets every proxy variable for the test's lifetime, so that the machine's
// own settings never send loopback traffic elsewhere, and restores them after.
class ProxyEnv {
 public:
  static constexpr std::array<const char*, 8> kNames = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                        "https_proxy", "HTTP_PROXY", "http_proxy",
                                                        "NO_PROXY",    "no_proxy"};

  ProxyEnv() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  ProxyEnv(const ProxyEnv&) = delete;
  ProxyEnv& operator=(const ProxyEnv&) = delete;
  ~ProxyEnv() {
    for (const char* name : kNames) {
      const auto found = saved_.find(name);
      if (found == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, found->second.c_str(), 1);
      }
    }
  }
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

 private:
  std::map<std::string, std::string> saved_;
};

// An HTTP server on 127.0.0.1 with a port of its own; `routes` adds the
// handlers before it starts. Every request is counted by its target.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mu_);
      ++hits_[request.target];
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    // stop() does nothing until the accept loop runs.
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string site() const { return "http://127.0.0.1:" + std::to_string(port_); }

  int hits(const std::string& target) const {
    std::lock_guard lock(mu_);
    const auto found = hits_.find(target);
    return found == hits_.end() ? 0 : found->second;
  }
  int total_hits() const {
    std::lock_guard lock(mu_);
    int total = 0;
    for (const auto& [target, count] : hits_) total += count;
    return total;
  }
  std::map<std::string, int> all_hits() const {
    std::lock_guard lock(mu_);
    return hits_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, int> hits_;
};

// The embedded table, in memory.
class TableAssets : public fw::AssetProvider {
 public:
  explicit TableAssets(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}
  void setup(fw::App&) override {}
  std::optional<fw::Bytes> get(std::string_view key) override {
    const auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    return fw::Bytes(found->second.begin(), found->second.end());
  }
  std::vector<fw::AssetEntry> iter() override { return {}; }
  std::vector<fw::CspHash> csp_hashes(std::string_view) override { return {}; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace remote_test
