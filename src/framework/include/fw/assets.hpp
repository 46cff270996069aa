// The asset provider: the one source of every file that the page scheme
// serves. It is shared by every thread that answers page requests, so each
// operation may run on several threads at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/basics.hpp"

namespace fw {

class App;

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;  // as the provider keeps it (compressed)
};

struct CspHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string text;  // "'sha256-…'"
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup(App& app) = 0;
  // The file's plain bytes, owned by the caller, or none.
  virtual std::optional<Bytes> get(std::string_view key) = 0;
  virtual std::vector<AssetEntry> iter() = 0;
  virtual std::vector<CspHash> csp_hashes(std::string_view page_key) = 0;
};

}  // namespace fw
