#include "legacy/doc/doc_reader.h"

#include <algorithm>
#include <map>

#include "legacy/doc/doc_sprm.h"
#include "legacy/doc/le_bytes.h"

namespace kavu::legacy::doc {

namespace {

constexpr uint16_t kWord8Ident = 0xA5EC;
constexpr uint16_t kWord6Ident = 0xA5DC;
constexpr size_t kFkpSize = 512;

// Indexes into FibRgFcLcb97 ([MS-DOC] 2.5.6): each names an fc/lcb pair.
enum FcLcb : size_t {
  kStshf = 1,
  kPlcffndRef = 2,
  kPlcffndTxt = 3,
  kPlcfandRef = 4,
  kPlcfandTxt = 5,
  kPlcfSed = 6,
  kPlcfHdd = 11,
  kPlcfBteChpx = 12,
  kPlcfBtePapx = 13,
  kSttbfFfn = 15,
  kSttbfBkmk = 21,
  kPlcfBkf = 22,
  kPlcfBkl = 23,
  kClx = 33,
  kGrpXstAtnOwners = 36,
  kPlcfendRef = 46,
  kPlcfendTxt = 47,
  kSttbfRMark = 51,
  kPlcftxbxTxt = 56,
  kPlcfHdrtxbxTxt = 58,
  kPlfLst = 73,
  kPlfLfo = 74,
};

// Windows-1252's 0x80-0x9F, which 8-bit ("compressed") pieces use ([MS-DOC] 2.4.1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t from_cp1252(uint8_t c) {
  return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : char16_t(c);
}

struct Piece {
  uint32_t cp_begin, cp_end;
  uint32_t fc;
  bool compressed;
  std::vector<uint8_t> prm_grpprl;
};

struct FcRun {
  uint32_t fc_begin, fc_end;
  std::vector<uint8_t> grpprl;
};

class Reader {
 public:
  Reader(const Streams& s, Document& d) : s_(s), w_(s.word), d_(d) {}

  ReadOutcome run() {
    if (w_.size() < 0x44) return fail("The Word document's header (FIB) is truncated.");
    uint16_t ident = w_.u16(0);
    d_.nfib = w_.u16(2);
    uint16_t flags = w_.u16(0x0A);
    if (ident == kWord6Ident) return read_word6(flags);
    if (ident != kWord8Ident) return fail("This is not a Word 97-2003 document.");
    if (flags & 0x0100) return fail("Password-protected Word documents cannot be converted.");
    if (d_.nfib < 0xC1 && d_.nfib >= 101 && d_.nfib <= 105) return read_word6(flags);
    table_ = LeBytes((flags & 0x0200) ? s_.table1 : s_.table0);
    if (table_.size() == 0) return fail("The Word document's table stream is missing.");

    // FibRgW97, FibRgLw97 and FibRgFcLcb follow FibBase, each led by its count.
    size_t csw = w_.u16(32);
    size_t lw_at = 34 + csw * 2;
    size_t cslw = w_.u16(lw_at);
    size_t lw = lw_at + 2;
    if (cslw < 22 || !w_.has(lw, cslw * 4))
      return fail("The Word document's header (FIB) is truncated.");
    uint32_t ccp[8];
    for (int i = 0; i < 8; ++i) ccp[i] = w_.u32(lw + 12 + size_t(i) * 4);
    // ccpText, ccpFtn, ccpHdd, ccpMcr (unused), ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx
    size_t fc_at = lw + cslw * 4;
    fc_count_ = w_.u16(fc_at);
    fc_base_ = fc_at + 2;
    if (!w_.has(fc_base_, fc_count_ * 8))
      return fail("The Word document's header (FIB) is truncated.");

    uint64_t total = 0;
    for (uint32_t c : ccp) total += c;
    if (total > kMaxCharacters)
      return fail("The Word document declares more text than a document can hold.");

    if (!read_pieces()) return fail("The Word document's piece table is damaged.");
    read_text();
    uint32_t at = 0;
    auto story = [&](Story& s, uint32_t n) {
      s.begin = std::min<uint32_t>(at, uint32_t(d_.text.size()));
      at += n;
      s.end = std::min<uint32_t>(at, uint32_t(d_.text.size()));
    };
    story(d_.main, ccp[0]);
    story(d_.footnotes, ccp[1]);
    story(d_.headers, ccp[2]);
    at += ccp[3];
    story(d_.comments, ccp[4]);
    story(d_.endnotes, ccp[5]);
    story(d_.textboxes, ccp[6]);
    story(d_.header_textboxes, ccp[7]);
    if (d_.main.end - d_.main.begin < ccp[0])
      out_.dropped.push_back({"doc.truncated", "body",
                              "The piece table ends before the text does; the rest was lost."});

    read_char_runs();
    read_styles();
    read_fonts();
    read_lists();
    read_paragraphs();
    read_sections();
    read_headers();
    read_notes(kPlcffndRef, kPlcffndTxt, 2, d_.footnotes, d_.footnote_list);
    read_notes(kPlcfendRef, kPlcfendTxt, 2, d_.endnotes, d_.endnote_list);
    read_notes(kPlcfandRef, kPlcfandTxt, 30, d_.comments, d_.comment_list);
    read_comment_authors();
    read_bookmarks();
    d_.revision_authors = read_sttb(table_part(kSttbfRMark));
    read_textboxes(kPlcftxbxTxt, d_.textboxes);
    read_textboxes(kPlcfHdrtxbxTxt, d_.header_textboxes);
    return out_;
  }

 private:
  ReadOutcome fail(std::string msg) {
    out_.error = std::move(msg);
    return out_;
  }

  std::span<const uint8_t> table_part(size_t index) {
    if (index >= fc_count_) return {};
    uint32_t fc = w_.u32(fc_base_ + index * 8);
    uint32_t lcb = w_.u32(fc_base_ + index * 8 + 4);
    if (lcb == 0 || !table_.has(fc, lcb)) return {};
    return table_.sub(fc, lcb);
  }

  // Word 6/95: the text of a non-complex file lies between fcMin and fcMac in 8-bit characters.
  ReadOutcome read_word6(uint16_t flags) {
    d_.word6 = true;
    if (flags & 0x0100) return fail("Password-protected Word documents cannot be converted.");
    uint32_t fc_min = w_.u32(0x18), fc_mac = w_.u32(0x1C);
    uint32_t ccp_text = w_.u32(0x34);
    if (fc_mac < fc_min || !w_.has(fc_min, fc_mac - fc_min))
      return fail("The Word 6/95 document's text range is damaged.");
    uint32_t n = std::min(ccp_text, fc_mac - fc_min);
    if (flags & 0x0004)
      out_.dropped.push_back({"doc.word6-fastsave", "body",
                              "A fast-saved Word 6/95 file was read in stored order.", true});
    auto bytes = w_.sub(fc_min, n);
    for (uint8_t c : bytes) d_.text.push_back(from_cp1252(c));
    if (d_.text.empty() || d_.text.back() != u'\r') d_.text.push_back(u'\r');
    d_.main = {0, uint32_t(d_.text.size())};
    d_.footnotes = d_.headers = d_.comments = d_.endnotes = d_.textboxes =
        d_.header_textboxes = {d_.main.end, d_.main.end};
    d_.runs.push_back({0, d_.main.end, {}});
    uint32_t begin = 0;
    for (uint32_t i = 0; i < d_.main.end; ++i)
      if (d_.text[i] == u'\r' || d_.text[i] == 7) {
        d_.paragraphs.push_back({begin, i + 1, Pap{}});
        begin = i + 1;
      }
    d_.sections.push_back({d_.main.end, Sep{}});
    d_.styles.resize(1);
    d_.styles[0].present = true;
    d_.styles[0].name = u"Normal";
    out_.dropped.push_back({"doc.word6", "document",
                            "A Word 6/95 file: its text was converted without formatting.", true});
    return out_;
  }

  bool read_pieces() {
    LeBytes clx(table_part(kClx));
    size_t off = 0;
    // Skip Prc entries, keeping their grpprls for complex Prm values.
    while (clx.has(off, 3) && clx.u8(off) == 0x01) {
      size_t cb = size_t(clx.i16(off + 1) < 0 ? 0 : clx.i16(off + 1));
      prcs_.emplace_back(clx.clamp(off + 3, cb).begin(), clx.clamp(off + 3, cb).end());
      off += 3 + cb;
    }
    if (!clx.has(off, 5) || clx.u8(off) != 0x02) return false;
    uint32_t lcb = clx.u32(off + 1);
    LeBytes plc(clx.clamp(off + 5, lcb));
    if (plc.size() < 4 || (plc.size() - 4) % 12 != 0) return false;
    size_t n = (plc.size() - 4) / 12;
    for (size_t i = 0; i < n; ++i) {
      uint32_t b = plc.u32(i * 4), e = plc.u32(i * 4 + 4);
      size_t pcd = (n + 1) * 4 + i * 8;
      uint32_t fcv = plc.u32(pcd + 2);
      uint16_t prm = plc.u16(pcd + 6);
      if (e <= b) continue;
      Piece p{b, e, fcv & 0x3FFFFFFF, (fcv & 0x40000000) != 0, {}};
      if (p.compressed) p.fc /= 2;
      if (prm & 1) {
        size_t igrpprl = prm >> 1;
        if (igrpprl < prcs_.size()) p.prm_grpprl = prcs_[igrpprl];
      } else if (prm != 0) {
        // Prm0 names a one-byte-operand sprm by its isprm ([MS-DOC] 2.2.5.2).
        p.prm_grpprl = {uint8_t(prm_sprm((prm >> 1) & 0x7F)),
                        uint8_t(prm_sprm((prm >> 1) & 0x7F) >> 8), uint8_t(prm >> 8)};
        if (p.prm_grpprl[0] == 0 && p.prm_grpprl[1] == 0) p.prm_grpprl.clear();
      }
      pieces_.push_back(std::move(p));
    }
    std::sort(pieces_.begin(), pieces_.end(),
              [](const Piece& a, const Piece& b) { return a.cp_begin < b.cp_begin; });
    return !pieces_.empty();
  }

  // The few isprm values of Prm0 that matter for appearance ([MS-DOC] 2.2.5.2 table).
  static uint16_t prm_sprm(unsigned isprm) {
    switch (isprm) {
      case 0x05:
        return 0x2403;  // jc
      case 0x35:
        return 0x0835;  // bold
      case 0x36:
        return 0x0836;  // italic
      case 0x37:
        return 0x0837;  // strike
      case 0x3C:
        return 0x083C;  // vanish
      case 0x3E:
        return 0x2A3E;  // underline
      case 0x42:
        return 0x2A42;  // ico
      default:
        return 0;
    }
  }

  void read_text() {
    uint32_t cp = 0;
    for (auto& p : pieces_) {
      if (p.cp_begin != cp || d_.text.size() >= kMaxCharacters) {
        // Pieces must tile the CP space; stop at the first hole or overlap.
        if (p.cp_begin != cp)
          out_.dropped.push_back(
              {"doc.pieces", "body", "The piece table has a gap; the text after it was lost."});
        pieces_.resize(size_t(&p - pieces_.data()));
        break;
      }
      uint32_t n = p.cp_end - p.cp_begin;
      size_t w = p.compressed ? 1 : 2;
      auto bytes = w_.clamp(p.fc, size_t(n) * w);
      if (bytes.size() < size_t(n) * w) {
        out_.dropped.push_back(
            {"doc.pieces", "body", "A piece of text runs past the end of its stream and was cut."});
        n = uint32_t(bytes.size() / w);
        p.cp_end = p.cp_begin + n;
      }
      if (p.compressed)
        for (uint8_t c : bytes) d_.text.push_back(from_cp1252(c));
      else
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
          d_.text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
      cp = p.cp_end;
    }
  }

  // FKP runs of one bin table, sorted by FC ([MS-DOC] 2.8.25 PlcBteChpx, 2.8.26 PlcBtePapx).
  std::vector<FcRun> read_fkp_runs(size_t index, bool papx) {
    std::vector<FcRun> runs;
    LeBytes plc(table_part(index));
    if (plc.size() < 4) return runs;
    size_t n = (plc.size() - 4) / 8;
    std::vector<bool> seen;
    for (size_t i = 0; i < n; ++i) {
      uint32_t pn = plc.u32((n + 1) * 4 + i * 4) & 0x3FFFFF;
      size_t at = size_t(pn) * kFkpSize;
      if (!w_.has(at, kFkpSize)) continue;
      if (pn < seen.size() && seen[pn]) continue;
      if (pn >= seen.size()) seen.resize(pn + 1);
      seen[pn] = true;
      LeBytes fkp(w_.sub(at, kFkpSize));
      size_t count = fkp.u8(511);
      size_t entry = papx ? 13 : 1;
      if ((count + 1) * 4 + count * entry > 511) continue;
      for (size_t k = 0; k < count; ++k) {
        FcRun r{fkp.u32(k * 4), fkp.u32(k * 4 + 4), {}};
        size_t off = size_t(fkp.u8((count + 1) * 4 + k * entry)) * 2;
        if (off != 0) {
          if (papx) {
            size_t cb = fkp.u8(off);
            size_t len = 0, start = off + 1;
            if (cb == 0) {
              len = size_t(fkp.u8(off + 1)) * 2;
              start = off + 2;
            } else {
              len = cb * 2 - 1;
            }
            auto g = fkp.clamp(start, len);
            r.grpprl.assign(g.begin(), g.end());
          } else {
            auto g = fkp.clamp(off + 1, fkp.u8(off));
            r.grpprl.assign(g.begin(), g.end());
          }
        }
        if (r.fc_end > r.fc_begin) runs.push_back(std::move(r));
      }
    }
    std::sort(runs.begin(), runs.end(),
              [](const FcRun& a, const FcRun& b) { return a.fc_begin < b.fc_begin; });
    return runs;
  }

  static const FcRun* find_run(const std::vector<FcRun>& runs, uint32_t fc) {
    auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                               [](uint32_t v, const FcRun& r) { return v < r.fc_begin; });
    if (it == runs.begin()) return nullptr;
    --it;
    return fc < it->fc_end ? &*it : nullptr;
  }

  const Piece* piece_at(uint32_t cp) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), cp,
                               [](uint32_t v, const Piece& p) { return v < p.cp_begin; });
    if (it == pieces_.begin()) return nullptr;
    --it;
    return cp < it->cp_end ? &*it : nullptr;
  }

  void read_char_runs() {
    auto runs = read_fkp_runs(kPlcfBteChpx, false);
    for (const auto& p : pieces_) {
      uint32_t w = p.compressed ? 1 : 2;
      uint32_t cp = p.cp_begin;
      while (cp < p.cp_end) {
        uint32_t fc = p.fc + (cp - p.cp_begin) * w;
        const FcRun* r = find_run(runs, fc);
        uint32_t end = p.cp_end;
        CharRun cr{cp, 0, {}};
        if (r) {
          uint32_t chars = (r->fc_end - fc + w - 1) / w;
          end = std::min<uint64_t>(p.cp_end, uint64_t(cp) + std::max<uint32_t>(chars, 1));
          cr.grpprl = r->grpprl;
        } else {
          // No CHPX covers this FC: run until the next one starts.
          auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                                     [](uint32_t v, const FcRun& x) { return v < x.fc_begin; });
          if (it != runs.end())
            end = std::min<uint64_t>(p.cp_end,
                                     uint64_t(cp) + std::max<uint32_t>((it->fc_begin - fc) / w, 1));
        }
        cr.grpprl.insert(cr.grpprl.end(), p.prm_grpprl.begin(), p.prm_grpprl.end());
        cr.end = end;
        if (!d_.runs.empty() && d_.runs.back().grpprl == cr.grpprl && d_.runs.back().end == cp)
          d_.runs.back().end = end;
        else
          d_.runs.push_back(std::move(cr));
        cp = end;
      }
    }
  }

  void read_paragraphs() {
    auto runs = read_fkp_runs(kPlcfBtePapx, true);
    std::vector<uint32_t> section_marks;
    {
      LeBytes plc(table_part(kPlcfSed));
      size_t n = plc.size() >= 4 ? (plc.size() - 4) / 16 : 0;
      for (size_t i = 1; i <= n; ++i) section_marks.push_back(plc.u32(i * 4) - 1);
    }
    auto story_end = [&](uint32_t cp) {
      for (const Story* s : {&d_.main, &d_.footnotes, &d_.headers, &d_.comments, &d_.endnotes,
                             &d_.textboxes, &d_.header_textboxes})
        if (cp + 1 == s->end) return true;
      return false;
    };
    uint32_t begin = 0;
    uint32_t n = uint32_t(d_.text.size());
    for (uint32_t cp = 0; cp < n; ++cp) {
      char16_t c = d_.text[cp];
      bool end = c == u'\r' || c == 7 ||
                 (c == 12 && std::binary_search(section_marks.begin(), section_marks.end(), cp)) ||
                 story_end(cp);
      if (!end) continue;
      Paragraph para{begin, cp + 1, Pap{}};
      if (const Piece* p = piece_at(cp)) {
        uint32_t fc = p->fc + (cp - p->cp_begin) * (p->compressed ? 1 : 2);
        if (const FcRun* r = find_run(runs, fc)) {
          LeBytes g(r->grpprl);
          if (g.size() >= 2) {
            para.pap.istd = g.u16(0);
            apply_pap(para.pap, std::span(r->grpprl).subspan(2));
          }
        }
        apply_pap(para.pap, p->prm_grpprl);
      }
      if (para.pap.in_table && para.pap.itap == 0) para.pap.itap = 1;
      if (!para.pap.in_table) para.pap.itap = 0;
      d_.paragraphs.push_back(std::move(para));
      begin = cp + 1;
    }
  }

  void read_styles() {
    LeBytes st(table_part(kStshf));
    size_t cb_stshi = st.u16(0);
    size_t cstd = st.u16(2);
    size_t cb_base = st.u16(4);
    d_.default_font = st.u16(2 + 12);
    if (!st.ok() || cstd > 4095) return;
    size_t pos = 2 + cb_stshi;
    d_.styles.resize(cstd);
    for (size_t i = 0; i < cstd && st.has(pos, 2); ++i) {
      size_t cb = st.u16(pos);
      pos += 2;
      if (cb == 0) continue;
      LeBytes std_(st.clamp(pos, cb));
      pos += cb;
      if (std_.size() < 10 || std_.size() < cb_base + 2) continue;
      Style& s = d_.styles[i];
      s.present = true;
      s.sti = std_.u16(0) & 0x0FFF;
      s.kind = std_.u16(2) & 0x0F;
      s.base = std_.u16(2) >> 4;
      s.next = std_.u16(4) >> 4;
      size_t cupx = std_.u16(4) & 0x0F;
      size_t cch = std_.u16(cb_base);
      size_t at = cb_base + 2;
      for (size_t k = 0; k < cch && std_.has(at + k * 2, 2); ++k)
        s.name.push_back(char16_t(std_.u16(at + k * 2)));
      at += (cch + 1) * 2;
      at += at & 1;
      for (size_t u = 0; u < cupx && std_.has(at, 2); ++u) {
        size_t len = std_.u16(at);
        auto upx = std_.clamp(at + 2, len);
        at += 2 + len + (len & 1);
        // Paragraph styles: PAPX then CHPX. Character styles: CHPX. Table styles: TAPX first.
        bool is_papx = (s.kind == 1 && u == 0) || (s.kind == 3 && u == 1);
        bool is_chpx =
            (s.kind == 1 && u == 1) || (s.kind == 2 && u == 0) || (s.kind == 3 && u == 2);
        if (is_papx && upx.size() >= 2) s.papx.assign(upx.begin() + 2, upx.end());
        if (is_chpx) s.chpx.assign(upx.begin(), upx.end());
      }
    }
  }

  void read_fonts() {
    LeBytes f(table_part(kSttbfFfn));
    size_t count = f.u16(0);
    size_t pos = 4;
    for (size_t i = 0; i < count && f.has(pos, 1); ++i) {
      size_t len = f.u8(pos);
      LeBytes ffn(f.clamp(pos + 1, len));
      pos += 1 + len;
      Font font;
      font.family = (ffn.u8(0) >> 4) & 7;
      font.charset = ffn.u8(3);
      size_t alt = ffn.u8(4);
      auto read_sz = [&](size_t at) {
        std::u16string s;
        for (size_t k = at; ffn.has(k, 2); k += 2) {
          char16_t c = char16_t(ffn.u16(k));
          if (c == 0) break;
          s.push_back(c);
        }
        return s;
      };
      font.name = read_sz(39);
      if (alt) font.alt = read_sz(39 + alt * 2);
      d_.fonts.push_back(std::move(font));
    }
  }

  // One LVL ([MS-DOC] 2.9.150); answers the offset after it, or 0 when it does not fit.
  static size_t read_level(const LeBytes& b, size_t at, Level& lvl) {
    if (!b.has(at, 28)) return 0;
    lvl.start = b.i32(at);
    lvl.nfc = b.u8(at + 4);
    uint8_t flags = b.u8(at + 5);
    lvl.jc = flags & 3;
    lvl.legal = flags & 4;
    lvl.no_restart = flags & 8;
    lvl.follow = b.u8(at + 15);
    size_t cb_chpx = b.u8(at + 24), cb_papx = b.u8(at + 25);
    size_t p = at + 28;
    auto papx = b.clamp(p, cb_papx);
    lvl.papx.assign(papx.begin(), papx.end());
    p += cb_papx;
    auto chpx = b.clamp(p, cb_chpx);
    lvl.chpx.assign(chpx.begin(), chpx.end());
    p += cb_chpx;
    if (!b.has(p, 2)) return 0;
    size_t cch = b.u16(p);
    p += 2;
    if (!b.has(p, cch * 2)) return 0;
    for (size_t k = 0; k < cch; ++k) lvl.text.push_back(char16_t(b.u16(p + k * 2)));
    return p + cch * 2;
  }

  void read_lists() {
    if (kPlfLst < fc_count_) {
      uint32_t fc = w_.u32(fc_base_ + kPlfLst * 8);
      uint32_t lcb = w_.u32(fc_base_ + kPlfLst * 8 + 4);
      if (lcb >= 2 && table_.has(fc, 2)) {
        // The LVLs follow the PlfLst outside its lcb, so read to the stream's end.
        LeBytes b(table_.clamp(fc, table_.size() - fc));
        size_t count = size_t(std::max<int16_t>(b.i16(0), 0));
        size_t at = 2 + count * 28;
        for (size_t i = 0; i < count && b.has(2 + i * 28, 28); ++i) {
          List list;
          list.lsid = b.i32(2 + i * 28);
          list.simple = b.u8(2 + i * 28 + 26) & 1;
          d_.lists.push_back(std::move(list));
        }
        for (auto& list : d_.lists) {
          size_t levels = list.simple ? 1 : 9;
          for (size_t k = 0; k < levels && at; ++k) {
            Level lvl;
            at = read_level(b, at, lvl);
            if (at) list.levels.push_back(std::move(lvl));
          }
        }
      }
    }
    if (kPlfLfo < fc_count_) {
      uint32_t fc = w_.u32(fc_base_ + kPlfLfo * 8);
      uint32_t lcb = w_.u32(fc_base_ + kPlfLfo * 8 + 4);
      if (lcb < 4 || !table_.has(fc, lcb)) return;
      LeBytes b(table_.sub(fc, lcb));
      size_t count = std::min<size_t>(b.u32(0), lcb / 16);
      std::vector<size_t> levels;
      for (size_t i = 0; i < count; ++i) {
        d_.overrides.push_back({b.i32(4 + i * 16), {}});
        levels.push_back(b.u8(4 + i * 16 + 12));
      }
      size_t at = 4 + count * 16;
      for (size_t i = 0; i < count && at; ++i) {
        if (!b.has(at, 4)) break;
        at += 4;
        for (size_t k = 0; k < levels[i] && at; ++k) {
          if (!b.has(at, 8)) {
            at = 0;
            break;
          }
          int32_t start = b.i32(at);
          uint32_t grf = b.u32(at + 4);
          at += 8;
          if (grf & 0x10) d_.overrides[i].start_at[grf & 0xF] = start;
          if (grf & 0x20) {
            Level skip;
            at = read_level(b, at, skip);
            out_.dropped.push_back({"doc.list-override", "lists",
                                    "A list level's formatting override was not converted.", true});
          }
        }
      }
    }
  }

  void read_sections() {
    LeBytes plc(table_part(kPlcfSed));
    size_t n = plc.size() >= 4 ? (plc.size() - 4) / 16 : 0;
    for (size_t i = 0; i < n; ++i) {
      Section s;
      s.cp_end = std::min<uint32_t>(plc.u32((i + 1) * 4), d_.main.end);
      uint32_t fc_sepx = plc.u32((n + 1) * 4 + i * 12 + 2);
      if (fc_sepx != 0xFFFFFFFF && w_.has(fc_sepx, 2)) {
        size_t cb = size_t(std::max<int16_t>(w_.i16(fc_sepx), 0));
        apply_sep(s.sep, w_.clamp(fc_sepx + 2, cb));
      }
      if (!d_.sections.empty() && s.cp_end <= d_.sections.back().cp_end) continue;
      d_.sections.push_back(s);
    }
    if (d_.sections.empty() || d_.sections.back().cp_end < d_.main.end)
      d_.sections.push_back({d_.main.end, d_.sections.empty() ? Sep{} : d_.sections.back().sep});
  }

  void read_headers() {
    LeBytes plc(table_part(kPlcfHdd));
    for (size_t i = 0; i * 4 + 4 <= plc.size(); ++i) d_.header_cps.push_back(plc.u32(i * 4));
  }

  void read_notes(size_t ref_index, size_t txt_index, size_t data_size, const Story& story,
                  std::vector<Note>& out) {
    LeBytes ref(table_part(ref_index));
    LeBytes txt(table_part(txt_index));
    if (ref.size() < 4) return;
    size_t n = (ref.size() - 4) / (4 + data_size);
    for (size_t i = 0; i < n; ++i) {
      Note note;
      note.ref_cp = ref.u32(i * 4);
      uint32_t b = txt.u32(i * 4), e = txt.u32(i * 4 + 4);
      if (!txt.ok() || e < b) break;
      note.text_begin = std::min(story.begin + b, story.end);
      note.text_end = std::min(story.begin + e, story.end);
      out.push_back(note);
      if (ref_index == kPlcfandRef)
        d_.comment_author_index.push_back(ref.u16((n + 1) * 4 + i * 30 + 20));
    }
  }

  // PlcftxbxTxt and PlcfHdrtxbxTxt: CPs into a text box story with an FTXBXS (22 bytes) each;
  // the last text box is a placeholder that ends the story.
  void read_textboxes(size_t index, const Story& story) {
    LeBytes plc(table_part(index));
    if (plc.size() < 4) return;
    size_t n = (plc.size() - 4) / 26;
    for (size_t i = 0; i < n; ++i) {
      uint32_t b = plc.u32(i * 4), e = plc.u32(i * 4 + 4);
      int32_t lid = plc.i32((n + 1) * 4 + i * 22 + 14);
      if (!plc.ok() || e <= b) continue;
      TextBox box{std::min(story.begin + b, story.end), std::min(story.begin + e, story.end), lid};
      if (box.text_end > box.text_begin) d_.textbox_list.push_back(box);
    }
  }

  void read_comment_authors() {
    LeBytes b(table_part(kGrpXstAtnOwners));
    size_t at = 0;
    while (b.has(at, 2)) {
      size_t cch = b.u16(at);
      if (!b.has(at + 2, cch * 2)) break;
      std::u16string s;
      for (size_t k = 0; k < cch; ++k) s.push_back(char16_t(b.u16(at + 2 + k * 2)));
      d_.comment_authors.push_back(std::move(s));
      at += 2 + cch * 2;
    }
  }

  // An STTB of UTF-16 strings ([MS-DOC] 2.2.4): fExtend, cData, cbExtra, then cch-led strings.
  static std::vector<std::u16string> read_sttb(std::span<const uint8_t> bytes) {
    std::vector<std::u16string> out;
    LeBytes b(bytes);
    if (b.size() < 6 || b.u16(0) != 0xFFFF) return out;
    size_t count = b.u16(2), extra = b.u16(4), at = 6;
    for (size_t i = 0; i < count && b.has(at, 2); ++i) {
      size_t cch = b.u16(at);
      if (!b.has(at + 2, cch * 2)) break;
      std::u16string s;
      for (size_t k = 0; k < cch; ++k) s.push_back(char16_t(b.u16(at + 2 + k * 2)));
      out.push_back(std::move(s));
      at += 2 + cch * 2 + extra;
    }
    return out;
  }

  void read_bookmarks() {
    LeBytes names(table_part(kSttbfBkmk));
    LeBytes bkf(table_part(kPlcfBkf));
    LeBytes bkl(table_part(kPlcfBkl));
    if (names.size() < 6 || names.u16(0) != 0xFFFF) return;
    size_t count = names.u16(2), extra = names.u16(4);
    size_t n = bkf.size() >= 4 ? (bkf.size() - 4) / 8 : 0;
    size_t nl = bkl.size() >= 4 ? (bkl.size() - 4) / 4 : 0;
    size_t at = 6;
    for (size_t i = 0; i < count && i < n; ++i) {
      size_t cch = names.u16(at);
      if (!names.has(at + 2, cch * 2)) break;
      Bookmark bm;
      for (size_t k = 0; k < cch; ++k) bm.name.push_back(char16_t(names.u16(at + 2 + k * 2)));
      at += 2 + cch * 2 + extra;
      bm.begin = bkf.u32(i * 4);
      size_t ibkl = bkf.u16((n + 1) * 4 + i * 4);
      if (ibkl >= nl) continue;
      bm.end = bkl.u32(ibkl * 4);
      if (bm.end < bm.begin || bm.end > d_.text.size()) continue;
      d_.bookmarks.push_back(std::move(bm));
    }
  }

  const Streams& s_;
  LeBytes w_;
  LeBytes table_;
  Document& d_;
  ReadOutcome out_;
  size_t fc_count_ = 0, fc_base_ = 0;
  std::vector<std::vector<uint8_t>> prcs_;
  std::vector<Piece> pieces_;
};

}  // namespace

ReadOutcome read_document(const Streams& streams, Document& out) {
  return Reader(streams, out).run();
}

}  // namespace kavu::legacy::doc
