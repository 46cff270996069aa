// What the table keeps of one file: its Brotli stream and, for scripts, the
// content-security-policy source expression of its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace kavu::embed {

inline constexpr int kWindowBits = 22;

// Quality 11 costs about ten times the time of 9 for a few percent of size;
// above this size the cost stops paying for itself in build time.
inline constexpr std::size_t kBestQualityLimit = std::size_t{1} << 20;

// Files whose format compresses its own content (web fonts, pictures, archives)
// shrink by well under one percent even at the best setting, which costs most of
// the table's build time with hundreds of font subsets: they get the fastest one.
inline constexpr int kPackedFormatQuality = 1;

// The Brotli quality for the file under `key` with `plain_size` bytes.
int quality_for(std::string_view key, std::size_t plain_size);

// One complete Brotli stream of `plain` with a 22-bit window.
Result<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> plain, int quality);

// Whether the file's key marks it as a script whose hash the table lists.
bool is_script_key(std::string_view key);

// "'sha256-" + Base64 of the SHA-256 digest of the text with every CR LF and
// then every lone CR turned into LF, + "'". Needs sodium_init() first.
std::string script_hash(std::span<const std::uint8_t> plain);

}  // namespace kavu::embed
