#include "jtd/document.hpp"

#include <cstdio>
#include <cstring>

#include "core/encoding.hpp"
#include "core/json.hpp"
#include "jtd/lha.hpp"
#include "jtd/pages.hpp"

namespace kavu::jtd {
namespace {

using core::ByteView;
using core::CfbReader;
using core::fail;

std::uint16_t be16(ByteView d, std::size_t at) {
  return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}
std::uint32_t be32(ByteView d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

std::string base64(ByteView d) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((d.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < d.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{d[i]} << 16) | (std::uint32_t{d[i + 1]} << 8) | d[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(k[(v >> s) & 63]);
  }
  if (i < d.size()) {
    std::uint32_t v = std::uint32_t{d[i]} << 16;
    if (i + 1 < d.size()) v |= std::uint32_t{d[i + 1]} << 8;
    out.push_back(k[(v >> 18) & 63]);
    out.push_back(k[(v >> 12) & 63]);
    out.push_back(i + 1 < d.size() ? k[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

void push_text(Paragraph& p, std::u16string_view text, const CharAttr& attr) {
  std::string utf8 = core::utf16_to_utf8(text);
  if (!p.items.empty() && p.items.back().kind == Item::kText && p.items.back().attr == attr) {
    p.items.back().text += utf8;
    return;
  }
  Item it;
  it.kind = Item::kText;
  it.text = std::move(utf8);
  it.attr = attr;
  p.items.push_back(std::move(it));
}

Item keep(std::size_t token, std::string label, std::string text = {}) {
  Item it;
  it.kind = Item::kKeep;
  it.token = token;
  it.label = std::move(label);
  it.text = std::move(text);
  return it;
}

}  // namespace

std::string image_mime(ByteView d) {
  auto starts = [&](const char* sig, std::size_t n) {
    return d.size() >= n && std::memcmp(d.data(), sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (starts("\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "image/gif";
  if (starts("BM", 2) && d.size() > 54) return "image/bmp";
  return {};
}

Result<Container> open_container(ByteView file) {
  Container c;
  ByteView cfb = file;
  Bytes unpacked;
  if (looks_like_lha(file)) {
    KAVU_TRY(unpacked, unpack_lha(file));
    cfb = unpacked;
    c.compressed = true;
  } else if (CfbReader::is_cfb(file)) {
    KAVU_TRY(CfbReader outer, CfbReader::open(file));
    if (!outer.find(kTextStreamName)) {
      if (const auto* packed = outer.find(kCompressedStreamName)) {
        KAVU_TRY(Bytes wrapped, outer.read(*packed));
        KAVU_TRY(unpacked, unpack_lha(wrapped));
        cfb = unpacked;
        c.compressed = true;
      }
    }
  } else {
    return fail("not an Ichitaro document: neither a compound file nor a compressed one");
  }
  if (!CfbReader::is_cfb(cfb)) return fail("the compressed document does not hold a compound file");
  c.cfb.assign(cfb.begin(), cfb.end());
  return c;
}

Document build_document(TextStream text, const CfbReader* cfb, core::Report report) {
  Document doc;
  doc.report = std::move(report);
  CharAttr attr;
  Paragraph para;
  bool page_break = false;
  auto finish = [&] {
    doc.paragraphs.push_back(std::move(para));
    para = Paragraph{};
    para.page_break_before = page_break;
    page_break = false;
  };
  const auto& tokens = text.tokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::kText) {
      push_text(para, t.text, attr);
      continue;
    }
    if (t.kind == Token::kControl) {
      switch (t.code) {
        case kParagraphEnd:
          finish();
          break;
        case kLineBreakUnit:
          para.items.push_back(Item{Item::kLineBreak});
          break;
        case kTabUnit:
          para.items.push_back(Item{Item::kTab});
          break;
        case kPageBreak:
          // A break is kept at the start of the paragraph it leads into.
          if (para.items.empty()) {
            para.page_break_before = true;
          } else {
            page_break = true;
            finish();
          }
          break;
        default:
          para.items.push_back(keep(i, "U+" + hex4(t.code)));
          doc.report.unsupported("control", std::to_string(t.offset),
                                 "control unit U+" + hex4(t.code) + " kept as it is");
      }
      continue;
    }
    ByteView p = t.payload;
    switch (t.code) {
      case kCharAttr:
        if (p.size() < 8) {
          para.items.push_back(keep(i, "attr"));
          doc.report.damaged("char-attr", std::to_string(t.offset),
                             "character attributes too short");
          break;
        }
        if (p.size() > 8)
          doc.report.approximated(
              "char-attr", std::to_string(t.offset),
              "character attributes beyond the first 8 bytes are not written back");
        {
          std::uint16_t flags = be16(p, 0);
          attr.bold = flags & 1;
          attr.italic = flags & 2;
          attr.underline = flags & 4;
          attr.strike = flags & 8;
          attr.half_points = be16(p, 2);
          attr.color = be32(p, 4);
        }
        break;
      case kParaAttr:
        if (p.size() >= 2 && be16(p, 0) <= 3) {
          para.align = be16(p, 0);
        } else {
          para.items.push_back(keep(i, "para"));
          doc.report.unsupported("para-attr", std::to_string(t.offset),
                                 "paragraph attributes not understood");
        }
        break;
      case kPictureSegment: {
        std::string path = core::utf16_to_utf8(utf16be(p));
        Bytes image;
        if (cfb) {
          if (const auto* e = cfb->find(path)) {
            if (auto r = cfb->read(*e)) image = std::move(r.value());
          }
        }
        std::string mime = image_mime(image);
        if (mime.empty()) {
          para.items.push_back(keep(i, "picture"));
          doc.report.unsupported("picture", path, "picture not stored as a standard image");
          break;
        }
        Item it;
        it.kind = Item::kPicture;
        it.token = i;
        it.picture = path;
        it.mime = mime;
        doc.pictures[path] = std::move(image);
        para.items.push_back(std::move(it));
        break;
      }
      case kInlineText:
        para.items.push_back(keep(i, "inline", core::utf16_to_utf8(utf16be(p))));
        break;
      default:
        para.items.push_back(keep(i, "0x" + hex4(t.code)));
        doc.report.unsupported("segment", std::to_string(t.offset),
                               "inline segment 0x" + hex4(t.code) + " kept as it is");
    }
  }
  if (!para.items.empty() || para.page_break_before || doc.paragraphs.empty())
    doc.paragraphs.push_back(std::move(para));
  if (text.truncated)
    doc.report.damaged("text", "DocumentText",
                       "the document text ends inside a character or a segment");
  doc.text = std::move(text);
  return doc;
}

Result<Document> read_document(ByteView file) {
  KAVU_TRY(Container c, open_container(file));
  KAVU_TRY(CfbReader cfb, CfbReader::open(c.cfb));
  const auto* entry = cfb.find(kTextStreamName);
  if (!entry || entry->type != core::CfbEntry::kStream)
    return fail("the document has no text stream (DocumentText)");
  KAVU_TRY(Bytes raw, cfb.read(*entry));
  KAVU_TRY(TextStream text, parse_text_stream(raw));
  Document doc = build_document(std::move(text), &cfb, {});
  doc.compressed = c.compressed;
  return doc;
}

std::string document_json(const Document& doc) {
  std::string o = "{\"compressed\":";
  o += doc.compressed ? "true" : "false";
  o += ",\"pages\":" + std::to_string(laid_out_pages(doc));
  o += ",\"paragraphs\":[";
  bool first_p = true;
  for (const auto& p : doc.paragraphs) {
    if (!first_p) o += ',';
    first_p = false;
    o += "{\"align\":" + std::to_string(p.align) +
         ",\"pageBreak\":" + (p.page_break_before ? "true" : "false") + ",\"items\":[";
    bool first = true;
    for (const auto& it : p.items) {
      if (!first) o += ',';
      first = false;
      switch (it.kind) {
        case Item::kText: {
          o += "{\"t\":\"text\",\"text\":" + core::json_quote(it.text);
          const auto& a = it.attr;
          if (a.bold) o += ",\"b\":1";
          if (a.italic) o += ",\"i\":1";
          if (a.underline) o += ",\"u\":1";
          if (a.strike) o += ",\"s\":1";
          if (a.half_points) o += ",\"size\":" + std::to_string(a.half_points);
          if (a.color != kDefaultColor) {
            char c[8];
            std::snprintf(c, sizeof c, "%06X", a.color & 0xFFFFFF);
            o += ",\"color\":\"" + std::string(c) + "\"";
          }
          o += '}';
          break;
        }
        case Item::kLineBreak:
          o += "{\"t\":\"br\"}";
          break;
        case Item::kTab:
          o += "{\"t\":\"tab\"}";
          break;
        case Item::kPicture:
          o += "{\"t\":\"pic\",\"token\":" + std::to_string(it.token) +
               ",\"path\":" + core::json_quote(it.picture) + "}";
          break;
        case Item::kKeep:
          o += "{\"t\":\"keep\",\"token\":" + std::to_string(it.token) +
               ",\"label\":" + core::json_quote(it.label);
          if (!it.text.empty()) o += ",\"text\":" + core::json_quote(it.text);
          o += '}';
          break;
      }
    }
    o += "]}";
  }
  o += "],\"pictures\":{";
  bool first = true;
  for (const auto& [path, bytes] : doc.pictures) {
    if (!first) o += ',';
    first = false;
    o += core::json_quote(path) + ":{\"mime\":" + core::json_quote(image_mime(bytes)) +
         ",\"data\":\"" + base64(bytes) + "\"}";
  }
  o += "},\"report\":" + doc.report.to_json() + "}";
  return o;
}

}  // namespace kavu::jtd
