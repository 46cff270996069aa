// What raw-byte calls carry besides their body: file names and note paths in
// request headers, percent-encoded UTF-8; and standard Base64 for the pages
// whose channel carries only text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/basics.hpp"
#include "fw/invoke.hpp"

namespace kavu {

// Every byte 0x20..0x7E or TAB, then percent-decoded, then valid UTF-8;
// none when the header is missing or any step fails.
std::optional<std::string> header_text(const fw::Invoke& call, const std::string& name);

// "%" and two hex digits (either case) become that byte; any other "%" and
// every "+" stay as they are.
std::string percent_decode(std::string_view text);

bool is_utf8(std::string_view bytes);
// Scalar values; each maximal invalid part becomes one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);
// The bytes as text, invalid parts replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Standard alphabet with canonical "=" padding; the failure is the decoder's
// message ("Invalid symbol 33, offset 2." and the like).
fw::Result<fw::Bytes> base64_decode(std::string_view text);

inline constexpr std::string_view kNeedBytes = "바이트 본문이 필요합니다";

}  // namespace kavu
