#include "url_text.hpp"

#include <optional>

namespace fw::page {
namespace {

std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// For a lead byte: how many continuation bytes follow and the range the
// first of them must fall in (the later ones are always 80..BF). The narrowed
// ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and code
// points above U+10FFFF.
struct Lead {
  int continuation = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

std::optional<Lead> lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return Lead{1};
  if (b == 0xE0) return Lead{2, 0xA0, 0xBF};
  if (b == 0xED) return Lead{2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return Lead{2};
  if (b == 0xF0) return Lead{3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return Lead{3};
  if (b == 0xF4) return Lead{3, 0x80, 0x8F};
  return std::nullopt;
}

}  // namespace

Bytes percent_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      auto high = hex_value(text[i + 1]);
      auto low = hex_value(text[i + 2]);
      if (high && low) {
        out.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<std::uint8_t>(text[i]));
  }
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const auto lead = lead_of(b);
    if (!lead) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; on the first that does not,
    // the bytes taken so far form one maximal subpart and the offending byte
    // starts afresh.
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < lead->continuation; ++k, ++j) {
      const std::uint8_t low = k == 0 ? lead->low : 0x80;
      const std::uint8_t high = k == 0 ? lead->high : 0xBF;
      if (j >= bytes.size() || bytes[j] < low || bytes[j] > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

}  // namespace fw::page
