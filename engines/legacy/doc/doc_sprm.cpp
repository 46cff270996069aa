#include "legacy/doc/doc_sprm.h"

#include <algorithm>

#include "legacy/doc/le_bytes.h"

namespace kavu::legacy::doc {

namespace {

constexpr uint16_t kTDefTable = 0xD608;
constexpr uint16_t kPChgTabs = 0xC615;

// Operand size of a sprm at `off`, or 0 when it cannot be known or does not fit.
size_t operand_size(const LeBytes& b, uint16_t sprm, size_t off) {
  switch (sprm >> 13) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 4:
    case 5:
      return 2;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      break;
  }
  if (sprm == kTDefTable) {
    uint16_t cb = b.u16(off);
    return cb == 0 ? 0 : size_t(cb) + 1;  // cb counts itself less one byte
  }
  uint8_t cb = b.u8(off);
  if (sprm == kPChgTabs && cb == 255) {
    // PChgTabsDelClose then PChgTabsAdd, each led by a count ([MS-DOC] 2.6.2 sprmPChgTabs).
    uint8_t del = b.u8(off + 1);
    size_t add_at = off + 2 + size_t(del) * 4;
    uint8_t add = b.u8(add_at);
    return 1 + 1 + size_t(del) * 4 + 1 + size_t(add) * 3;
  }
  return size_t(cb) + 1;
}

bool toggle(std::optional<bool>& field, uint8_t& toggle_slot, uint8_t v) {
  if (v == 0 || v == 1) {
    field = v == 1;
    toggle_slot = 0;
  } else if (v == 0x80) {
    field.reset();
    toggle_slot = 0;
  } else if (v == 0x81) {
    field.reset();
    toggle_slot = 0x81;
  }
  return true;
}

void set_flag(std::optional<bool>& field, uint8_t v) {
  if (v == 0 || v == 1)
    field = v == 1;
  else if (v == 0x80)
    field.reset();
  else if (v == 0x81)
    field = !field.value_or(false);
}

void read_tabs_add(const LeBytes& b, size_t at, Pap& pap) {
  uint8_t n = b.u8(at);
  for (size_t i = 0; i < n && b.ok(); ++i) {
    Tab t;
    t.pos = b.i16(at + 1 + i * 2);
    uint8_t tbd = b.u8(at + 1 + size_t(n) * 2 + i);
    t.jc = tbd & 7;
    t.leader = (tbd >> 3) & 7;
    if (!b.ok()) break;
    std::erase_if(pap.tabs, [&](const Tab& x) { return x.pos == t.pos; });
    pap.tabs.push_back(t);
  }
}

void read_tabs_del(const LeBytes& b, size_t at, Pap& pap) {
  uint8_t n = b.u8(at);
  for (size_t i = 0; i < n && b.ok(); ++i) {
    int pos = b.i16(at + 1 + i * 2);
    if (!b.ok()) break;
    std::erase_if(pap.tabs, [&](const Tab& x) { return x.pos == pos; });
    pap.tab_clears.push_back(pos);
  }
}

void read_tdef_table(const LeBytes& b, Pap& pap) {
  // TDefTableOperand without its cb: itcMac, rgdxaCenter, rgTc80.
  RowDef row = pap.row.value_or(RowDef{});
  size_t n = b.u8(0);
  if (n > 63) return;  // [MS-DOC]: itcMac is at most 63
  row.centers.clear();
  for (size_t i = 0; i <= n; ++i) row.centers.push_back(b.i16(1 + i * 2));
  if (!b.ok()) return;
  row.merged.assign(n, 0);
  row.vmerged.assign(n, 0);
  row.borders.assign(n, std::nullopt);
  size_t tc = 1 + (n + 1) * 2;
  for (size_t i = 0; i < n && b.has(tc + i * 20, 20); ++i) {
    uint16_t grf = b.u16(tc + i * 20);
    row.merged[i] = (grf & 1) ? 1 : (grf & 2) ? 2 : 0;
    row.vmerged[i] = (grf & 0x20) ? ((grf & 0x40) ? 1 : 2) : 0;
    // TC80: tcgrf, wWidth, then brcTop, brcLeft, brcBottom, brcRight as Brc80MayBeNil.
    std::array<Border, 4> brc{};
    bool any = false;
    for (size_t k = 0; k < 4; ++k) {
      uint32_t v = b.u32(tc + i * 20 + 4 + k * 4);
      if (v == 0xFFFFFFFF) continue;
      brc[k] = {uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 16)};
      any = true;
    }
    if (any) row.borders[i] = brc;
  }
  pap.row = row;
}

}  // namespace

void for_each_sprm(std::span<const uint8_t> grpprl,
                   const std::function<void(uint16_t, std::span<const uint8_t>)>& fn) {
  LeBytes b(grpprl);
  size_t off = 0;
  while (b.has(off, 2)) {
    uint16_t sprm = b.u16(off);
    size_t n = operand_size(b, sprm, off + 2);
    if (n == 0 || !b.ok() || !b.has(off + 2, n)) return;
    fn(sprm, grpprl.subspan(off + 2, n));
    off += 2 + n;
  }
}

std::optional<uint32_t> ico_color(int ico) {
  static constexpr uint32_t kIco[] = {0,        0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF,
                                      0xFF0000, 0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000,
                                      0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
  if (ico <= 0 || ico > 16) return std::nullopt;
  return kIco[ico];
}

void apply_chp(Chp& chp, std::span<const uint8_t> grpprl) {
  for_each_sprm(grpprl, [&](uint16_t sprm, std::span<const uint8_t> op) {
    LeBytes o(op);
    uint8_t v = o.u8(0);
    switch (sprm) {
      case 0x0835:
        toggle(chp.bold, chp.bold_toggle, v);
        break;
      case 0x0836:
        toggle(chp.italic, chp.italic_toggle, v);
        break;
      case 0x0837:
        set_flag(chp.strike, v);
        break;
      case 0x0838:
        set_flag(chp.outline, v);
        break;
      case 0x0839:
        set_flag(chp.shadow, v);
        break;
      case 0x083A:
        set_flag(chp.small_caps, v);
        break;
      case 0x083B:
        set_flag(chp.caps, v);
        break;
      case 0x083C:
        set_flag(chp.vanish, v);
        break;
      case 0x2A53:
        set_flag(chp.dstrike, v);
        break;
      case 0x2A3E:
        chp.underline = v;
        break;
      case 0x2A42:
        if (auto c = ico_color(v))
          chp.color = c;
        else
          chp.color.reset();
        break;
      case 0x6870: {
        uint32_t cv = o.u32(0);
        if ((cv >> 24) == 0xFF)
          chp.color.reset();
        else
          chp.color = ((cv & 0xFF) << 16) | (cv & 0xFF00) | ((cv >> 16) & 0xFF);
        break;
      }
      case 0x4A43:
        chp.half_points = o.u16(0);
        break;
      case 0x2A48:
        chp.vert = v;
        break;
      case 0x4A4F:
      case 0x4A3D:
        chp.font_ascii = o.u16(0);
        break;
      case 0x4A50:
        chp.font_east_asia = o.u16(0);
        break;
      case 0x4A51:
        chp.font_other = o.u16(0);
        break;
      case 0x2A0C:
        chp.highlight = v;
        break;
      case 0x0855:
        chp.special = v != 0;
        break;
      case 0x0806:
        chp.data = v != 0;
        break;
      case 0x0856:
        chp.object = v != 0;
        break;
      case 0x6A03:
        chp.pic_location = o.u32(0);
        break;
      case 0x6A09:
        chp.symbol_font = o.u16(0);
        chp.symbol_char = o.u16(2);
        break;
      case 0x4A30:
        chp.char_style = o.u16(0);
        break;
      case 0x0800:
        chp.revision.del = v != 0 && v != 0x80;
        break;
      case 0x0801:
        chp.revision.ins = v != 0 && v != 0x80;
        break;
      case 0x4804:
        chp.revision.ibst_ins = o.u16(0);
        break;
      case 0x6805:
        chp.revision.dttm_ins = o.u32(0);
        break;
      case 0x4863:
        chp.revision.ibst_del = o.u16(0);
        break;
      case 0x6864:
        chp.revision.dttm_del = o.u32(0);
        break;
      case 0xCA57:  // cb, then PropRMark: fPropRMark, ibst, dttm
        chp.revision.format = o.u8(1) != 0;
        break;
      case 0x2A33: {  // sprmCPlain: back to the paragraph style's character properties
        // Revision marks describe the text, not its look, so they survive.
        Chp plain;
        plain.special = chp.special;
        plain.pic_location = chp.pic_location;
        plain.revision = chp.revision;
        chp = plain;
        break;
      }
      default:
        break;
    }
  });
}

void apply_pap(Pap& pap, std::span<const uint8_t> grpprl) {
  for_each_sprm(grpprl, [&](uint16_t sprm, std::span<const uint8_t> op) {
    LeBytes o(op);
    uint8_t v = o.u8(0);
    switch (sprm) {
      case 0x4600:
        pap.istd = o.u16(0);
        break;
      case 0x2403:
      case 0x2461:
        pap.jc = v;
        break;
      case 0x2405:
        pap.keep = v != 0;
        break;
      case 0x2406:
        pap.keep_next = v != 0;
        break;
      case 0x2407:
        pap.page_break_before = v != 0;
        break;
      case 0x260A:
        pap.ilvl = v;
        break;
      case 0x460B:
        pap.ilfo = o.i16(0);
        break;
      case 0xC60D: {
        LeBytes t(op.subspan(1));
        read_tabs_del(t, 0, pap);
        read_tabs_add(t, 1 + size_t(t.u8(0)) * 2, pap);
        break;
      }
      case 0xC615: {
        LeBytes t(op.subspan(1));
        read_tabs_del(t, 0, pap);
        read_tabs_add(t, 1 + size_t(t.u8(0)) * 4, pap);
        break;
      }
      case 0x840E:
      case 0x845D:
        pap.ind_right = o.i16(0);
        break;
      case 0x840F:
      case 0x845E:
        pap.ind_left = o.i16(0);
        break;
      case 0x8411:
      case 0x8460:
        pap.ind_first = o.i16(0);
        break;
      case 0x6412:
        pap.line = o.i16(0);
        pap.line_rule_mult = o.i16(2);
        break;
      case 0xA413:
        pap.space_before = o.u16(0);
        break;
      case 0xA414:
        pap.space_after = o.u16(0);
        break;
      case 0x2416:
        pap.in_table = v != 0;
        break;
      case 0x2417:
        pap.ttp = v != 0;
        break;
      case 0x6649:
        pap.itap = int(std::min<uint32_t>(o.u32(0), 64));
        break;
      case 0x664A:
        pap.itap = std::clamp(pap.itap + o.i32(0), 0, 64);
        break;
      case 0x244B:
        pap.inner_cell = v != 0;
        break;
      case 0x244C:
        pap.inner_ttp = v != 0;
        break;
      case 0x2640:
        pap.outline = v;
        break;
      case kTDefTable:
        read_tdef_table(LeBytes(op.subspan(2)), pap);
        break;
      case 0x9407: {
        RowDef row = pap.row.value_or(RowDef{});
        row.height = o.i16(0);
        pap.row = row;
        break;
      }
      case 0x3404: {
        RowDef row = pap.row.value_or(RowDef{});
        row.header = v != 0;
        pap.row = row;
        break;
      }
      default:
        break;
    }
  });
}

void apply_sep(Sep& sep, std::span<const uint8_t> grpprl) {
  for_each_sprm(grpprl, [&](uint16_t sprm, std::span<const uint8_t> op) {
    LeBytes o(op);
    switch (sprm) {
      case 0x3009:
        sep.break_kind = o.u8(0);
        break;
      case 0x300A:
        sep.title_page = o.u8(0) != 0;
        break;
      case 0x500B:
        sep.columns = std::clamp(o.u16(0) + 1, 1, 45);
        break;
      case 0x900C:
        sep.column_space = o.u16(0);
        break;
      case 0x301D:
        sep.landscape = o.u8(0) == 2;
        break;
      case 0xB01F:
        sep.page_w = o.u16(0);
        break;
      case 0xB020:
        sep.page_h = o.u16(0);
        break;
      case 0xB021:
        sep.left = o.u16(0);
        break;
      case 0xB022:
        sep.right = o.u16(0);
        break;
      case 0x9023:
        sep.top = o.i16(0);
        break;
      case 0x9024:
        sep.bottom = o.i16(0);
        break;
      case 0xB025:
        sep.gutter = o.u16(0);
        break;
      case 0xB017:
        sep.header = o.u16(0);
        break;
      case 0xB018:
        sep.footer = o.u16(0);
        break;
      default:
        break;
    }
  });
}

}  // namespace kavu::legacy::doc
