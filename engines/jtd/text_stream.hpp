// The document text stream of an Ichitaro document ("DocumentText"): an ASCII magic, a header
// kept as it stands, then the body in UTF-16 big-endian code units. Units from U+0020 up are
// text; a few control units break paragraphs and lines; U+001F opens an inline segment (a kind,
// a byte length and that many payload bytes) that carries attributes, pictures and objects.
// Everything is tokenised without being interpreted, so a writer can put back exactly what it
// did not understand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace kavu::jtd {

using core::Bytes;
using core::ByteView;
using core::Result;

inline constexpr char kTextMagic[] = "SsmgV.01";
inline constexpr std::size_t kTextMagicSize = 8;

// Control units of the body.
inline constexpr char16_t kTabUnit = 0x0009;
inline constexpr char16_t kLineBreakUnit = 0x000A;
inline constexpr char16_t kPageBreak = 0x000C;
inline constexpr char16_t kParagraphEnd = 0x000D;
inline constexpr char16_t kSegmentStart = 0x001F;

// Inline segment kinds this reader understands.
enum SegmentKind : std::uint16_t {
  kCharAttr = 0x0101,  // u16 flags (bold 1, italic 2, underline 4, strike 8), u16 size in
                       // half points (0: default), u32 colour 0x00RRGGBB (0xFFFFFFFF: default)
  kParaAttr = 0x0102,  // u16 alignment: 0 left, 1 centre, 2 right, 3 justified
  kPictureSegment = 0x0201,  // UTF-16BE path of the stream holding the picture
  kInlineText = 0x0301,      // UTF-16BE text shown in place (a field's result, ruby base)
  kKeepOriginal = 0xFF00,    // only in edit streams: u32 index of a token of the original body
};

struct Token {
  enum Kind : std::uint8_t { kText, kControl, kSegment };
  Kind kind = kText;
  std::u16string text;     // kText
  std::uint16_t code = 0;  // the control unit, or the segment kind
  Bytes payload;           // kSegment
  std::size_t offset = 0;  // byte offset in the stream, for messages
};

struct TextStream {
  Bytes header;  // the bytes between the size field and the body, as read
  std::vector<Token> tokens;
  bool truncated = false;  // the body ended inside a unit or a segment
};

bool is_text_stream(ByteView data);
Result<TextStream> parse_text_stream(ByteView data);
Bytes write_text_stream(const TextStream& stream);

// Helpers for payloads.
std::u16string utf16be(ByteView bytes);
void put_utf16be(Bytes& out, std::u16string_view text);

}  // namespace kavu::jtd
