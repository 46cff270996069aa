/*
 * Decodes what raw-byte calls carry besides their body: percent-encoded header texts, UTF-8 that
 * is checked or repaired, and Base64. A single UTF-8 step, step_at, serves two callers: is_utf8
 * stops at the first invalid sequence, and decode_utf8_lossy replaces each one. lossy_utf8 pairs
 * decode_utf8_lossy with encode_utf8. base64_decode checks the whole text against a table built at
 * compile time before it decodes any of it.
 */
#include "core/payload.hpp"

#include <array>
#include "core/fmt.hpp"

namespace kavu {

namespace {

// Returns -1 for a non-hex character, so percent_decode keeps that "%" literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::uint8_t kNotSymbol = 0xFF;

// Maps each byte to its 6-bit value in the standard alphabet, for example 'A' to 0 and '/' to 63.
// Every other byte, '=' included, holds kNotSymbol.
constexpr std::array<std::uint8_t, 256> symbol_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotSymbol);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto kSymbols = symbol_table();

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after "%": "%2F" becomes "/", while "%zz" or a trailing "%4" is copied
    // as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

namespace {

// Length of the valid UTF-8 sequence at `i` and its scalar value; length 0
// with `bad` set to the number of bytes of the maximal invalid part.
struct Step {
  std::size_t length = 0;
  char32_t code = 0;
  // Defaults to 1, so the plain `return {}` for a bad lead byte marks just that byte as invalid.
  std::size_t bad = 1;
};

Step step_at(std::string_view bytes, std::size_t i) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) return {1, c, 0};
  std::size_t extra = 0;
  char32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Lead bytes C0, C1 and F5..FF are refused because they start overlong forms or values past
  // U+10FFFF. The narrowed second-byte range rejects overlong forms after E0 and F0, surrogates
  // after ED, and values above U+10FFFF after F4.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    code = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    code = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    // bad = k counts the lead byte and the k-1 continuations already accepted. For E2 82 41 the
    // result is bad 2, and the next step decodes 41 on its own.
    if (i + k >= bytes.size()) return {0, 0, k};
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return {0, 0, k};
    // Each continuation adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  return {extra + 1, code, 0};
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = step_at(bytes, i);
    if (s.length == 0) return false;
    i += s.length;
  }
  return true;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = step_at(bytes, i);
    if (s.length == 0) {
      // Skipping `bad` bytes turns each maximal invalid part into exactly one U+FFFD.
      out.push_back(U'\uFFFD');
      i += s.bad;
    } else {
      out.push_back(s.code);
      i += s.length;
    }
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  // Valid input is copied unchanged, which avoids the decode and re-encode round trip.
  if (is_utf8(bytes)) return std::string(bytes);
  return encode_utf8(decode_utf8_lossy(bytes));
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::optional<std::string> header_text(const fw::Invoke& call, const std::string& name) {
  auto it = call.headers.find(name);
  if (it == call.headers.end()) return std::nullopt;
  for (const char c : it->second) {
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII and TAB may arrive raw, so any non-ASCII text must come
    // percent-encoded.
    if (byte != 0x09 && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  std::string decoded = percent_decode(it->second);
  if (!is_utf8(decoded)) return std::nullopt;
  return decoded;
}

fw::Result<fw::Bytes> base64_decode(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t symbols = 0;
  // Scans up to the first "=" and rejects any byte outside the alphabet, reporting its value and
  // offset. Everything from the first "=" on counts as padding.
  while (symbols < n && text[symbols] != '=') {
    const auto byte = static_cast<unsigned char>(text[symbols]);
    if (kSymbols[byte] == kNotSymbol)
      return fw::fail(fmt("Invalid symbol {}, offset {}.", byte, symbols));
    ++symbols;
  }
  const std::size_t pads = n - symbols;
  // tail is the number of symbols in the last, unfinished quad. "QQ==" has tail 2 and 2 pads and
  // passes. "QQ=" and the unpadded "QQ" fail at the sum check below, because tail plus pads must
  // reach 4. "Q" fails on length.
  const std::size_t tail = symbols % 4;
  if (pads > 0) {
    // Padding may only finish a quad that already holds two or three symbols,
    // and nothing but padding may follow it.
    for (std::size_t i = symbols; i < n; ++i) {
      if (text[i] != '=') return fw::fail(fmt("Invalid symbol {}, offset {}.", 61, symbols));
    }
    if (tail < 2) return fw::fail(fmt("Invalid symbol {}, offset {}.", 61, symbols));
  } else if (tail == 1) {
    return fw::fail(fmt("Invalid input length: {}", n));
  }
  if (tail != 0 && tail + pads != 4) return fw::fail("Invalid padding");

  fw::Bytes out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  // Each symbol adds 6 bits, and a byte is emitted whenever 8 are held. For "QQ", 16 then 16 gives
  // acc 1040 and 12 bits, which emits 1040 >> 4 = 0x41 and leaves 4 bits.
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | kSymbols[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Bits left over past the last whole byte must be zero, or two texts would
  // decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // For "QR==", acc is 1041 and its low 4 bits are 1, so the decode fails on the "R".
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    return fw::fail(fmt("Invalid last symbol {}, offset {}.", last, symbols - 1));
  }
  return out;
}

}  // namespace kavu
