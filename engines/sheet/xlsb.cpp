/*
 * Reads a binary workbook from a zip package into the Workbook model. read_xlsb loads the workbook
 * part and its relationships, then the theme, styles and shared strings, then gathers sheets,
 * supporting links, extern-sheet triples and defined names before reading each worksheet part with
 * read_sheet. Each part is split into typed records by records(). Small readers such as wide,
 * xnum, color and cell_head pull fields from a ByteReader in the fixed order the record layout
 * sets. Names and extern sheets are all gathered before any formula becomes text, because
 * xlsb_formula looks them up, and one cell budget is shared by all sheets.
 */
#include "sheet/xlsb.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/bytes.hpp"
#include "core/encoding.hpp"
#include "core/opc.hpp"
#include "legacy/xls/formula.hpp"
#include "legacy/xls/model.hpp"
#include "sheet/refs.hpp"
#include "sheet/styles.hpp"
#include "sheet/xlsb_records.hpp"

namespace kavu::sheet {
namespace {

using core::ByteReader;
using core::ByteView;
using core::Result;

using namespace xlsb_records;

// One record of a part: its decoded type and a view of its payload, which points into the part's
// bytes and lives only as long as they do.
struct Record {
  std::uint32_t type = 0;
  ByteView data;
};

// The records of a part: a type of up to two 7-bit groups and a size of up to four.
std::vector<Record> records(ByteView part) {
  std::vector<Record> out;
  std::size_t i = 0;
  while (i < part.size()) {
    std::uint32_t type = 0, size = 0;
    int shift = 0;
    for (int k = 0; k < 2 && i < part.size(); ++k) {
      auto b = part[i++];
      // Each byte gives its low 7 bits, least significant group first, and a set high bit means
      // another byte follows. For example, 0x85 0x01 gives type 5 | (1 << 7) = 133.
      type |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    shift = 0;
    // The size uses the same scheme with up to four bytes, so a size byte of 0x0A gives a 10-byte
    // payload.
    for (int k = 0; k < 4 && i < part.size(); ++k) {
      auto b = part[i++];
      size |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    if (size > part.size() - i) break;  // a truncated record ends the part
    out.push_back({type, part.subspan(i, size)});
    i += size;
  }
  return out;
}

std::string utf16(ByteReader& r, std::uint32_t chars) {
  // A count larger than the bytes left can hold consumes the rest of the reader and yields an
  // empty string, instead of reading past the end.
  if (chars > r.remaining() / 2) {
    r.skip(r.remaining());
    return {};
  }
  std::u16string s;
  s.reserve(chars);
  for (std::uint32_t k = 0; k < chars; ++k) s.push_back(static_cast<char16_t>(r.u16()));
  return core::utf16_to_utf8(s);
}

// XLWideString: a 32-bit count of UTF-16 units, then the units.
std::string wide(ByteReader& r) {
  auto n = r.u32();
  // 0xFFFFFFFF marks a null string and is read as empty.
  if (n == 0xFFFFFFFF) return {};
  return utf16(r, n);
}

double xnum(ByteReader& r) {
  // The eight bytes are an IEEE double, copied bit for bit into d.
  auto bits = r.u64();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double rk_value(std::uint32_t rk) {
  double v;
  // Bit 1 marks a 30-bit signed integer in the upper bits. rk = 0x0E gives 14 >> 2 = 3, and rk =
  // 0x0F also sets bit 0, giving 3 / 100 = 0.03.
  if (rk & 2) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // Otherwise the upper 30 bits are the high bits of a double, and its low 34 bits are zero.
    std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return rk & 1 ? v / 100 : v;
}

// BrtColor ([MS-XLSB] 2.5.52) as "#rrggbb" through the theme and the indexed palette.
std::string color(ByteReader& r, const Theme& theme) {
  // All eight bytes are read for every kind, so the fields after a colour stay aligned even when
  // the kind is unknown and nothing is returned.
  auto kind = r.u8() >> 1;
  auto index = r.u8();
  auto tint = static_cast<std::int16_t>(r.u16());
  auto red = r.u8(), green = r.u8(), blue = r.u8();
  r.u8();
  // The colour is written as the attributes of an XML color element, so resolve_color can turn it
  // into "#rrggbb".
  core::XmlNode n;
  auto attr = [&](std::string name, std::string value) {
    n.attrs.push_back({name, name, "", std::move(value)});
  };
  if (kind == 2) {
    char buf[16];
    // The rgb attribute carries an opaque "FF" alpha ahead of the three channels.
    std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", red, green, blue);
    attr("rgb", buf);
  } else if (kind == 3) {
    attr("theme", std::to_string(index));
  } else if (kind == 1) {
    attr("indexed", std::to_string(index));
  } else {
    return {};
  }
  // The tint is stored in units of 1/32767, so 16383 becomes about 0.5 and 0 leaves the tint out.
  if (tint != 0) attr("tint", std::to_string(tint / 32767.0));
  return resolve_color(n, theme);
}

Styles read_styles(ByteView part, const Theme& theme) {
  Styles st;
  bool cell_xfs = false;
  // Fonts, fills, borders and cell XFs are appended in record order, so their positions are the
  // indexes that XFs and cells refer to.
  for (const auto& rec : records(part)) {
    ByteReader r(rec.data);
    switch (rec.type) {
      case kFmt: {
        auto id = r.u16();
        st.num_fmts[id] = wide(r);
        break;
      }
      case kFont: {
        Font f;
        // Sizes are in twentieths of a point, so 220 gives 11.
        f.size = r.u16() / 20.0;
        auto grbit = r.u16();
        f.italic = grbit & 0x02;
        f.strike = grbit & 0x08;
        // Weights of 700 and above count as bold.
        f.bold = r.u16() >= 700;
        r.u16();  // super- or subscript
        static const char* const kUnderline[] = {"", "single", "double"};
        auto uls = r.u8();
        // Accounting underlines use 0x21 and 0x22. Other values from 3 up have no name and give no
        // underline.
        f.underline = uls == 0x21   ? "singleAccounting"
                      : uls == 0x22 ? "doubleAccounting"
                      : uls < 3     ? kUnderline[uls]
                                    : "";
        // The skipped bytes and the byte after the colour are not kept, but they are read so the
        // name starts at the right offset.
        r.skip(3);
        f.color = color(r, theme);
        r.u8();
        f.name = wide(r);
        st.fonts.push_back(f);
        break;
      }
      case kFill: {
        static const char* const kPatterns[] = {
            "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
            "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
            "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
            "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
        auto fls = r.u32();
        Fill f;
        // A pattern index past the 19 known names falls back to "none", and "none" is stored as an
        // empty pattern.
        f.pattern = fls < 19 ? kPatterns[fls] : "none";
        f.fg = color(r, theme);
        f.bg = color(r, theme);
        if (f.pattern == "none") f.pattern.clear();
        st.fills.push_back(f);
        break;
      }
      case kBorder: {
        // The leading flags byte is skipped. Each edge then takes a style byte, an unused byte and
        // an 8-byte colour, in the order top, bottom, left, right.
        r.u8();
        Border b;
        for (BorderEdge* e : {&b.top, &b.bottom, &b.left, &b.right}) {
          e->style = legacy::xls::border_line_name(r.u8());
          r.u8();
          e->color = color(r, theme);
          // An edge without a line style keeps no colour.
          if (e->style.empty()) e->color.clear();
        }
        st.borders.push_back(b);
        break;
      }
      case kBeginCellXfs:
        cell_xfs = true;
        break;
      case kEndCellXfs:
        cell_xfs = false;
        break;
      case kXf: {
        // Only XFs inside the cell-XF block are kept, so st.xfs is indexed like the style field of
        // cell records. Style XFs outside that block are passed over.
        if (!cell_xfs) break;
        Xf x;
        r.u16();  // the cell style's format
        x.num_fmt = r.u16();
        x.font = r.u16();
        x.fill = r.u16();
        x.border = r.u16();
        x.rotation = r.u8();
        x.indent = r.u8();
        auto flags = r.u16();
        static const char* const kH[] = {"",     "left",    "center",           "right",
                                         "fill", "justify", "centerContinuous", "distributed"};
        static const char* const kV[] = {"top", "center", "", "justify", "distributed", "", "", ""};
        // Three bits pick the horizontal alignment and the next three the vertical. Flags 0x4A
        // give 2 ("center"), then (0x4A >> 3) & 7 = 1 ("center"), and bit 0x40 turns on wrapping.
        x.h_align = kH[flags & 7];
        x.v_align = kV[(flags >> 3) & 7];
        x.wrap = flags & 0x40;
        x.shrink = flags & 0x100;
        st.xfs.push_back(x);
        break;
      }
      default:
        break;
    }
  }
  // Each list gets at least one default entry, so index 0 is always valid for the XF clamping
  // below and for later lookups.
  if (st.fonts.empty()) st.fonts.emplace_back();
  if (st.fills.empty()) st.fills.emplace_back();
  if (st.borders.empty()) st.borders.emplace_back();
  if (st.xfs.empty()) st.xfs.emplace_back();
  for (auto& x : st.xfs) {
    // Indexes past the lists read as the defaults.
    if (static_cast<std::size_t>(x.font) >= st.fonts.size()) x.font = 0;
    if (static_cast<std::size_t>(x.fill) >= st.fills.size()) x.fill = 0;
    if (static_cast<std::size_t>(x.border) >= st.borders.size()) x.border = 0;
  }
  return st;
}

Result<core::Bytes> part(const core::ZipReader& zip, const std::string& name) {
  return zip.read(name);
}

// A cell record's leading column and style ([MS-XLSB] 2.5.9 Cell).
struct CellHead {
  std::int32_t col = 0, style = 0;
};
CellHead cell_head(ByteReader& r) {
  CellHead h;
  h.col = static_cast<std::int32_t>(r.u32());
  // Only the low 24 bits hold the style index. The top byte carries other flags and is dropped.
  h.style = static_cast<std::int32_t>(r.u32() & 0xFFFFFF);
  return h;
}

// CellParsedFormula: the tokens, then the extra data array constants keep.
std::string cell_formula(ByteReader& r, const XlsbNames& names, std::int32_t row, std::int32_t col,
                         bool& shared) {
  auto cce = r.u32();
  // When the token length runs past the record, the formula is left empty and shared keeps
  // whatever value the caller set.
  if (cce > r.remaining()) return {};
  auto tokens = r.data().subspan(r.pos(), cce);
  r.skip(cce);
  auto cb = r.u32();
  ByteView extra;
  // The extra data is taken only when its length fits, and otherwise stays empty.
  if (r.ok() && cb <= r.remaining()) extra = r.data().subspan(r.pos(), cb);
  shared = cce == 5 && tokens[0] == 0x01;  // PtgExp: the formula of a shared range
  return shared ? std::string() : xlsb_formula(tokens, extra, names, row, col);
}

// A shared formula's range and its own copies of the tokens and extra data, which are kept past
// the record loop until the pending cells are resolved.
struct SharedFormula {
  Range range;
  std::vector<std::uint8_t> tokens, extra;
};

core::Status read_sheet(ByteView data, Sheet& sheet, const std::vector<std::string>& strings,
                        const XlsbNames& names, std::size_t& cells_left) {
  // The current row comes from the last row header, so cell records carry only a column. Cells
  // before any header land in row 0.
  std::int32_t row = 0;
  std::vector<SharedFormula> shared;
  std::vector<std::size_t> pending;  // cells whose formula is a shared one, resolved at the end
  for (const auto& rec : records(data)) {
    ByteReader r(rec.data);
    switch (rec.type) {
      case kRowHdr: {
        row = static_cast<std::int32_t>(r.u32());
        if (row < 0 || row >= kMaxRows) return core::fail("a row lies outside the sheet");
        auto ixfe = r.u32();
        auto height = r.u16();
        r.u8();
        auto flags = r.u8();
        Row info;
        info.index = row;
        info.hidden = flags & 0x10;
        // Heights are in twentieths of a point, and they are used only when the custom-height flag
        // is set.
        if (flags & 0x20) info.height = height / 20.0;
        if (flags & 0x40) info.style = static_cast<std::int32_t>(ixfe);
        // A row is kept only when it carries a hidden flag, a height or a style.
        if (info.hidden || info.height > 0 || info.style >= 0) sheet.rows.push_back(info);
        break;
      }
      case kCellBlank:
      case kCellRk:
      case kCellError:
      case kCellBool:
      case kCellReal:
      case kCellSt:
      case kCellIsst:
      case kFmlaString:
      case kFmlaNum:
      case kFmlaBool:
      case kFmlaError: {
        // The budget is shared by all sheets of the workbook. Running out fails the whole read
        // rather than truncating this sheet.
        if (cells_left == 0) return core::fail("the workbook has more cells than can be opened");
        --cells_left;
        auto head = cell_head(r);
        if (head.col < 0 || head.col >= kMaxCols)
          return core::fail("a cell lies outside the sheet");
        Cell c;
        c.row = row;
        c.col = head.col;
        c.style = head.style;
        switch (rec.type) {
          case kCellBlank:
            c.type = CellType::kString, c.number = -1;
            break;
          case kCellRk:
            c.number = rk_value(r.u32());
            break;
          case kCellReal:
          case kFmlaNum:
            c.number = xnum(r);
            break;
          case kCellBool:
          case kFmlaBool:
            c.type = CellType::kBool, c.number = r.u8() ? 1 : 0;
            break;
          case kCellError:
          case kFmlaError: {
            c.type = CellType::kError;
            const char* e = legacy::xls::error_text(r.u8());
            c.text = e ? e : "#N/A";
            break;
          }
          case kCellSt:
          case kFmlaString:
            c.type = CellType::kString, c.text = wide(r);
            break;
          case kCellIsst: {
            c.type = CellType::kString;
            auto i = r.u32();
            if (i < strings.size()) c.text = strings[i];
            break;
          }
          default:
            break;
        }
        // The formula records are taken to be those whose type is at or past kFmlaString. Their
        // value fields come first, then the flags and the parsed formula.
        if (rec.type >= kFmlaString) {
          r.u16();  // grbitFlags
          bool is_shared = false;
          c.formula = cell_formula(r, names, c.row, c.col, is_shared);
          // The cell's index in sheet.cells is recorded here. Indexes stay valid until the sort at
          // the end, which runs only after they are used.
          if (is_shared) pending.push_back(sheet.cells.size());
        }
        sheet.cells.push_back(std::move(c));
        break;
      }
      case kShrFmla:
      case kArrFmla: {
        SharedFormula f;
        f.range.r1 = static_cast<std::int32_t>(r.u32());
        f.range.r2 = static_cast<std::int32_t>(r.u32());
        f.range.c1 = static_cast<std::int32_t>(r.u32());
        f.range.c2 = static_cast<std::int32_t>(r.u32());
        if (rec.type == kArrFmla) r.u8();
        auto cce = r.u32();
        if (!r.ok() || cce > r.remaining()) break;
        auto tokens = r.data().subspan(r.pos(), cce);
        r.skip(cce);
        auto cb = r.u32();
        ByteView extra;
        if (r.ok() && cb <= r.remaining()) extra = r.data().subspan(r.pos(), cb);
        if (rec.type == kArrFmla) {
          // The array formula's text goes on its first cell, marked as an array.
          for (auto it = sheet.cells.rbegin(); it != sheet.cells.rend(); ++it) {
            if (it->row == f.range.r1 && it->col == f.range.c1) {
              it->formula = xlsb_formula(tokens, extra, names, it->row, it->col);
              it->array = true;
              it->array_ref =
                  cell_name(f.range.r1, f.range.c1) + ":" + cell_name(f.range.r2, f.range.c2);
              // The anchor cell's index is dropped from pending so the shared-formula pass below
              // does not overwrite the array formula.
              std::erase(pending, static_cast<std::size_t>(it.base() - sheet.cells.begin() - 1));
              break;
            }
          }
          break;
        }
        f.tokens.assign(tokens.begin(), tokens.end());
        f.extra.assign(extra.begin(), extra.end());
        shared.push_back(std::move(f));
        break;
      }
      case kMergeCell: {
        Range m;
        m.r1 = static_cast<std::int32_t>(r.u32());
        m.r2 = static_cast<std::int32_t>(r.u32());
        m.c1 = static_cast<std::int32_t>(r.u32());
        m.c2 = static_cast<std::int32_t>(r.u32());
        // A merge is kept only when it lies inside the sheet and its corners are in order.
        if (r.ok() && m.r1 >= 0 && m.r2 < kMaxRows && m.c1 >= 0 && m.c2 < kMaxCols &&
            m.r1 <= m.r2 && m.c1 <= m.c2)
          sheet.merges.push_back(m);
        break;
      }
      case kColInfo: {
        Column c;
        c.min = static_cast<std::int32_t>(r.u32());
        c.max = static_cast<std::int32_t>(r.u32());
        // Widths are in 1/256 of a character.
        c.width = r.u32() / 256.0;
        c.style = static_cast<std::int32_t>(r.u32());
        auto flags = r.u16();
        c.hidden = flags & 1;
        if (r.ok() && c.min >= 0 && c.min <= c.max && c.max < kMaxCols) sheet.cols.push_back(c);
        break;
      }
      case kWsFmtInfo: {
        auto width = r.u32();
        auto chars = r.u16();
        auto height = r.u16();
        // A width of 0xFFFFFFFF means no default width is set, and the base width in characters is
        // used instead.
        if (width != 0xFFFFFFFF)
          sheet.default_col_width = width / 256.0;
        else
          sheet.base_col_width = chars;
        if (height) sheet.default_row_height = height / 20.0;
        break;
      }
      case kPane: {
        // The two doubles are the split's column and row counts. They are clamped into the sheet
        // and used only when the first flag bit marks the pane as frozen.
        auto x = xnum(r), y = xnum(r);
        r.skip(12);
        auto flags = r.u8();
        if (r.ok() && (flags & 1)) {
          sheet.frozen_cols = static_cast<std::int32_t>(std::clamp(x, 0.0, double(kMaxCols - 1)));
          sheet.frozen_rows = static_cast<std::int32_t>(std::clamp(y, 0.0, double(kMaxRows - 1)));
        }
        break;
      }
      case kWsProp: {
        // BrtWsProp: flags (2 bytes) … then the tab colour.
        r.skip(3);
        // The tab colour is resolved with an empty theme, so any theme colour here is resolved
        // without the workbook's theme.
        Theme none;
        sheet.tab_color = color(r, none);
        break;
      }
      default:
        break;
    }
  }
  // Each pending cell takes the first shared range that contains it. Its tokens are rendered at
  // the cell's own row and column, so relative references shift with the cell, and a cell no range
  // covers keeps an empty formula.
  for (auto i : pending) {
    auto& c = sheet.cells[i];
    for (const auto& f : shared) {
      if (c.row >= f.range.r1 && c.row <= f.range.r2 && c.col >= f.range.c1 &&
          c.col <= f.range.c2) {
        c.formula = xlsb_formula(f.tokens, f.extra, names, c.row, c.col);
        break;
      }
    }
  }
  // Cells are ordered by row, then column. A stable sort keeps duplicates at one position in
  // record order.
  std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  return {};
}

}  // namespace

Result<Workbook> read_xlsb(const core::ZipReader& zip, const std::string& wb_part,
                           core::Report& report, std::size_t max_cells) {
  Workbook book;
  book.prefix_note = "xlsb";
  // The workbook part is required, while its relationships are optional. Without them, no theme,
  // styles, strings or sheet paths can be found.
  KAVU_TRY(core::Bytes wb, part(zip, wb_part));
  core::Bytes rels_bytes;
  std::vector<core::Relationship> rels;
  if (auto rp = core::rels_path_for(wb_part); zip.find(rp)) {
    KAVU_TRY(rels_bytes, part(zip, rp));
    KAVU_TRY(rels, core::parse_relationships(core::xml_text(rels_bytes)));
  }
  // Finds the first relationship whose type ends with type_tail and resolves its target against
  // the workbook part. Gives an empty path when there is no match or the target does not resolve.
  auto target = [&](std::string_view type_tail) -> std::string {
    for (const auto& r : rels)
      if (r.type.size() >= type_tail.size() &&
          r.type.compare(r.type.size() - type_tail.size(), type_tail.size(), type_tail) == 0) {
        auto p = core::resolve_target(wb_part, r.target);
        return p ? *p : std::string();
      }
    return {};
  };
  Theme theme;
  if (auto t = target("/theme"); !t.empty() && zip.find(t)) {
    KAVU_TRY(core::Bytes b, part(zip, t));
    // A theme that fails to parse is reported as damaged, and reading goes on with the default
    // theme.
    if (auto doc = core::parse_xml(core::xml_text(b)))
      theme = parse_theme(*doc);
    else
      report.damaged("theme", t, doc.message());
  }
  if (auto s = target("/styles"); !s.empty() && zip.find(s)) {
    KAVU_TRY(core::Bytes b, part(zip, s));
    book.styles = read_styles(b, theme);
  } else {
    // An empty part still yields the default font, fill, border and XF.
    book.styles = read_styles({}, theme);
  }
  std::vector<std::string> strings;
  if (auto s = target("/sharedStrings"); !s.empty() && zip.find(s)) {
    KAVU_TRY(core::Bytes b, part(zip, s));
    for (const auto& rec : records(b)) {
      if (rec.type != kSstItem) continue;
      ByteReader r(rec.data);
      r.u8();  // rich text and phonetic flags: the runs after the text are not kept
      strings.push_back(wide(r));
    }
  }
  // The workbook part: sheets, the links formulas name sheets through, and defined names.
  XlsbNames names;
  struct SheetRef {
    std::string rel, name;
    std::uint32_t state;
  };
  std::vector<SheetRef> sheets;
  std::vector<int> books;  // supporting links in order: 0 this workbook, -1 another
  struct PendingName {
    std::string name;
    std::int32_t sheet;
    bool hidden;
    std::vector<std::uint8_t> tokens, extra;
  };
  std::vector<PendingName> pending_names;
  std::vector<std::tuple<int, int, int>> xti;
  for (const auto& rec : records(wb)) {
    ByteReader r(rec.data);
    switch (rec.type) {
      case kBundleSh: {
        SheetRef s;
        s.state = r.u32();
        r.u32();
        s.rel = wide(r);
        s.name = wide(r);
        if (r.ok()) sheets.push_back(std::move(s));
        break;
      }
      case kWbProp:
        book.date1904 = r.u32() & 1;
        break;
      case kBeginSupBook:
        books.push_back(r.u16() == 0 ? 0 : -1);
        break;
      case kExternSheet: {
        auto n = r.u32();
        // Each XTI entry is 12 bytes: a supporting-link index, then the first and last sheet. The
        // loop stops early when fewer bytes remain than the count claims.
        for (std::uint32_t k = 0; k < n && r.remaining() >= 12; ++k) {
          int b = static_cast<int>(r.u32()), first = static_cast<int>(r.u32()),
              last = static_cast<int>(r.u32());
          xti.emplace_back(b, first, last);
        }
        break;
      }
      case kName: {
        auto flags = r.u32();
        r.u8();
        auto itab = r.u32();
        PendingName n;
        n.name = wide(r);
        n.hidden = flags & 1;
        // 0xFFFFFFFF marks a workbook-wide name, stored as sheet -1.
        n.sheet = itab == 0xFFFFFFFF ? -1 : static_cast<std::int32_t>(itab);
        auto cce = r.u32();
        if (!r.ok() || cce > r.remaining()) break;
        auto tokens = r.data().subspan(r.pos(), cce);
        r.skip(cce);
        auto cb = r.u32();
        if (r.ok() && cb <= r.remaining())
          n.extra.assign(r.data().begin() + static_cast<std::ptrdiff_t>(r.pos()),
                         r.data().begin() + static_cast<std::ptrdiff_t>(r.pos() + cb));
        n.tokens.assign(tokens.begin(), tokens.end());
        // Names made for functions from add-ins ("_xlfn.") name functions, not ranges.
        pending_names.push_back(std::move(n));
        break;
      }
      default:
        break;
    }
  }
  for (const auto& s : sheets) names.sheets.push_back(s.name);
  for (auto [b, first, last] : xti) {
    // An index into the supporting links is local when that link is this workbook. An index
    // outside the list counts as local only when it is 0. Non-local entries map to (-1, -1).
    bool own = b >= 0 && static_cast<std::size_t>(b) < books.size()
                   ? books[static_cast<std::size_t>(b)] == 0
                   : b == 0;
    names.extern_sheets.emplace_back(own ? first : -1, own ? last : -1);
  }
  // Every name is listed before any name formula is rendered, so a name formula can refer to a
  // name defined after it.
  for (const auto& n : pending_names) names.names.push_back(n.name);
  for (const auto& n : pending_names) {
    auto text = xlsb_formula(n.tokens, n.extra, names, 0, 0);
    // Names whose formula cannot be rendered are dropped, along with the function names marked
    // "_xlfn.".
    if (text.empty() || n.name.rfind("_xlfn.", 0) == 0) continue;
    auto name = n.name;
    if (name.rfind("_xlnm.", 0) != 0) {
      // These built-in names are stored with the "_xlnm." prefix when they appear without it.
      for (std::string_view builtin : {"Print_Area", "Print_Titles", "_FilterDatabase"})
        if (name == builtin) name = "_xlnm." + name;
    }
    book.names.push_back({name, text, n.sheet, n.hidden});
  }
  // The budget is counted down across all sheets by read_sheet.
  std::size_t cells_left = max_cells;
  for (const auto& s : sheets) {
    Sheet sheet;
    sheet.name = s.name;
    // State 1 is hidden, 2 is veryHidden, and any other value is visible.
    sheet.state = s.state == 1 ? "hidden" : s.state == 2 ? "veryHidden" : "visible";
    std::string path;
    for (const auto& r : rels)
      if (r.id == s.rel) {
        auto p = core::resolve_target(wb_part, r.target);
        if (p) path = *p;
        if (r.type.find("/chartsheet") != std::string::npos)
          sheet.kind = "chartsheet";
        else if (r.type.find("/dialogsheet") != std::string::npos)
          sheet.kind = "dialogsheet";
      }
    sheet.part = path;
    // Only sheets still of kind "worksheet" with a part found in the zip get cells. Chart and
    // dialog sheets, and sheets whose part is missing, are kept as entries without cells.
    if (sheet.kind == "worksheet" && !path.empty() && zip.find(path)) {
      KAVU_TRY(core::Bytes data, part(zip, path));
      KAVU_CHECK(read_sheet(data, sheet, strings, names, cells_left));
    }
    book.sheets.push_back(std::move(sheet));
  }
  // A workbook must yield at least one sheet entry, whether or not its cells were read.
  if (book.sheets.empty()) return core::fail("the workbook has no sheet");
  return book;
}

}  // namespace kavu::sheet
