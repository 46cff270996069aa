#include "jtd_files.hpp"

#include "core/cfb.hpp"
#include "core/encoding.hpp"
#include "jtd/lha.hpp"

namespace kavu::jtd::testing {
namespace {

void put16(Bytes& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v >> 8));
  o.push_back(static_cast<std::uint8_t>(v));
}
void le16(Bytes& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& o, std::uint32_t v) {
  le16(o, v & 0xFFFF);
  le16(o, v >> 16);
}

class BitWriter {
 public:
  void put(std::uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      cur_ = static_cast<std::uint8_t>((cur_ << 1) | ((value >> i) & 1));
      if (++fill_ == 8) {
        out_.push_back(cur_);
        cur_ = 0;
        fill_ = 0;
      }
    }
  }
  Bytes finish() {
    if (fill_) out_.push_back(static_cast<std::uint8_t>(cur_ << (8 - fill_)));
    return std::move(out_);
  }

 private:
  Bytes out_;
  std::uint8_t cur_ = 0;
  unsigned fill_ = 0;
};

}  // namespace

Body& Body::text(const std::string& utf8) {
  for (char16_t c : core::utf8_to_utf16(utf8)) put16(body_, c);
  return *this;
}
Body& Body::unit(char16_t u) {
  put16(body_, u);
  return *this;
}
Body& Body::segment(std::uint16_t kind, const Bytes& payload) {
  put16(body_, 0x001F);
  put16(body_, kind);
  put16(body_, static_cast<std::uint32_t>(payload.size()));
  body_.insert(body_.end(), payload.begin(), payload.end());
  return *this;
}
Body& Body::attr(std::uint16_t flags, std::uint16_t half_points, std::uint32_t color) {
  Bytes p;
  put16(p, flags);
  put16(p, half_points);
  put16(p, color >> 16);
  put16(p, color & 0xFFFF);
  return segment(0x0101, p);
}
Body& Body::align(std::uint16_t a) {
  Bytes p;
  put16(p, a);
  return segment(0x0102, p);
}
Body& Body::picture(const std::string& path) {
  Bytes p;
  for (char16_t c : core::utf8_to_utf16(path)) put16(p, c);
  return segment(0x0201, p);
}
Body& Body::inline_text(const std::string& utf8) {
  Bytes p;
  for (char16_t c : core::utf8_to_utf16(utf8)) put16(p, c);
  return segment(0x0301, p);
}
Body& Body::keep(std::uint32_t token) {
  Bytes p;
  put16(p, token >> 16);
  put16(p, token & 0xFFFF);
  return segment(0xFF00, p);
}
Bytes Body::stream(const Bytes& header) const {
  Bytes o{'S', 's', 'm', 'g', 'V', '.', '0', '1'};
  put16(o, static_cast<std::uint32_t>(header.size() >> 16));
  put16(o, static_cast<std::uint32_t>(header.size() & 0xFFFF));
  o.insert(o.end(), header.begin(), header.end());
  o.insert(o.end(), body_.begin(), body_.end());
  return o;
}

Bytes make_cfb(const std::vector<std::pair<std::string, Bytes>>& streams) {
  core::CfbWriter w;
  for (const auto& [path, data] : streams) w.add_stream(path, data);
  return w.finish();
}

Bytes make_jtd(const Bytes& text_stream, const std::vector<std::pair<std::string, Bytes>>& more) {
  auto all = more;
  all.emplace_back("DocumentText", text_stream);
  return make_cfb(all);
}

// Every c symbol gets 9 bits and every p symbol 4 (incomplete but valid codes), so symbol s is
// written as s itself; the c lengths go through a single-valued t table (11 = length 9).
Bytes lh5_pack(const Bytes& data) {
  struct Code {
    unsigned c;
    unsigned offset;
  };
  std::vector<Code> codes;
  // One candidate per 3-byte hash: quick, and it still finds matches across the whole window.
  std::vector<std::int64_t> last(1 << 16, -1);
  auto hash = [&](std::size_t i) {
    return ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & 0xFFFF;
  };
  for (std::size_t i = 0; i < data.size();) {
    std::size_t best = 0, best_off = 0;
    if (i + 3 <= data.size()) {
      std::int64_t j = last[hash(i)];
      if (j >= 0 && i - static_cast<std::size_t>(j) <= 8192) {
        std::size_t n = 0;
        while (n < 256 && i + n < data.size() &&
               data[static_cast<std::size_t>(j) + n] == data[i + n])
          ++n;
        best = n, best_off = i - static_cast<std::size_t>(j) - 1;
      }
      last[hash(i)] = static_cast<std::int64_t>(i);
    }
    if (best >= 3) {
      codes.push_back({static_cast<unsigned>(256 + best - 3), static_cast<unsigned>(best_off)});
      for (std::size_t k = 1; k < best && i + k + 3 <= data.size(); ++k)
        last[hash(i + k)] = static_cast<std::int64_t>(i + k);
      i += best;
    } else {
      codes.push_back({data[i], 0});
      ++i;
    }
  }
  BitWriter w;
  for (std::size_t start = 0; start < codes.size(); start += 0xFFFF) {
    std::size_t n = std::min<std::size_t>(0xFFFF, codes.size() - start);
    w.put(static_cast<std::uint32_t>(n), 16);
    w.put(0, 5);
    w.put(11, 5);   // t table: one value, 11
    w.put(510, 9);  // c table: 510 lengths, each decoded as 11 -> 9 bits
    w.put(14, 4);   // p table: 14 lengths of 4
    for (int k = 0; k < 14; ++k) w.put(4, 3);
    for (std::size_t k = start; k < start + n; ++k) {
      w.put(codes[k].c, 9);
      if (codes[k].c < 256) continue;
      unsigned off = codes[k].offset;
      unsigned p = 0;
      while ((1u << p) <= off) ++p;
      w.put(p, 4);
      if (p > 1) w.put(off - (1u << (p - 1)), p - 1);
    }
  }
  return w.finish();
}

Bytes lha_archive(const Bytes& data, int level, bool compress, const std::string& name) {
  Bytes packed = compress ? lh5_pack(data) : data;
  std::uint16_t crc = crc16(data);
  const char* method = compress ? "-lh5-" : "-lh0-";
  Bytes h;
  if (level == 2) {
    le16(h, 0);  // total header size, filled in below
    h.insert(h.end(), method, method + 5);
    le32(h, static_cast<std::uint32_t>(packed.size()));
    le32(h, static_cast<std::uint32_t>(data.size()));
    le32(h, 0);
    h.push_back(0x20);
    h.push_back(2);
    le16(h, crc);
    h.push_back('U');
    le16(h, static_cast<std::uint32_t>(name.size() + 3));
    h.push_back(0x01);
    h.insert(h.end(), name.begin(), name.end());
    le16(h, 0);
    h[0] = static_cast<std::uint8_t>(h.size());
    h[1] = static_cast<std::uint8_t>(h.size() >> 8);
  } else {
    h.push_back(0);
    h.push_back(0);
    h.insert(h.end(), method, method + 5);
    Bytes ext;
    if (level == 1) {  // one extended header: the name again, as a type-1 header
      ext.push_back(0x01);
      ext.insert(ext.end(), name.begin(), name.end());
      le16(ext, 0);
    }
    le32(h, static_cast<std::uint32_t>(packed.size() + ext.size()));
    le32(h, static_cast<std::uint32_t>(data.size()));
    le32(h, 0);
    h.push_back(0x20);
    h.push_back(static_cast<std::uint8_t>(level));
    h.push_back(static_cast<std::uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    le16(h, crc);
    if (level == 1) {
      h.push_back('U');
      le16(h, static_cast<std::uint32_t>(ext.size()));
    }
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    h[1] = static_cast<std::uint8_t>(sum);
    h.insert(h.end(), ext.begin(), ext.end());
  }
  h.insert(h.end(), packed.begin(), packed.end());
  h.push_back(0);  // end of archive
  return h;
}

Bytes tiny_png() {
  // A 1x1 PNG: signature, IHDR, IDAT, IEND.
  static const unsigned char k[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
      0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return Bytes(k, k + sizeof k);
}

Bytes sample_text() {
  Body b;
  b.align(1).attr(1, 28).text("見出し 제목").para();
  b.attr(0)
      .text("一行目")
      .br()
      .text("二行目")
      .tab()
      .attr(6, 0, 0xC00000)
      .text("赤")
      .attr(0)
      .text(" plain")
      .para();
  b.page().text("絵:").picture("Pictures/P1").text(" / ").picture("Pictures/Odd").para();
  b.text("前").segment(0x0777, {1, 2, 3}).inline_text("ルビ").unit(0x0003).text("後").para();
  return b.stream({0xAA, 0xBB, 0xCC});
}

Bytes sample_document() {
  return make_jtd(sample_text(), {{"Pictures/P1", tiny_png()},
                                  {"Pictures/Odd", {'W', 'M', 'F', 0}},
                                  {"DocumentViewStyles", {9, 8, 7}}});
}

Bytes paged_document(int pages) {
  Body b;
  for (int i = 1; i <= pages; ++i) {
    if (i > 1) b.page();
    b.text(std::to_string(i) + "쪽 ページ").para();
  }
  return make_jtd(b.stream());
}

Bytes flowing_document(int rounds) {
  const std::string ja =
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所"
      "で"
      "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";
  const std::string ko =
      "한글 문서와 일본어 문서를 함께 다루는 편집기는 줄을 나눌 때 낱말 사이의 빈칸을 살피고, "
      "빈칸이 없는 긴 글에서는 글자 사이에서 줄을 바꿉니다. 이 문단은 여러 줄에 걸칩니다.";
  const std::string en =
      "The quick brown fox jumps over the lazy dog while the editor measures every word, "
      "moving each one that does not fit to the next line of the page; short and lengthy "
      "words alternate so that the ends of the lines are ragged as they are in real letters.";
  Body b;
  for (int r = 0; r < rounds; ++r) {
    b.attr(0).text(ja + ja).para();
    b.text(ko).para();
    b.text(en).text(" Supercalifragilisticexpialidocious-" + std::string(90, 'x')).para();
    b.para();
    b.attr(1, 28).text("見出し 제목 Heading " + std::to_string(r)).para();
    b.attr(0)
        .text("一行目")
        .br()
        .text("二行目")
        .tab()
        .text("タブの後")
        .br()
        .br()
        .text("end")
        .para();
  }
  return make_jtd(b.stream());
}

}  // namespace kavu::jtd::testing
