// Saving as a binary workbook: formulas as parsed tokens, and whole workbooks read back by our
// xlsb reader and by LibreOffice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"
#include "sheet/test/libreoffice.hpp"
#include "sheet/xlsb_writer.hpp"

namespace {

using namespace kavu;
using sheet::Cell;
using sheet::CellType;

// Reads the whole file into memory through a stream iterator. A file that cannot be opened gives
// an empty byte vector, not an error.
core::Bytes file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Builds a cell at row r and column c with the value v. An empty f means the cell has no formula.
// The cell's type stays at Cell's default.
Cell num(int r, int c, double v, std::string f = "", int style = 0) {
  Cell x;
  x.row = r, x.col = c, x.number = v, x.style = style, x.formula = std::move(f);
  return x;
}
// Builds a string cell. Its number stays at the default, which the LibreOffice test reads as "not
// a formatted blank".
Cell text(int r, int c, std::string t, int style = 0) {
  Cell x;
  x.row = r, x.col = c, x.type = CellType::kString, x.text = std::move(t), x.style = style;
  return x;
}

// Linear search that returns the first cell at (r, c), or nullptr when the sheet has none there.
const Cell* find(const sheet::Sheet& s, int r, int c) {
  for (const auto& x : s.cells)
    if (x.row == r && x.col == c) return &x;
  return nullptr;
}

// Formula text in, the text our reader rebuilds from the tokens out (empty: not encoded, the
// cell keeps its value), and what LibreOffice makes of the tokens when it is not the same
// ("?": LibreOffice 7.4 does not read it, see below).
struct FormulaCase {
  // The formula as it is written into the sample workbook.
  const char* text;
  // An empty string means the writer keeps the cell's value and no formula. The first test counts
  // these entries and checks the count against report.kept_as_values.
  const char* back;
  // nullptr means LibreOffice reads the same text as in back. "?" makes the LibreOffice test skip
  // the cell.
  const char* libreoffice = nullptr;
};
// Entry k goes to row k, column A of the "Formulas" sheet, with the cached value k + 0.5. For
// example, "-2^2+3%" is entry 2, so it sits at A3 with the value 2.5. A sheet-qualified error
// reference reads back without its sheet, and the 3-D Jan:Mar reference reads back quoted. The
// last three entries, an external reference, an undefined name and an unknown function, come back
// without a formula.
const FormulaCase kFormulas[] = {
    {"SUM(A1:B2,'Data sheet'!$A$2)*2", "SUM(A1:B2,'Data sheet'!$A$2)*2"},
    {"IF(A3>0,TRUE,FALSE)", "IF(A3>0,TRUE,FALSE)", "IF(A3>0,TRUE(),FALSE())"},
    {"-2^2+3%", "-2^2+3%"},
    {"SUM(A:A)+SUM($C:D)+SUM($1:$3)", "SUM(A:A)+SUM($C:D)+SUM($1:$3)"},
    {"SUM(Jan:Mar!B2)", "SUM('Jan:Mar'!B2)", "SUM(Jan:Mar!B2:B2)"},
    {"CONCATENATE(\"a\"\"b\",A1)&\"x\"", "CONCATENATE(\"a\"\"b\",A1)&\"x\""},
    {"VLOOKUP(A1,$B$1:$C$9,2,FALSE)", "VLOOKUP(A1,$B$1:$C$9,2,FALSE)",
     "VLOOKUP(A1,$B$1:$C$9,2,FALSE())"},
    {"IFERROR(1/0,\"e\")", "IFERROR(1/0,\"e\")"},
    {"SUMIFS(B1:B9,A1:A9,\">1\")", "SUMIFS(B1:B9,A1:A9,\">1\")"},
    {"_xlfn.XLOOKUP(1,A1:A3,B1:B3)", "_xlfn.XLOOKUP(1,A1:A3,B1:B3)", "?"},
    {"Total*2.5", "Total*2.5", "?"},
    {"SUM({1,2;3,-4})+COUNTA({\"a\",TRUE})", "SUM({1,2;3,-4})+COUNTA({\"a\",TRUE})",
     "SUM({1,2;3,-4})+COUNTA({\"a\",1})"},
    {"SUM((A1:B2 B1:C3))", "SUM((A1:B2 B1:C3))"},
    {"IF(A1,,2)", "IF(A1,,2)", "IF(A1,0,2)"},
    {"A1<>B1", "A1<>B1"},
    {"A1>=B1", "A1>=B1"},
    {"#DIV/0!", "#DIV/0!"},
    {"'Data sheet'!#REF!+1", "#REF!+1"},
    {"NOW()-PI()*ROUND(A1,2)", "NOW()-PI()*ROUND(A1,2)"},
    {"INDEX(A1:C3,2,2):C3", "INDEX(A1:C3,2,2):C3"},
    {"1E+20*0.001", "1E+20*0.001", "1E+020*0.001"},
    {"[1]Sheet1!A1", ""},
    {"NoSuchName+1", ""},
    {"Unknown.Function(1)", ""},
};

// Builds five sheets: 0 "Data sheet", 1 to 3 Jan, Feb and Mar (Mar hidden), and 4 "Formulas".
// Style index 1 points at font 1, fill 2, border 1 and number format 164. Style 2 points at format
// 165 with rotation and indent.
sheet::Workbook sample() {
  sheet::Workbook b;
  auto& st = b.styles;
  st.fonts = {sheet::Font{}, sheet::Font{.name = "Arial",
                                         .size = 14,
                                         .bold = true,
                                         .italic = true,
                                         .underline = "single",
                                         .color = "#C00000"}};
  st.fills = {sheet::Fill{}, sheet::Fill{.pattern = "gray125"},
              sheet::Fill{.pattern = "solid", .fg = "#FFFF00"}};
  st.borders = {sheet::Border{},
                sheet::Border{.left = {"thin", "#000000"}, .bottom = {"double", "#0000FF"}}};
  // Number formats are keyed by id. The xfs below refer to them by these ids, and the second test
  // looks up 164 through num_fmts.at.
  st.num_fmts = {{164, "#,##0.00;[Red]-#,##0.00"}, {165, "yyyy-mm-dd"}};
  st.xfs = {sheet::Xf{},
            sheet::Xf{.num_fmt = 164,
                      .font = 1,
                      .fill = 2,
                      .border = 1,
                      .h_align = "center",
                      .v_align = "top",
                      .wrap = true},
            sheet::Xf{.num_fmt = 165, .h_align = "right", .rotation = 45, .indent = 2}};
  sheet::Sheet a;
  a.name = "Data sheet";
  a.frozen_rows = 1, a.frozen_cols = 2;
  a.tab_color = "#FF0000";
  // The second test checks only two things here: the first entry has a width of 20 and the second
  // is hidden.
  a.cols = {{1, 2, 20, false, 0}, {4, 4, 9, true, 0}};
  // Row 2 gets a height of 30, and rows 5 and 40 are hidden. Row 40 holds no cells, so it checks
  // that a hidden empty row is written.
  a.rows = {{2, 30, false, -1}, {5, 0, true, -1}, {40, 0, true, -1}};
  // This single merge starts at row 6 and ends at column 2, covering the "merged" text at (6, 0).
  a.merges = {{6, 0, 7, 2}};
  // The inserts below put each extra cell just before (6, 0), at positions 5 to 8. This keeps the
  // list in row-then-column order, which the second test relies on because it compares cells by
  // index with the read-back sheet.
  a.cells = {text(0, 0, "tab\tand\nline <&> 한글"),
             num(0, 1, -1234.5, "", 1),
             num(0, 3, 45366.25, "", 2),
             num(1, 0, 1.5),
             num(2, 0, 1),
             text(6, 0, "merged")};
  Cell t;
  // A boolean formula result, with its cached value stored as the number 1.
  t.row = 3, t.col = 0, t.type = CellType::kBool, t.number = 1, t.formula = "A3>0";
  a.cells.insert(a.cells.begin() + 5, t);
  // An error result. The second test does not compare its number, only the text "#DIV/0!".
  Cell err = num(3, 1, 0, "1/0");
  err.type = CellType::kError, err.text = "#DIV/0!";
  a.cells.insert(a.cells.begin() + 6, err);
  // A formula with a string result. The cached text "x!" must survive next to the formula.
  Cell s = num(3, 2, 0, "\"x\"&\"!\"");
  s.type = CellType::kString, s.text = "x!";
  a.cells.insert(a.cells.begin() + 7, s);
  Cell blank;
  // A string cell with no text, a negative number and style 1. The LibreOffice test treats such a
  // cell as a formatted blank and skips it.
  blank.row = 4, blank.col = 0, blank.type = CellType::kString, blank.number = -1, blank.style = 1;
  a.cells.insert(a.cells.begin() + 8, blank);
  sheet::Sheet jan, feb, mar;
  jan.name = "Jan", feb.name = "Feb", mar.name = "Mar";
  jan.cells = {num(1, 1, 1)}, feb.cells = {num(1, 1, 2)}, mar.cells = {num(1, 1, 3)};
  mar.state = "hidden";
  sheet::Sheet f;
  f.name = "Formulas";
  // Formula k goes to row k with the value k + 0.5, matching the first test's lookup.
  for (std::size_t k = 0; k < std::size(kFormulas); ++k)
    f.cells.push_back(num(static_cast<int>(k), 0, static_cast<double>(k) + 0.5, kFormulas[k].text));
  // A single-cell array formula at D1. It is inserted at index 1, between (0,0) and (1,0), so the
  // list stays in order.
  Cell arr = num(0, 3, 6, "SUM(A1:A3*2)");
  arr.array = true, arr.array_ref = "D1";
  f.cells.insert(f.cells.begin() + 1, arr);
  b.sheets = {a, jan, feb, mar, f};
  // Each name has its text, scope, value and hidden flag. The scope is a sheet index (1 is Jan, 0
  // is "Data sheet") or -1. "List" is a union of two ranges, and "Rate" is a constant expression
  // with no reference.
  b.names = {{"Total", "'Data sheet'!$B$1:$B$2", -1, false},
             {"Rate", "0.05*2", -1, false},
             {"List", "'Data sheet'!$A$1,'Data sheet'!$A$3", -1, false},
             {"Local", "Jan!$B$2", 1, false},
             {"_xlnm.Print_Area", "'Data sheet'!$A$1:$D$8", 0, false},
             {"_xlnm._FilterDatabase", "'Data sheet'!$A$1:$B$4", 0, true}};
  // The second test expects 0 after reading back, because the reader ignores this value.
  b.active_sheet = 4;
  return b;
}

TEST(SheetXlsbWrite, FormulasBecomeTokensThatReadBackAsTheSameText) {
  auto book = sample();
  sheet::XlsbWriteReport report;
  // The report counts formulas the writer could not encode as tokens.
  auto bytes = sheet::write_xlsb(book, &report);
  ASSERT_TRUE(bytes) << bytes.message();
  core::Report r;
  auto back = sheet::read_workbook(*bytes, r);
  ASSERT_TRUE(back) << back.message();
  ASSERT_EQ(back->sheets.size(), 5u);
  // Index 4 is the "Formulas" sheet from sample().
  const auto& f = back->sheets[4];
  std::size_t not_encoded = 0;
  for (std::size_t k = 0; k < std::size(kFormulas); ++k) {
    auto* c = find(f, static_cast<int>(k), 0);
    ASSERT_TRUE(c) << kFormulas[k].text;
    EXPECT_EQ(c->formula, kFormulas[k].back) << kFormulas[k].text;
    EXPECT_DOUBLE_EQ(c->number, static_cast<double>(k) + 0.5) << kFormulas[k].text;
    // An empty expected text means the formula was not encoded, so each such entry should appear
    // in kept_as_values.
    if (!*kFormulas[k].back) ++not_encoded;
  }
  EXPECT_EQ(report.kept_as_values, not_encoded);
  auto* arr = find(f, 0, 3);
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->formula, "SUM(A1:A3*2)");
  EXPECT_TRUE(arr->array);
  // A single-cell array range is written back as a range, so "D1" reads back as "D1:D1".
  EXPECT_EQ(arr->array_ref, "D1:D1");
  // Names keep their formulas, scopes and flags; the unions stay unions.
  auto name = [&](std::string_view n) -> const sheet::DefinedName* {
    for (const auto& d : back->names)
      if (d.name == n) return &d;
    return nullptr;
  };
  for (const auto& want : book.names) {
    auto* got = name(want.name);
    ASSERT_TRUE(got) << want.name;
    EXPECT_EQ(got->value, want.value) << want.name;
    EXPECT_EQ(got->sheet, want.sheet) << want.name;
    EXPECT_EQ(got->hidden, want.hidden) << want.name;
  }
  // The formula text mentions _xlfn.XLOOKUP, but writing it must not add a defined name with that
  // name.
  EXPECT_EQ(name("_xlfn.XLOOKUP"), nullptr);  // the function's own name is no range
}

TEST(SheetXlsbWrite, ValuesStylesAndLayoutReadBack) {
  auto book = sample();
  // Set only here, to check that the 1904 date flag survives the round trip.
  book.date1904 = true;
  auto bytes = sheet::write_xlsb(book);
  ASSERT_TRUE(bytes);
  core::Report r;
  auto back = sheet::read_workbook(*bytes, r);
  ASSERT_TRUE(back) << back.message();
  EXPECT_TRUE(back->date1904);
  const auto& want = book.sheets[0];
  const auto& got = back->sheets[0];
  EXPECT_EQ(got.name, want.name);
  // The counts must match before comparing cells index by index, which only works because sample()
  // keeps its cells in order.
  ASSERT_EQ(got.cells.size(), want.cells.size());
  for (std::size_t k = 0; k < want.cells.size(); ++k) {
    const auto& w = want.cells[k];
    const auto& g = got.cells[k];
    auto at = std::to_string(w.row) + ":" + std::to_string(w.col);
    EXPECT_EQ(g.row, w.row) << at;
    EXPECT_EQ(g.col, w.col) << at;
    EXPECT_EQ(static_cast<int>(g.type), static_cast<int>(w.type)) << at;
    EXPECT_EQ(g.text, w.text) << at;
    EXPECT_EQ(g.style, w.style) << at;
    EXPECT_EQ(g.formula, w.formula) << at;
    // The number of an error cell carries no meaning, so it is not compared.
    if (w.type != CellType::kError) {
      EXPECT_DOUBLE_EQ(g.number, w.number) << at;
    }
  }
  EXPECT_EQ(got.frozen_rows, 1);
  EXPECT_EQ(got.frozen_cols, 2);
  EXPECT_EQ(got.tab_color, "#FF0000");
  ASSERT_EQ(got.merges.size(), 1u);
  EXPECT_EQ(got.merges[0].r1, 6);
  EXPECT_EQ(got.merges[0].c2, 2);
  ASSERT_EQ(got.cols.size(), 2u);
  EXPECT_DOUBLE_EQ(got.cols[0].width, 20);
  EXPECT_TRUE(got.cols[1].hidden);
  auto row = [&](int i) -> const sheet::Row* {
    for (const auto& x : got.rows)
      if (x.index == i) return &x;
    return nullptr;
  };
  const sheet::Row *r2 = row(2), *r5 = row(5), *r40 = row(40);
  ASSERT_TRUE(r2 && r5 && r40);
  EXPECT_DOUBLE_EQ(r2->height, 30);
  EXPECT_TRUE(r5->hidden);
  EXPECT_TRUE(r40->hidden);  // a hidden row without cells
  EXPECT_EQ(back->sheets[3].state, "hidden");
  // sample() set the active sheet to 4, but the reader returns 0.
  EXPECT_EQ(back->active_sheet, 0);  // (our reader does not read the book view)
  const auto& st = back->styles;
  ASSERT_EQ(st.xfs.size(), 3u);
  const auto& x = st.xfs[1];
  EXPECT_EQ(x.num_fmt, 164);
  EXPECT_EQ(st.num_fmts.at(164), "#,##0.00;[Red]-#,##0.00");
  EXPECT_EQ(x.h_align, "center");
  EXPECT_EQ(x.v_align, "top");
  EXPECT_TRUE(x.wrap);
  EXPECT_EQ(st.xfs[2].rotation, 45);
  EXPECT_EQ(st.xfs[2].indent, 2);
  // The font, fill and border are reached through the indices stored in style 1, so this also
  // checks that those indices stay consistent.
  const auto& font = st.fonts.at(static_cast<std::size_t>(x.font));
  EXPECT_EQ(font.name, "Arial");
  EXPECT_DOUBLE_EQ(font.size, 14);
  EXPECT_TRUE(font.bold && font.italic);
  EXPECT_EQ(font.underline, "single");
  EXPECT_EQ(font.color, "#C00000");
  EXPECT_EQ(st.fills.at(static_cast<std::size_t>(x.fill)).pattern, "solid");
  EXPECT_EQ(st.fills.at(static_cast<std::size_t>(x.fill)).fg, "#FFFF00");
  const auto& border = st.borders.at(static_cast<std::size_t>(x.border));
  EXPECT_EQ(border.left.style, "thin");
  EXPECT_EQ(border.bottom.style, "double");
  EXPECT_EQ(border.bottom.color, "#0000FF");
  // Sides that sample() never set must stay empty rather than get a default style.
  EXPECT_TRUE(border.top.style.empty());
}

// Every corpus workbook written as xlsb reads back with the same cells and formulas, apart from
// the formulas the report names as kept as values.
TEST(SheetXlsbWrite, CorpusWorkbooksSurviveTheRoundTrip) {
  // KAVU_CORPUS_DIR is a build-time path. The test is skipped when it is empty or the folder is
  // absent.
  std::filesystem::path root = KAVU_CORPUS_DIR;
  if (root.empty() || !std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
  int files = 0;
  std::size_t formulas = 0, kept = 0;
  // Each format folder is optional. Reading xlsb and ods sources too checks that any workbook the
  // reader accepts can be saved as xlsb.
  for (auto dir : {"xlsx", "xlsm", "xltx", "xlsb", "ods"}) {
    if (!std::filesystem::exists(root / dir)) continue;
    for (auto& f : std::filesystem::directory_iterator(root / dir)) {
      auto bytes = file_bytes(f.path());
      core::Report report;
      auto book = sheet::read_workbook(bytes, report);
      ASSERT_TRUE(book) << f.path();
      sheet::XlsbWriteReport wr;
      auto saved = sheet::write_xlsb(*book, &wr);
      ASSERT_TRUE(saved) << f.path() << ": " << saved.message();
      formulas += wr.formulas, kept += wr.kept_as_values;
      // Lists the formulas that stayed values, for inspection. They do not fail the test.
      for (const auto& n : wr.not_encoded)
        std::printf("  %s: %s\n", f.path().filename().c_str(), n.c_str());
      // The same Report collects notes from both reads.
      auto back = sheet::read_workbook(*saved, report);
      ASSERT_TRUE(back) << f.path() << ": " << back.message();
      ASSERT_EQ(back->sheets.size(), book->sheets.size()) << f.path();
      for (std::size_t i = 0; i < book->sheets.size(); ++i) {
        const auto& s = book->sheets[i];
        const auto& g = back->sheets[i];
        EXPECT_EQ(g.name, s.name);
        // Only worksheets carry comparable cells. Other sheet kinds are checked by name only.
        if (s.kind != "worksheet") continue;
        ASSERT_EQ(g.cells.size(), s.cells.size()) << f.path() << " " << s.name;
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
          const auto& w = s.cells[k];
          const auto& c = g.cells[k];
          auto at =
              f.path().filename().string() + " " + s.name + " " + sheet::cell_name(w.row, w.col);
          ASSERT_EQ(c.row, w.row) << at;
          ASSERT_EQ(c.col, w.col) << at;
          // A formula kept as a value reads back empty and is skipped. Otherwise the expected text
          // is the original formula with its table references resolved for sheet i at that cell.
          if (!c.formula.empty() || w.formula.empty()) {
            EXPECT_EQ(c.formula, sheet::resolve_tables(w.formula, *book,
                                                       static_cast<std::int32_t>(i), w.row, w.col))
                << at;
          }
          // Dates are skipped because their text and number forms may differ after the round trip.
          // Other non-number types compare their text.
          if (w.type == CellType::kNumber) {
            EXPECT_DOUBLE_EQ(c.number, w.number) << at;
          } else if (w.type != CellType::kDate) {
            EXPECT_EQ(c.text, w.text) << at;
          }
        }
      }
      ++files;
    }
  }
  // Fails when every folder was missing or empty.
  EXPECT_GT(files, 0);
  std::printf("xlsb: %zu formulas as tokens, %zu kept as values\n", formulas, kept);
}

// LibreOffice, as an independent reader, finds the same values and formulas: it converts the
// saved xlsb to xlsx, which our reader then reads.
TEST(SheetXlsbWrite, LibreOfficeReadsTheSameValuesAndFormulas) {
  if (!sheet::test::have_libreoffice()) GTEST_SKIP() << "no LibreOffice";
  auto book = sample();
  auto bytes = sheet::write_xlsb(book);
  ASSERT_TRUE(bytes);
  // The second argument names the input file so LibreOffice treats it as xlsb. An empty result
  // means the conversion failed.
  auto converted = sheet::test::libreoffice_xlsx(*bytes, "book.xlsb");
  ASSERT_FALSE(converted.empty());
  core::Report report;
  auto back = sheet::read_workbook(converted, report);
  ASSERT_TRUE(back) << back.message();
  ASSERT_EQ(back->sheets.size(), book.sheets.size());
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    const auto& want = book.sheets[s];
    const auto& got = back->sheets[s];
    EXPECT_EQ(got.name, want.name);
    for (const auto& c : want.cells) {
      auto at = want.name + " " + sheet::cell_name(c.row, c.col);
      auto* it = find(got, c.row, c.col);
      // Checked before the assert because LibreOffice may not keep a cell that holds only a style.
      if (c.type == CellType::kString && c.number < 0) continue;  // a formatted blank
      ASSERT_TRUE(it) << at;
      std::string formula = c.formula;
      // Replaces the formula with what LibreOffice should show. For example, "IF(A3>0,TRUE,FALSE)"
      // is expected as "IF(A3>0,TRUE(),FALSE())".
      for (const auto& fc : kFormulas)
        if (formula == fc.text) formula = fc.libreoffice ? fc.libreoffice : fc.back;
      if (c.array) formula = c.formula;
      // This matches the "#DIV/0!" entry on the Formulas sheet. The "1/0" cell on sheet 0 keeps
      // its formula.
      if (formula == "#DIV/0!") formula.clear();  // a constant error: LibreOffice keeps the value
      // On sheet 4, empty means the writer kept a value and "?" means LibreOffice does not read
      // the tokens.
      if (s == 4 && (formula.empty() || formula == "?")) continue;  // not encoded, or not read
      EXPECT_EQ(it->formula, formula) << at;
      if (s == 4) continue;  // LibreOffice recalculates these; their cached values are made up
      // Strings and errors compare their text. Numbers use a relative tolerance: -1234.5 allows
      // about 1.2e-6, and 1.5 allows 1e-9.
      if (c.type == CellType::kString || c.type == CellType::kError)
        EXPECT_EQ(it->text, c.text) << at;
      else
        EXPECT_NEAR(it->number, c.number, 1e-9 * std::max(1.0, std::fabs(c.number))) << at;
    }
  }
  EXPECT_EQ(back->sheets[3].state, "hidden");
  ASSERT_EQ(back->sheets[0].merges.size(), 1u);
  // (A headless conversion writes no frozen panes, even from an xlsx; our reader checks them.)
  const Cell* b1 = find(back->sheets[0], 0, 1);
  ASSERT_NE(b1, nullptr);
  const auto& xf = back->styles.xfs.at(static_cast<std::size_t>(b1->style));
  EXPECT_EQ(back->styles.fonts.at(static_cast<std::size_t>(xf.font)).name, "Arial");
  // LibreOffice rewrites the format code with an upper-case colour and an escaped minus sign.
  EXPECT_EQ(back->styles.num_fmts.at(xf.num_fmt), "#,##0.00;[RED]\\-#,##0.00");
  // LibreOffice 7.4 keeps the defined names but not their formulas, whatever the record holds
  // (names of workbooks it did not write itself); our reader reads them (the test above).
  bool total = false;
  // Only the name's presence is checked, since LibreOffice drops its formula.
  for (const auto& n : back->names) total = total || n.name == "Total";
  EXPECT_TRUE(total);
}

}  // namespace
