// The binary workbook's parsed formulas ([MS-XLSB] 2.2.2, 2.5.97 Rgce) as text: a stack machine
// over the tokens in reverse Polish order. References carry 32-bit rows and 14-bit columns with
// their relative flags; shared formulas use the offset forms (PtgRefN, PtgAreaN).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/encoding.hpp"
#include "core/xml.hpp"
#include "legacy/xls/formula.hpp"
#include "sheet/refs.hpp"
#include "sheet/xlsb.hpp"

namespace kavu::sheet {
namespace {

using core::ByteReader;

// One decoded reference: a zero-based row and column, each with a flag that is true when that part
// is relative and printed without "$".
struct Loc {
  std::int64_t row = 0, col = 0;
  bool row_rel = false, col_rel = false;
};

// RgceLoc: a 32-bit row, then a column of 14 bits with the row's and column's relative flags.
Loc loc(ByteReader& r, bool offsets, std::int32_t base_row, std::int32_t base_col) {
  Loc l;
  auto row = r.u32();
  auto col = r.u16();
  // Bit 14 marks the column relative and bit 15 the row, and only the low 14 bits are the column,
  // so 0xC005 is relative column 5 with a relative row.
  l.col_rel = col & 0x4000;
  l.row_rel = col & 0x8000;
  l.col = col & 0x3FFF;
  l.row = row;
  if (offsets) {
    // The offset forms count from the cell that uses the formula.
    if (l.row_rel) l.row = base_row + static_cast<std::int32_t>(row);
    if (l.col_rel)
      l.col = base_col + static_cast<std::int16_t>(static_cast<std::int16_t>(col << 2) >> 2);
    // Both parts are wrapped into the sheet, so a row of -1 becomes kMaxRows - 1.
    l.row = ((l.row % kMaxRows) + kMaxRows) % kMaxRows;
    l.col = ((l.col % kMaxCols) + kMaxCols) % kMaxCols;
  }
  return l;
}

// Absolute parts get "$", and the row is printed one-based, so absolute row 4 prints as "$5".
std::string text_of(const Loc& l) {
  std::string out;
  if (!l.col_rel) out += '$';
  out += column_name(static_cast<std::int32_t>(l.col));
  if (!l.row_rel) out += '$';
  out += std::to_string(l.row + 1);
  return out;
}

std::string area_text(ByteReader& r, bool offsets, std::int32_t row, std::int32_t col) {
  // An area stores both rows before both columns, unlike a single cell. Loc's field order is row,
  // column, row flag, column flag, so bit 15 is passed third.
  auto r1 = r.u32(), r2 = r.u32();
  auto c1 = r.u16(), c2 = r.u16();
  Loc a{r1, c1 & 0x3FFF, (c1 & 0x8000) != 0, (c1 & 0x4000) != 0};
  Loc b{r2, c2 & 0x3FFF, (c2 & 0x8000) != 0, (c2 & 0x4000) != 0};
  if (offsets) {
    // Works from the raw words rather than the masked fields, with the same sign extension and
    // wrap as loc. Absolute parts are left as they are.
    auto fix = [&](Loc& l, std::uint32_t rr, std::uint16_t cc) {
      if (l.row_rel)
        l.row = ((row + static_cast<std::int32_t>(rr)) % kMaxRows + kMaxRows) % kMaxRows;
      if (l.col_rel)
        l.col =
            ((col + static_cast<std::int16_t>(static_cast<std::int16_t>(cc << 2) >> 2)) % kMaxCols +
             kMaxCols) %
            kMaxCols;
    };
    fix(a, r1, c1);
    fix(b, r2, c2);
  }
  // Whole columns and whole rows in their short forms.
  if (a.row == 0 && b.row == kMaxRows - 1 && !a.row_rel && !b.row_rel) {
    return (a.col_rel ? "" : "$") + column_name(static_cast<std::int32_t>(a.col)) + ":" +
           (b.col_rel ? "" : "$") + column_name(static_cast<std::int32_t>(b.col));
  }
  // Likewise, an area over every column with absolute columns prints as two one-based row numbers,
  // such as "1:3".
  if (a.col == 0 && b.col == kMaxCols - 1 && !a.col_rel && !b.col_rel) {
    return (a.row_rel ? "" : "$") + std::to_string(a.row + 1) + ":" + (b.row_rel ? "" : "$") +
           std::to_string(b.row + 1);
  }
  return text_of(a) + ":" + text_of(b);
}

std::string number_text(double v) { return core::format_double(v); }

// Doubles each quote inside the text, so a"b becomes "a""b".
std::string string_literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

// Names for ids that legacy::xls::function_info may not know, and null for any other id. Both this
// reader and the encoder's function table fall back to it.
const char* xlsb_extra_function(int id) {
  switch (id) {
    case 480:
      return "IFERROR";
    case 481:
      return "COUNTIFS";
    case 482:
      return "SUMIFS";
    case 483:
      return "AVERAGEIF";
    case 484:
      return "AVERAGEIFS";
    default:
      return nullptr;
  }
}

// Each operand's text is pushed, and operators and functions pop theirs. An unknown token, a short
// stack, a failed read or a leftover operand gives an empty string instead of partial text.
std::string xlsb_formula(core::ByteView tokens, core::ByteView extra, const XlsbNames& names,
                         std::int32_t row, std::int32_t col) {
  ByteReader r(tokens);
  ByteReader x(extra);
  std::vector<std::string> st;
  // An empty stack yields an empty string, so the unary cases do not fail on their own. Only the
  // binary and function paths and the final count check guard the stack size.
  auto pop = [&]() -> std::string {
    if (st.empty()) return {};
    auto v = std::move(st.back());
    st.pop_back();
    return v;
  };
  // Turns an index into names.extern_sheets into "Sheet!" or "First:Last!". It gives "#REF!" when
  // the index or the first sheet is out of range, and callers compare against that to drop the
  // reference.
  auto sheet_prefix = [&](std::uint16_t ixti) -> std::string {
    if (ixti >= names.extern_sheets.size()) return "#REF!";
    auto [first, last] = names.extern_sheets[ixti];
    auto name = [&](int i) {
      return i >= 0 && static_cast<std::size_t>(i) < names.sheets.size()
                 ? names.sheets[static_cast<std::size_t>(i)]
                 : std::string();
    };
    if (first < 0 || name(first).empty()) return "#REF!";
    if (last != first && !name(last).empty()) {
      // A sheet range is quoted as a whole when either name needs quotes.
      auto q = legacy::xls::quote_sheet(name(first) + ":" + name(last));
      return q + "!";
    }
    return legacy::xls::quote_sheet(name(first)) + "!";
  };
  while (r.remaining() > 0) {
    auto ptg = r.u8();
    // Tokens from 0x20 up carry a class in bits 5 and 6. Folding them onto 0x20 lets one case
    // serve every class, so 0x44 and 0x64 are both handled as 0x24.
    auto base = ptg < 0x20 ? ptg : (ptg & 0x1F) | 0x20;
    if (ptg >= 0x03 && ptg <= 0x11) {
      static const char* const kOps[] = {
          "+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
      if (st.size() < 2) return {};
      // The right operand is on top, so it is popped first: stack "1", "2" with token 0x04 gives
      // "1-2".
      auto b = pop(), a = pop();
      st.push_back(a + kOps[ptg - 0x03] + b);
      continue;
    }
    switch (base) {
      case 0x12:
        st.push_back("+" + pop());
        break;
      case 0x13:
        st.push_back("-" + pop());
        break;
      case 0x14:
        st.push_back(pop() + "%");
        break;
      case 0x15:
        st.push_back("(" + pop() + ")");
        break;
      case 0x16:
        st.emplace_back();
        break;  // a missing argument
      case 0x17: {
        auto n = r.u16();
        std::u16string s;
        for (int k = 0; k < n && r.remaining() >= 2; ++k)
          s.push_back(static_cast<char16_t>(r.u16()));
        st.push_back(string_literal(core::utf16_to_utf8(s)));
        break;
      }
      case 0x19: {
        auto grbit = r.u8();
        auto data = r.u16();
        if (grbit & 0x04)
          r.skip((static_cast<std::size_t>(data) + 1) * 2);    // tAttrChoose's jump table
        if (grbit & 0x10) st.push_back("SUM(" + pop() + ")");  // tAttrSum
        break;
      }
      case 0x1C: {
        const char* e = legacy::xls::error_text(r.u8());
        st.push_back(e ? e : "#N/A");
        break;
      }
      case 0x1D:
        st.push_back(r.u8() ? "TRUE" : "FALSE");
        break;
      case 0x1E:
        st.push_back(std::to_string(r.u16()));
        break;
      case 0x1F: {
        auto bits = r.u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        st.push_back(number_text(d));
        break;
      }
      case 0x20: {
        // PtgArray: the constant's values are in the extra data ([MS-XLSB] 2.5.97.44
        // PtgExtraArray).
        r.skip(14);
        auto rows = x.u32(), cols = x.u32();
        // The product is taken in 64 bits, so two large counts cannot wrap below the 65536-value
        // limit.
        if (!x.ok() || static_cast<std::uint64_t>(rows) * cols > 65536) return {};
        std::string out = "{";
        for (std::uint32_t i = 0; i < rows; ++i) {
          if (i) out += ';';
          for (std::uint32_t j = 0; j < cols; ++j) {
            if (j) out += ',';
            auto type = x.u8();
            if (type == 0x00) {
              auto bits = x.u64();
              double d;
              std::memcpy(&d, &bits, sizeof d);
              out += number_text(d);
            } else if (type == 0x01) {
              auto n = x.u16();
              std::u16string s;
              for (int k = 0; k < n && x.remaining() >= 2; ++k)
                s.push_back(static_cast<char16_t>(x.u16()));
              out += string_literal(core::utf16_to_utf8(s));
            } else if (type == 0x02) {
              out += x.u8() ? "TRUE" : "FALSE";
            } else if (type == 0x04) {
              const char* e = legacy::xls::error_text(x.u8());
              out += e ? e : "#N/A";
            } else {
              return {};
            }
          }
        }
        st.push_back(out + "}");
        break;
      }
      case 0x21:
      case 0x22: {
        int argc = -1;
        // A fixed-argument call carries no count; a variable one keeps its count in the low seven
        // bits.
        if (base == 0x22) argc = r.u8() & 0x7F;
        auto id = r.u16() & 0x7FFF;
        std::string name;
        if (id == 0xFF) {
          // A function named by the first argument (add-ins and the newer functions).
          if (argc < 1 || static_cast<int>(st.size()) < argc) return {};
          std::vector<std::string> args(static_cast<std::size_t>(argc));
          for (int k = argc - 1; k >= 0; --k) args[static_cast<std::size_t>(k)] = pop();
          std::string out = args[0] + "(";
          for (std::size_t k = 1; k < args.size(); ++k) out += (k > 1 ? "," : "") + args[k];
          st.push_back(out + ")");
          break;
        }
        auto* info = legacy::xls::function_info(id);
        // Ids known only to xlsb_extra_function get args -1, so they decode only as
        // variable-argument calls, and a fixed call to them fails the check below.
        legacy::xls::FunctionInfo named{xlsb_extra_function(id), -1};
        if (!info && named.name) info = &named;
        if (!info) return {};
        if (argc < 0) argc = info->args;
        if (argc < 0 || static_cast<int>(st.size()) < argc) return {};
        std::vector<std::string> args(static_cast<std::size_t>(argc));
        for (int k = argc - 1; k >= 0; --k) args[static_cast<std::size_t>(k)] = pop();
        std::string out = std::string(info->name) + "(";
        for (std::size_t k = 0; k < args.size(); ++k) out += (k ? "," : "") + args[k];
        st.push_back(out + ")");
        break;
      }
      case 0x23: {
        auto i = r.u32();
        // Name indexes are one-based into names.names, so zero or past the end abandons the
        // formula.
        if (i == 0 || i > names.names.size()) return {};
        st.push_back(names.names[i - 1]);
        break;
      }
      case 0x24:
        st.push_back(text_of(loc(r, false, row, col)));
        break;
      case 0x25:
        st.push_back(area_text(r, false, row, col));
        break;
      case 0x26:
      case 0x27:
      case 0x28:
      case 0x29:
      case 0x2E:
        // Memory tokens only say how long the expression after them is.
        r.skip(base == 0x26 || base == 0x27 ? 6 : 2);
        break;
      case 0x2A:
        // Deleted references keep their payload size (six bytes for a cell, twelve for an area)
        // and show as "#REF!".
        r.skip(6), st.emplace_back("#REF!");
        break;
      case 0x2B:
        r.skip(12), st.emplace_back("#REF!");
        break;
      case 0x2C:
        st.push_back(text_of(loc(r, true, row, col)));
        break;
      case 0x2D:
        st.push_back(area_text(r, true, row, col));
        break;
      case 0x39: {
        auto ixti = r.u16();
        auto i = r.u32();
        (void)ixti;
        if (i == 0 || i > names.names.size()) return {};
        st.push_back(names.names[i - 1]);
        break;
      }
      case 0x3A: {
        auto p = sheet_prefix(r.u16());
        auto ref = text_of(loc(r, false, row, col));
        // The reference is read even when the prefix is "#REF!", so the reader stays aligned, and
        // is then dropped.
        st.push_back(p == "#REF!" ? p : p + ref);
        break;
      }
      case 0x3B: {
        auto p = sheet_prefix(r.u16());
        auto ref = area_text(r, false, row, col);
        st.push_back(p == "#REF!" ? p : p + ref);
        break;
      }
      case 0x3C:
        // The sheet forms of deleted references add a two-byte sheet index, hence eight and
        // fourteen bytes.
        r.skip(8), st.emplace_back("#REF!");
        break;
      case 0x3D:
        r.skip(14), st.emplace_back("#REF!");
        break;
      default:
        return {};  // tables (PtgList), PtgExp and others this reader does not write as text
    }
    // A read past the end leaves the reader not ok, and the formula is given up.
    if (!r.ok()) return {};
  }
  // Exactly one value must remain; tokens for "1" and "2" with no operator leave two values and
  // give an empty string.
  if (st.size() != 1) return {};
  return st.back();
}

}  // namespace kavu::sheet
