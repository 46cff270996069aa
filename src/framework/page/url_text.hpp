// Text helpers of the page-request road: page addresses arrive as ASCII with
// percent-escapes, and what they decode to is untrusted bytes that must become
// valid UTF-8 before they are used as asset keys.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fw/basics.hpp"

namespace fw::page {

// Decodes "%XX" escapes to their bytes; a "%" not followed by two hex digits
// stays as it is.
Bytes percent_decode(std::string_view text);

// The bytes as UTF-8, each maximal invalid subpart replaced by one U+FFFD
// (the replacement rule of the WHATWG "decode" algorithm).
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace fw::page
