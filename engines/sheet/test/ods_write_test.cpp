// Saving as an OpenDocument spreadsheet: formulas in OpenFormula, data styles, and whole
// workbooks read back by our reader and by LibreOffice.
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
#include "sheet/ods.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/reader.hpp"

namespace {

using namespace kavu;
using sheet::Cell;
using sheet::CellType;

// Tests writing and exporting OpenDocument spreadsheets. odf_formula turns Excel formula text into
// OpenFormula, and odf_data_style turns number format codes into data styles. resolve_tables
// rewrites table references as plain ranges. sample() builds one workbook that write_ods saves and
// read_workbook reads back, checking cells, layout, styles and names. export_ods applies cell
// edits, new styles and sheet changes to an existing file. The corpus and LibreOffice tests check
// saved files against whole workbooks and against a second reader.
core::Bytes file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// A number cell, with an optional style index and formula text. The type is left at its default,
// which this file treats as numeric wherever it is not set.
Cell num(int r, int c, double v, int style = 0, std::string f = "") {
  Cell x;
  x.row = r, x.col = c, x.number = v, x.style = style, x.formula = std::move(f);
  return x;
}
Cell text(int r, int c, std::string t, int style = 0) {
  Cell x;
  x.row = r, x.col = c, x.type = CellType::kString, x.text = std::move(t), x.style = style;
  return x;
}

// Two sheets with every kind of value, formulas across sheets, styles, merges, sizes, hidden
// parts, frozen panes, names and a filter.
sheet::Workbook sample() {
  // Style index 1 points at the second font, the third fill, the second border and format 164. The
  // cell at (0,1) uses it, and the read-back checks look for each of those parts.
  sheet::Workbook b;
  auto& st = b.styles;
  st.fonts = {sheet::Font{}, sheet::Font{.name = "Arial",
                                         .size = 14,
                                         .bold = true,
                                         .italic = true,
                                         .underline = "single",
                                         .color = "#c00000"}};
  st.fills = {sheet::Fill{}, sheet::Fill{}, sheet::Fill{.pattern = "solid", .fg = "#ffff00"}};
  st.borders = {sheet::Border{},
                sheet::Border{.left = {"thin", "#000000"}, .bottom = {"double", "#0000ff"}}};
  // Codes 164 to 166 are custom formats for the xfs below. Format 10, used by xf 4, has no entry
  // here.
  st.num_fmts = {{164, "#,##0.00;[Red]-#,##0.00"}, {165, "yyyy-mm-dd"}, {166, "[h]:mm:ss"}};
  st.xfs = {sheet::Xf{},
            sheet::Xf{.num_fmt = 164,
                      .font = 1,
                      .fill = 2,
                      .border = 1,
                      .h_align = "center",
                      .v_align = "top",
                      .wrap = true},
            sheet::Xf{.num_fmt = 165}, sheet::Xf{.num_fmt = 166},
            sheet::Xf{.num_fmt = 10, .h_align = "right", .rotation = 45}};
  sheet::Sheet a;
  a.name = "Data sheet";
  a.frozen_rows = 1, a.frozen_cols = 2;
  a.tab_color = "#ff0000";
  // Columns 1 to 2 are 20 wide and column 4 is hidden; the read-back checks col(1) and col(4).
  a.cols = {{1, 2, 20, false, 0}, {4, 4, 9, true, 0}};
  // Row 2 is 30 high and row 5 is hidden, which the tall_row and hidden_row checks look for.
  a.rows = {{2, 30, false, -1}, {5, 0, true, -1}};
  a.merges = {{6, 0, 7, 2}};
  a.auto_filter = {0, 0, 3, 1};
  a.cells = {text(0, 0, "  two  spaces\tand\nlines <&>"),
             num(0, 1, -1234.5, 1),
             num(0, 3, 45366.25, 2),
             num(1, 0, 1.5, 3),
             num(1, 1, 0.125, 4),
             num(1, 2, -2465.75, 0, "SUM(B1:B2,'Data sheet'!$A$2)*2"),
             num(2, 0, 1, 0),
             num(3, 0, 0, 0, "IF(A3>0,TRUE,FALSE)"),
             text(6, 0, "merged")};
  // Index 6 is the cell at (2,0) with value 1, and index 7 is the IF formula at (3,0). As booleans
  // they stand for true; the second has its number set to 1 for that.
  a.cells[6].type = CellType::kBool;
  a.cells[7].type = CellType::kBool, a.cells[7].number = 1;
  Cell err = num(3, 1, 0, 0, "1/0");
  err.type = CellType::kError, err.text = "#DIV/0!";
  // Inserted at index 8 and then 9, so (3,1) and (3,2) sit before (6,0). This keeps the cells in
  // row-major order, which expect_same_cells relies on when it compares index by index.
  a.cells.insert(a.cells.begin() + 8, err);
  Cell na;
  na.row = 3, na.col = 2, na.type = CellType::kError, na.text = "#N/A";
  a.cells.insert(a.cells.begin() + 9, na);
  sheet::Sheet h;
  h.name = "Hidden";
  h.state = "hidden";
  // Refers to another sheet and to the defined name Total, so names and cross-sheet references
  // must survive the round trip.
  h.cells = {num(0, 0, -1233.5, 0, "'Data sheet'!A3+Total"), num(9, 3, 2.5)};
  b.sheets = {a, h};
  b.names = {{"Total", "'Data sheet'!$B$1:$B$2", -1, false},
             {"Rate", "0.05*2", -1, false},
             {"_xlnm.Print_Area", "'Data sheet'!$A$1:$D$8", 0, false}};
  return b;
}

TEST(SheetOdsWrite, FormulasBecomeOpenFormula) {
  const std::pair<std::string, std::string> cases[] = {
      {"A1*2", "of:=[.A1]*2"},
      {"SUM(A1:B2,Data!C3)", "of:=SUM([.A1:.B2];[$Data.C3])"},
      {"'My sheet'!$A$1:$B$2", "of:=[$'My sheet'.$A$1:.$B$2]"},
      {"SUM(Sheet1:Sheet3!A1)", "of:=SUM([$Sheet1.A1:$Sheet3.A1])"},
      {"IF(B2>0,\"a,b\",{1,2;3,4})", "of:=IF([.B2]>0;\"a,b\";{1;2|3;4})"},
      {"SUM((A1:A3,C1))", "of:=SUM(([.A1:.A3]~[.C1]))"},
      {"SUM(A1:C3 B2:D4)", "of:=SUM([.A1:.C3]![.B2:.D4])"},
      {"SUM(A:A)+SUM($2:$3)", "of:=SUM([.A$1:.A$1048576])+SUM([.$A$2:.$XFD$3])"},
      {"_xlfn.STDEV.S(A1:A4)+_xlfn.IFNA(B1,0)",
       "of:=COM.MICROSOFT.STDEV.S([.A1:.A4])+IFNA([.B1];0)"},
      {"AND(TRUE,x)", "of:=AND(TRUE();x)"},
      {"LOG10(A1)&R2D2&Total", "of:=LOG10([.A1])&R2D2&Total"},
      {"Data!#REF!+#N/A", "of:=#REF!+#N/A"},
      {"A1 + B1", "of:=[.A1] + [.B1]"},
  };
  // Shown in the cases: references go in brackets with a leading dot and $ before a sheet name,
  // and argument separators become ;. Array rows are split by |, a union becomes ~ and an
  // intersection becomes !. A whole column or row is widened to its full range. LOG10 keeps its
  // name because a parenthesis follows it, and bare names such as R2D2 and Total stay unbracketed.
  for (const auto& [excel, odf] : cases) EXPECT_EQ(sheet::odf_formula(excel), odf) << excel;
  // What our reader makes of each comes back as the formula it was.
  for (const auto& [excel, odf] : cases) {
    // Whole columns and rows come back as explicit ranges such as A$1:A$1048576. The three-sheet
    // reference comes back in split form, so neither can match its first text.
    if (excel.find(':') != std::string::npos &&
        (excel.find("A:A") != std::string::npos || excel.find("Sheet3") != std::string::npos))
      continue;
    // These do not come back as they were. Data!#REF! loses its sheet, _xlfn prefixes are dropped,
    // and TRUE gains parentheses.
    if (excel.find("REF") != std::string::npos || excel.find("_xlfn") != std::string::npos ||
        excel.find("TRUE") != std::string::npos)
      continue;
    // ods_formula reading the OpenFormula text must return the Excel formula exactly.
    EXPECT_EQ(sheet::ods_formula(sheet::odf_formula(excel)), excel) << excel;
  }
}

TEST(SheetOdsWrite, TableReferencesBecomeRanges) {
  sheet::Workbook book = sample();
  // Sales on the first sheet: a header row, rows 2..4, a totals row; columns A:C.
  book.tables = {{"Sales", 0, {0, 0, 4, 2}, 1, 1, {"Item", "Qty", "Price [EUR]"}}};
  const std::tuple<int, int, int, std::string, std::string> cases[] = {
      {0, 4, 1, "SUBTOTAL(109,Sales[Qty])", "SUBTOTAL(109,$B$2:$B$4)"},
      {0, 2, 2, "[@Qty]*Sales[@['Price '[EUR']]]", "$B$3*$C$3"},
      {0, 9, 9, "SUM(Sales[[#Totals],[Qty]:[Price '[EUR']]])", "SUM($B$5:$C$5)"},
      {0, 9, 9, "ROWS(Sales[#All])+ROWS(Sales[[#Headers],[Item]])", "ROWS($A$1:$C$5)+ROWS($A$1)"},
      {1, 0, 0, "COUNT(sales[Qty])&\"Sales[Qty]\"", "COUNT('Data sheet'!$B$2:$B$4)&\"Sales[Qty]\""},
      {1, 0, 0, "Other[Qty]+[@Qty]", "Other[Qty]+[@Qty]"},  // no such table; no table here
  };
  for (const auto& [s, r, c, excel, a1] : cases)
    EXPECT_EQ(sheet::resolve_tables(excel, book, s, r, c), a1) << excel;
}

TEST(SheetOdsWrite, FormatCodesBecomeDataStyles) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"#,##0.00",
       {"number:number-style", "number:decimal-places=\"2\"", "number:grouping=\"true\""}},
      {"0.0%",
       {"number:percentage-style", "number:decimal-places=\"1\"", "<number:text>%</number:text>"}},
      {"0.00E+00", {"number:scientific-number", "number:min-exponent-digits=\"2\""}},
      {"# ?/?", {"number:fraction", "number:min-denominator-digits=\"1\""}},
      {"yyyy\"년\" m\"월\" d\"일\"",
       {"number:date-style",
        "<number:year number:style=\"long\"/><number:text>년 </number:text><number:month/>"}},
      {"h:mm AM/PM",
       {"number:time-style",
        "<number:hours/><number:text>:</number:text><number:minutes number:style=\"long\"/>",
        "number:am-pm"}},
      {"[h]:mm:ss",
       {"number:truncate-on-overflow=\"false\"", "number:seconds number:style=\"long\""}},
      {"mmm-yy", {"number:date-style", "number:textual=\"true\""}},
      {"\"₩\"#,##0;[Red]-\"₩\"#,##0",
       {"style:map style:condition=\"value()&gt;=0\"", "fo:color=\"#ff0000\""}},
      {"[$€-407] #,##0.00",
       {"number:currency-style", "<number:currency-symbol>€</number:currency-symbol>"}},
      {"@", {"number:text-style", "number:text-content"}},
  };
  for (const auto& [code, wants] : cases) {
    // Each wanted piece is searched as a substring, so attribute order and any other output do not
    // matter.
    auto got = sheet::odf_data_style(code, "N1");
    for (const auto& w : wants)
      EXPECT_NE(got.find(w), std::string::npos) << code << " -> " << got << "\nwants " << w;
  }
  // General needs no data style, so nothing is written.
  EXPECT_EQ(sheet::odf_data_style("General", "N1"), "");
}

// Cells are matched by position, not by address, so both sheets must list their cells in the same
// order. The first difference in count stops this helper.
void expect_same_cells(const sheet::Sheet& a, const sheet::Sheet& b, const std::string& where) {
  ASSERT_EQ(a.cells.size(), b.cells.size()) << where;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const auto &x = a.cells[i], &y = b.cells[i];
    auto at = where + " " + std::to_string(x.row) + ":" + std::to_string(x.col);
    EXPECT_EQ(y.row, x.row) << at;
    EXPECT_EQ(y.col, x.col) << at;
    EXPECT_EQ(y.formula, x.formula) << at;
    if (x.type == CellType::kString || x.type == CellType::kError) {
      EXPECT_EQ(y.text, x.text) << at;
    } else {
      // The tolerance is relative above 1 and absolute below. For 45366.25 it is about 0.045, and
      // for 0.125 it is 1e-6.
      EXPECT_NEAR(y.number, x.number, 1e-6 * std::max(1.0, std::fabs(x.number))) << at;
    }
  }
}

TEST(SheetOdsWrite, WrittenWorkbookReadsBackWithItsLayout) {
  auto book = sample();
  // The workbook is written once with the flag off and once with it on, and each result must read
  // back the same way.
  for (bool tmpl : {false, true}) {
    auto bytes = sheet::write_ods(book, tmpl);
    ASSERT_TRUE(bytes) << bytes.message();
    // The media type comes first, stored, as readers look for it.
    const std::string head(bytes->begin() + 30, bytes->begin() + 38);
    EXPECT_EQ(head, "mimetype");
    core::Report report;
    auto back = sheet::read_workbook(*bytes, report);
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->sheets.size(), 2u);
    const auto &a = back->sheets[0], &h = back->sheets[1];
    EXPECT_EQ(a.name, "Data sheet");
    expect_same_cells(book.sheets[0], a, "data");
    expect_same_cells(book.sheets[1], h, "hidden");
    EXPECT_EQ(h.state, "hidden");
    EXPECT_EQ(a.tab_color, "#ff0000");
    EXPECT_EQ(a.frozen_rows, 1);
    EXPECT_EQ(a.frozen_cols, 2);
    ASSERT_EQ(a.merges.size(), 1u);
    EXPECT_EQ(a.merges[0].r2, 7);
    EXPECT_EQ(a.merges[0].c2, 2);
    auto col = [&](int c) {
      for (const auto& x : a.cols)
        if (x.min <= c && c <= x.max) return x;
      return sheet::Column{};
    };
    // The allowed error of 0.8 leaves room for the width to change slightly when converted between
    // the two file formats' units.
    EXPECT_NEAR(col(1).width, 20, 0.8);
    EXPECT_TRUE(col(4).hidden);
    bool hidden_row = false, tall_row = false;
    for (const auto& r : a.rows) {
      if (r.index == 5) hidden_row = r.hidden;
      if (r.index == 2) tall_row = std::fabs(r.height - 30) < 0.1;
    }
    EXPECT_TRUE(hidden_row);
    EXPECT_TRUE(tall_row);
    // The formats that reach the file, through their cells.
    const auto& styles = back->styles;
    auto xf_of = [&](int r, int c) {
      for (const auto& x : a.cells)
        if (x.row == r && x.col == c) return styles.xfs[static_cast<std::size_t>(x.style)];
      return sheet::Xf{};
    };
    auto code = [&](const sheet::Xf& x) {
      return styles.num_fmts.count(x.num_fmt) ? styles.num_fmts.at(x.num_fmt) : "";
    };
    auto styled = xf_of(0, 1);
    EXPECT_TRUE(styles.fonts[styled.font].bold);
    EXPECT_TRUE(styles.fonts[styled.font].italic);
    EXPECT_EQ(styles.fonts[styled.font].name, "Arial");
    EXPECT_EQ(styles.fonts[styled.font].size, 14);
    EXPECT_EQ(styles.fonts[styled.font].color, "#c00000");
    EXPECT_EQ(styles.fills[styled.fill].fg, "#ffff00");
    EXPECT_EQ(styles.borders[styled.border].left.style, "thin");
    EXPECT_EQ(styles.borders[styled.border].bottom.style, "double");
    EXPECT_EQ(styled.h_align, "center");
    EXPECT_EQ(styled.v_align, "top");
    EXPECT_TRUE(styled.wrap);
    // Only the first eight characters, the positive section, are compared.
    EXPECT_EQ(code(styled).substr(0, 8), "#,##0.00");
    // The hyphens come back quoted as literal text, so the code read back is not yyyy-mm-dd as
    // written.
    EXPECT_EQ(code(xf_of(0, 3)), "yyyy\"-\"mm\"-\"dd");
    EXPECT_EQ(xf_of(1, 1).h_align, "right");
    EXPECT_EQ(xf_of(1, 1).rotation, 45);
    bool total = false, rate = false;
    for (const auto& n : back->names) {
      if (n.name == "Total") total = n.value == "'Data sheet'!$B$1:$B$2";
      if (n.name == "Rate") rate = n.value == "0.05*2";
    }
    EXPECT_TRUE(total);
    EXPECT_TRUE(rate);
  }
}

TEST(SheetOdsWrite, EditsAndSheetChangesReachTheSavedFile) {
  // From an OpenDocument original: cells, a new cell format, inserted rows and a renamed sheet.
  auto original = sheet::write_ods(sample());
  ASSERT_TRUE(original);
  core::Report report;
  auto opened = sheet::read_workbook(*original, report);
  ASSERT_TRUE(opened);
  const auto made = static_cast<std::int32_t>(opened->styles.xfs.size());
  using K = sheet::StructureEdit::Kind;
  sheet::PatchOptions options;
  options.new_styles = {{0, 167, "0.000"}};
  // Two rows are inserted on sheet 0 from row 1. Sheet 1 is renamed and shown, undoing the hidden
  // state set in sample().
  options.structure = {{K::kInsertRows, 0, 1, 2},
                       {K::kRenameSheet, 1, 0, 0, "Shown"},
                       {K::kSheetState, 1, 0, 0, "visible"}};
  std::vector<sheet::SheetEdit> edits = {
      {0,
       {{0, 0, sheet::CellEdit::Kind::kNumber, 2.5, "", "", made},
        {5, 2, sheet::CellEdit::Kind::kClear, 0, "", "", -1}}}};
  auto saved = sheet::export_ods(*original, edits, options, false);
  ASSERT_TRUE(saved) << saved.message();
  auto back = sheet::read_workbook(*saved, report);
  ASSERT_TRUE(back) << back.message();
  const auto& a = back->sheets[0];
  EXPECT_EQ(a.cells[0].number, 2.5);
  EXPECT_EQ(back->styles.num_fmts.at(back->styles.xfs[a.cells[0].style].num_fmt), "0.000");
  EXPECT_EQ(back->sheets[1].name, "Shown");
  EXPECT_EQ(back->sheets[1].state, "visible");
  // Row 2 onwards moved two rows down; the merge with them.
  auto at = [&](int r, int c) -> const Cell* {
    for (const auto& x : a.cells)
      if (x.row == r && x.col == c) return &x;
    return nullptr;
  };
  // The formula cell from (1,2) and the error cell from (3,1) are expected two rows lower.
  const Cell* moved = at(3, 2);
  const Cell* error = at(5, 1);
  ASSERT_TRUE(moved && error);
  EXPECT_EQ(moved->formula, "SUM(B1:B2,'Data sheet'!$A$2)*2");
  EXPECT_EQ(error->text, "#DIV/0!");
  // (5,2) is where the #N/A cell from (3,2) lands after the insert. Finding it empty shows the
  // clear is applied at the shifted address.
  EXPECT_EQ(at(5, 2), nullptr);  // cleared
  ASSERT_EQ(a.merges.size(), 1u);
  // The merge that started at row 6 now starts at 6 + 2 = 8.
  EXPECT_EQ(a.merges[0].r1, 8);

  // From an Office package: the patched workbook is what is written.
  const std::filesystem::path xlsx =
      std::filesystem::path(KAVU_CORPUS_DIR) / "xlsx" / "xlsxw-formula_results01.xlsx";
  if (!std::filesystem::exists(xlsx)) GTEST_SKIP() << "no corpus";
  auto bytes = file_bytes(xlsx);
  auto book = sheet::read_workbook(bytes, report);
  ASSERT_TRUE(book);
  // A string "new" is set at (0,5) in the first sheet of an xlsx file, and the result is saved as
  // OpenDocument.
  auto from_xlsx = sheet::export_ods(
      bytes, {{0, {{0, 5, sheet::CellEdit::Kind::kString, 0, "new", "", -1}}}}, {}, true);
  ASSERT_TRUE(from_xlsx) << from_xlsx.message();
  auto zip = core::ZipReader::open(*from_xlsx);
  ASSERT_TRUE(zip);
  auto mt = zip->read("mimetype");
  EXPECT_EQ(std::string(mt->begin(), mt->end()),
            "application/vnd.oasis.opendocument.spreadsheet-template");
  auto again = sheet::read_workbook(*from_xlsx, report);
  ASSERT_TRUE(again) << again.message();
  auto expected = book->sheets[0];
  // The new cell goes before the first cell that comes after (0,5) in row-major order. This keeps
  // expected in the order expect_same_cells compares by.
  auto pos = std::find_if(expected.cells.begin(), expected.cells.end(),
                          [](const Cell& c) { return c.row > 0 || c.col > 5; });
  expected.cells.insert(pos, text(0, 5, "new"));
  expect_same_cells(expected, again->sheets[0], xlsx.filename().string());
}

// Every corpus workbook saved as ods reads back with the same cells and formulas.
TEST(SheetOdsWrite, CorpusWorkbooksSurviveTheRoundTrip) {
  std::filesystem::path root = KAVU_CORPUS_DIR;
  if (root.empty() || !std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
  int files = 0;
  for (auto dir : {"xlsx", "xlsm", "xltx", "ods"}) {
    if (!std::filesystem::exists(root / dir)) continue;
    for (auto& f : std::filesystem::directory_iterator(root / dir)) {
      auto bytes = file_bytes(f.path());
      core::Report report;
      auto book = sheet::read_workbook(bytes, report);
      ASSERT_TRUE(book) << f.path();
      auto saved = sheet::export_ods(bytes, {}, {}, false);
      ASSERT_TRUE(saved) << f.path() << ": " << saved.message();
      auto back = sheet::read_workbook(*saved, report);
      ASSERT_TRUE(back) << f.path() << ": " << back.message();
      // k counts only the worksheets that were written. Other kinds of sheet are skipped, so the
      // indexes of the two workbooks can drift apart.
      std::size_t k = 0;
      for (std::size_t i = 0; i < book->sheets.size(); ++i) {
        // Table references are written as the ranges they stand for.
        auto s = book->sheets[i];
        // The saved file holds table references as plain ranges, so the expected formulas are
        // resolved the same way before comparing.
        for (auto& c : s.cells)
          c.formula =
              sheet::resolve_tables(c.formula, *book, static_cast<std::int32_t>(i), c.row, c.col);
        if (s.kind != "worksheet") continue;
        ASSERT_LT(k, back->sheets.size()) << f.path();
        EXPECT_EQ(back->sheets[k].name, s.name) << f.path();
        expect_same_cells(s, back->sheets[k], f.path().filename().string() + " " + s.name);
        ++k;
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

// LibreOffice, as an independent reader, finds the same values and formulas: it converts the
// saved file to xlsx, which our reader then reads.
TEST(SheetOdsWrite, LibreOfficeReadsTheSameValuesAndFormulas) {
  // Same check as have_libreoffice: the test is skipped when soffice is not on the path.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
  auto dir = std::filesystem::temp_directory_path() / ("kavu-ods-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto book = sample();
  auto bytes = sheet::write_ods(book);
  ASSERT_TRUE(bytes);
  {
    std::ofstream out(dir / "book.ods", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
  }
  // A profile inside the temporary folder keeps this conversion apart from any other LibreOffice
  // profile. timeout ends soffice after 180 seconds if it has not finished.
  const auto cmd = "cd '" + dir.string() +
                   "' && timeout 180 soffice -env:UserInstallation=file://" + dir.string() +
                   "/profile --headless --norestore --convert-to xlsx --outdir '" + dir.string() +
                   "/out' book.ods >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto converted = file_bytes(dir / "out" / "book.xlsx");
  // The folder is removed before the checks, so an ASSERT that fails later does not leave it
  // behind.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(converted.empty());
  core::Report report;
  auto back = sheet::read_workbook(converted, report);
  ASSERT_TRUE(back) << back.message();
  ASSERT_EQ(back->sheets.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    const auto& want = book.sheets[s];
    const auto& got = back->sheets[s];
    EXPECT_EQ(got.name, want.name);
    for (const auto& c : want.cells) {
      // Cells are looked up by address, so LibreOffice may order or add cells differently without
      // failing the test.
      auto it = std::find_if(got.cells.begin(), got.cells.end(),
                             [&](const Cell& x) { return x.row == c.row && x.col == c.col; });
      ASSERT_NE(it, got.cells.end()) << want.name << " " << c.row << ":" << c.col;
      auto at = want.name + " " + std::to_string(c.row) + ":" + std::to_string(c.col);
      // LibreOffice writes OpenFormula's logical functions into xlsx as they are ("TRUE()").
      auto formula = it->formula;
      for (std::string_view f : {"TRUE()", "FALSE()"})
        for (std::size_t k; (k = formula.find(f)) != std::string::npos;)
          formula.erase(k + f.size() - 2, 2);
      EXPECT_EQ(formula, c.formula) << at;
      // LibreOffice drops <text:tab/> in cell text on import; the file holds it (see the test
      // above).
      auto want_text = c.text;
      // Only the expected text drops its tab, and only string and error cells compare text.
      // Numbers and booleans compare by value.
      std::erase(want_text, '\t');
      if (c.type == CellType::kString || c.type == CellType::kError)
        EXPECT_EQ(it->text, want_text) << at;
      else
        EXPECT_NEAR(it->number, c.number, 1e-6 * std::max(1.0, std::fabs(c.number))) << at;
    }
  }
  // (Frozen panes live in the view settings, which a headless conversion does not load.)
  EXPECT_EQ(back->sheets[1].state, "hidden");
  // A merge and at least two row entries survive the conversion. Rows are checked only by count
  // here.
  EXPECT_EQ(back->sheets[0].merges.size(), 1u);
  EXPECT_TRUE(back->sheets[0].rows.size() >= 2);
}

}  // namespace
