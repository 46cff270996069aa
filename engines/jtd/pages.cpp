#include "jtd/pages.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/encoding.hpp"

namespace kavu::jtd {
namespace {

using core::ByteView;

// Advances in em of the studio's serif face, as Chromium measures it: CJK ideographs and kana
// are square and Hangul nearly so; the proportional Latin letters differ by case.
constexpr double kWideEm = 1.0;
constexpr double kHangulEm = 0.966;
constexpr double kLowerEm = 0.557;
constexpr double kUpperEm = 0.698;
constexpr double kDigitEm = 0.548;
constexpr double kPunctEm = 0.346;
constexpr double kOtherEm = 0.56;
constexpr double kSpaceEm = 0.31;
constexpr double kTabEm = 1.0246;  // the tab stops of tab-size 4
// A placeholder is a bordered box of smaller type holding its label (about seven characters).
constexpr double kKeepScale = 0.9;
constexpr double kKeepLabelEm = 7.0;
constexpr double kKeepChrome = 12;  // padding, border and margin on both sides

bool wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

bool hangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF);
}

// The advance of a character that is not a space, in em.
double advance(char32_t c) {
  if (hangul(c)) return kHangulEm;
  if (wide(c)) return kWideEm;
  if (c >= U'a' && c <= U'z') return kLowerEm;
  if (c >= U'A' && c <= U'Z') return kUpperEm;
  if (c >= U'0' && c <= U'9') return kDigitEm;
  if (c < 0x80 && c > 0x20) return kPunctEm;
  return kOtherEm;
}

double font_of(const CharAttr& a, const PageGeometry& g) {
  return a.half_points ? a.half_points / 2.0 * 4.0 / 3.0 : g.font_px;
}

// One paragraph's lines, filled as the browser fills them: a word that does not fit moves to the
// next line, spaces hang at a line's end, and a word longer than the line is broken inside.
class Lines {
 public:
  explicit Lines(const PageGeometry& g) : g_(g), width_(g.width - 2 * g.margin) { open(); }

  // A piece that may not be broken (a word, a CJK character, a picture, a placeholder).
  void piece(double w, double h) {
    if (x_ > 0 && x_ + w > width_) next();
    if (w > width_) {  // longer than a line: it fills whole lines, and the rest goes on
      const double full = std::ceil(w / width_) - 1;
      height_ += std::max(line_h_, h) + (full - 1) * std::max(strut(), h);
      open();
      w -= full * width_;
    }
    x_ += w;
    line_h_ = std::max(line_h_, h);
  }
  void space(double w) { x_ += w; }  // hangs at the line's end, never wraps
  void tab(double stop) {
    x_ = (std::floor(x_ / stop) + 1) * stop;
    if (x_ > width_) {
      next();
      x_ = stop;
    }
  }
  void next() {
    height_ += line_h_;
    open();
  }
  double close() {
    next();
    return height_;
  }

 private:
  double strut() const { return g_.font_px * g_.line_height; }  // the paragraph's own line
  void open() {
    x_ = 0;
    line_h_ = strut();
  }
  const PageGeometry& g_;
  double width_;
  double x_ = 0, line_h_ = 0, height_ = 0;
};

void lay_text(Lines& lines, std::string_view text, double font, const PageGeometry& g) {
  const double h = font * g.line_height;
  double word = 0;
  auto flush = [&] {
    if (word > 0) lines.piece(word, h);
    word = 0;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::next_code_point(text, pos);
    if (c == U' ') {
      flush();
      lines.space(kSpaceEm * font);
    } else if (wide(c) || hangul(c)) {
      flush();  // a line may break before and after any CJK character or Hangul syllable
      lines.piece(advance(c) * font, h);
    } else {
      word += advance(c) * font;
      if (c == U'-') flush();  // a line may break after a hyphen
    }
  }
  flush();
}

double paragraph_height(const Paragraph& p, const Document& doc, const PageGeometry& g) {
  Lines lines(g);
  const double content = g.width - 2 * g.margin;
  for (const auto& it : p.items) {
    switch (it.kind) {
      case Item::kText:
        lay_text(lines, it.text, font_of(it.attr, g), g);
        break;
      case Item::kLineBreak:
        lines.next();
        break;
      case Item::kTab:
        lines.tab(kTabEm * g.font_px);
        break;
      case Item::kPicture: {
        double w = g.font_px, h = g.font_px;
        auto found = doc.pictures.find(it.picture);
        if (found != doc.pictures.end()) {
          if (auto size = image_size(found->second)) {
            w = size->first;
            h = size->second;
            if (w > content) {  // shown at most as wide as the text column
              h = h * content / w;
              w = content;
            }
          }
        }
        lines.piece(w, h);
        break;
      }
      case Item::kKeep: {
        double font = g.font_px * kKeepScale;
        double label = it.text.empty() ? kKeepLabelEm * font : 0;
        if (!it.text.empty()) {
          for (std::size_t pos = 0; pos < it.text.size();) {
            char32_t c = core::next_code_point(it.text, pos);
            label += (c == U' ' ? kSpaceEm : advance(c)) * font;
          }
        }
        lines.piece(std::min(label + kKeepChrome, content), font * g.line_height + 2);
        break;
      }
    }
  }
  // A page break is drawn as a one-pixel rule at the paragraph's top.
  return lines.close() + (p.page_break_before ? 1 : 0);
}

std::uint32_t le32(ByteView d, std::size_t at) {
  return d[at] | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
         (std::uint32_t{d[at + 3]} << 24);
}
std::uint32_t be32(ByteView d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(ByteView d) {
  const std::string mime = image_mime(d);
  if (mime == "image/png" && d.size() >= 24) return std::pair{be32(d, 16), be32(d, 20)};
  if (mime == "image/gif" && d.size() >= 10)
    return std::pair{std::uint32_t(d[6] | (d[7] << 8)), std::uint32_t(d[8] | (d[9] << 8))};
  if (mime == "image/bmp" && d.size() >= 26) {
    auto h = static_cast<std::int32_t>(le32(d, 22));  // negative: stored top-down
    return std::pair{le32(d, 18), static_cast<std::uint32_t>(h < 0 ? -std::int64_t{h} : h)};
  }
  if (mime == "image/jpeg") {
    // The first start-of-frame marker (C0-CF but C4, C8 and CC) holds height and width.
    for (std::size_t at = 2; at + 9 < d.size();) {
      if (d[at] != 0xFF) return std::nullopt;
      std::uint8_t m = d[at + 1];
      if (m == 0xFF) {
        ++at;
        continue;
      }
      std::size_t len = (d[at + 2] << 8) | d[at + 3];
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        return std::pair{std::uint32_t((d[at + 7] << 8) | d[at + 8]),
                         std::uint32_t((d[at + 5] << 8) | d[at + 6])};
      if (len < 2) return std::nullopt;
      at += 2 + len;
    }
  }
  return std::nullopt;
}

// Paragraphs stack on one strip of sheets; a paragraph that would cross a sheet's lower margin
// (and fits on a sheet), starts after a page break, or starts in the margin or the gap, moves to
// the top of the next sheet's text area. A longer paragraph runs on across the gap.
std::size_t laid_out_pages(const Document& doc, const PageGeometry& g) {
  const double period = g.height + g.gap;
  const double text_height = g.height - 2 * g.margin;
  double top = g.margin;
  double end = top;
  for (const auto& p : doc.paragraphs) {
    const double h = paragraph_height(p, doc, g);
    const double page = std::floor(top / period);
    const double content_top = page * period + g.margin;
    const double content_bottom = page * period + g.height - g.margin;
    const bool broken = p.page_break_before && top > content_top + 1;
    const bool crosses = top + h > content_bottom && top > content_top + 1 && h <= text_height;
    if (broken || crosses || top > content_bottom) top = (page + 1) * period + g.margin;
    end = top + h;
    top = end;
  }
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::floor(std::max(0.0, end - 1) / period)) + 1);
}

}  // namespace kavu::jtd
