// Plain text: the encoding found from the bytes, one paragraph per line.
#include <string>

#include "core/encoding.hpp"
#include "word/import/builder.hpp"

namespace kavu::word {

namespace {

// How well the bytes read as a double-byte code page: -1 when some byte pair cannot be one of
// its characters, else the number of pairs in the ranges its everyday text uses (Hangul
// syllables for 949, kana and common kanji for 932).
int score_949(core::ByteView b) {
  int common = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    std::uint8_t c = b[i];
    if (c < 0x80) continue;
    if (c < 0x81 || c == 0xFF || i + 1 >= b.size()) return -1;
    std::uint8_t t = b[i + 1];
    bool ok = (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE);
    if (!ok) return -1;
    if (c >= 0xB0 && c <= 0xC8 && t >= 0xA1) ++common;
    ++i;
  }
  return common;
}

int score_932(core::ByteView b) {
  int common = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    std::uint8_t c = b[i];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;  // ASCII and half-width katakana
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead || i + 1 >= b.size()) return -1;
    std::uint8_t t = b[i + 1];
    if (t < 0x40 || t == 0x7F || t > 0xFC) return -1;
    if (c == 0x82 || c == 0x83 || (c >= 0x88 && c <= 0x9F)) ++common;
    ++i;
  }
  return common;
}

}  // namespace

std::string decode_unknown_text(core::ByteView b) {
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return core::sanitize_utf8({reinterpret_cast<const char*>(b.data()) + 3, b.size() - 3});
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return core::utf16le_to_utf8(b.subspan(2));
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
    return core::decode_codepage(b.subspan(2), core::kCpUtf16be);
  // UTF-16 without a mark: mostly ASCII text has a zero in every other byte.
  if (b.size() >= 4) {
    std::size_t even = 0, odd = 0, n = std::min<std::size_t>(b.size() & ~std::size_t(1), 4096);
    for (std::size_t i = 0; i < n; i += 2) {
      even += b[i] == 0;
      odd += b[i + 1] == 0;
    }
    if (odd * 3 > n / 2 && even == 0) return core::utf16le_to_utf8(b);
    if (even * 3 > n / 2 && odd == 0) return core::decode_codepage(b, core::kCpUtf16be);
  }
  std::string_view s(reinterpret_cast<const char*>(b.data()), b.size());
  if (core::is_valid_utf8(s)) return std::string(s);
  int k = score_949(b), j = score_932(b);
  if (k >= 0 && (j < 0 || k >= j)) return core::decode_codepage(b, 949);
  if (j >= 0) return core::decode_codepage(b, 932);
  return core::decode_codepage(b, 1252);
}

core::Result<core::Bytes> import_text(core::ByteView bytes) {
  std::string text = decode_unknown_text(bytes);
  DocBuilder doc;
  std::size_t at = 0;
  while (at <= text.size()) {
    auto end = text.find_first_of("\r\n", at);
    std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    doc.begin_paragraph();
    doc.text(line);
    doc.end_paragraph();
    if (end == std::string::npos) break;
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (at == text.size()) break;  // the last line's end adds no empty paragraph
  }
  return doc.finish();
}

}  // namespace kavu::word
