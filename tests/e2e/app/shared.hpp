// What both halves of the application's end-to-end test agree on: the test
// binary is the driver (a loopback server, a scratch home, the checks) and,
// started again by the driver with these variables set, the application.
#pragma once

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavu::e2e_app {

// Set only in the application's environment: the scenario it runs.
inline constexpr const char* kScenarioVar = "KAVU_E2E_APP_SCENARIO";
inline constexpr const char* kPortVar = "KAVU_E2E_APP_PORT";
inline constexpr const char* kFontVar = "KAVU_E2E_APP_FONT";

// The application id on the session bus; never the suite's own.
inline constexpr const char* kBackendId = "com.kavuwerk.e2e.app";
inline constexpr std::string_view kBuild = "a4a9fbe748";

// Remote files by manifest path; the site serves them under /v/{build}/.
inline constexpr std::string_view kFontPath = "fonts/face.ttf";
inline constexpr std::string_view kScriptPath = "js/remote.js";
inline constexpr std::string_view kTamperedPath = "js/tampered.js";

inline std::string read_bytes(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

inline std::string sha256_hex(std::string_view bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

inline std::filesystem::path remote_source_dir() { return KAVU_E2E_APP_REMOTE; }
inline std::filesystem::path pages_dir() { return KAVU_E2E_APP_PAGES; }

}  // namespace kavu::e2e_app
