// Semantic versions after SemVer 2.0.0: parsing and precedence. Build
// metadata is kept but, as the standard says, plays no part in precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fw/basics.hpp"

namespace fw {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  // Precedence (build metadata ignored).
  std::strong_ordering operator<=>(const SemVer& other) const;
  // Equality over all five parts, build metadata included.
  bool operator==(const SemVer& other) const = default;
};

}  // namespace fw
