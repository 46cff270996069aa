// The spreadsheet engine: reading packages into the model and saving by patching.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/model_json.hpp"
#include "sheet/ods.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"
#include "sheet/refs.hpp"

namespace {

using namespace kavu;
using kavu::sheet::CellEdit;

// Copies the bytes one for one into a string, so package parts can be compared and searched as
// text.
std::string text_of(const core::Bytes& b) { return std::string(b.begin(), b.end()); }

// A small workbook written here so each test shows what it reads. `p` is the element prefix
// ("x:" for the "cell" flavour).
core::Bytes make_book(const std::string& sheet_data, const std::string& p = "",
                      const std::string& styles_extra = "") {
  // Without a prefix the SpreadsheetML namespace is the default one; with a prefix it is bound to
  // "x", so `p` must be "x:" whenever it is not empty.
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string xmlns = p.empty() ? " xmlns=\"" + ns + "\"" : " xmlns:x=\"" + ns + "\"";
  core::ZipWriter z;
  // The content types carry an override for the calculation chain, so the patch tests can check
  // that the override is dropped along with the part.
  z.add(
      "[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/calcChain.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
      "</Types>");
  z.add("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>");
  // Four relationships: the sheet, styles, shared strings and calculation chain. The patch tests
  // expect the last of these to vanish once a formula is replaced.
  z.add("xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId4\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
        "Target=\"calcChain.xml\"/>"
        "</Relationships>");
  // One sheet, linked to the worksheet part through rId1.
  z.add("xl/workbook.xml",
        "<?xml version=\"1.0\"?><" + p + "workbook" + xmlns +
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<" +
            p + "sheets><" + p + "sheet name=\"표1\" sheetId=\"1\" r:id=\"rId1\"/></" + p +
            "sheets></" + p + "workbook>");
  // `styles_extra` goes in front of the two plain xfs, so anything it adds moves their indexes up.
  // Without it, xf 1 uses custom format 164, the bold second font and the solid yellow second
  // fill. The cellXfs element has no count attribute.
  z.add("xl/styles.xml",
        "<?xml version=\"1.0\"?><" + p + "styleSheet" + xmlns +
            " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
            "<" +
            p + "numFmts count=\"1\"><" + p + "numFmt numFmtId=\"164\" formatCode=\"0.0%\"/></" +
            p +
            "numFmts>"
            "<" +
            p + "fonts><" + p + "font><" + p + "sz val=\"11\"/><" + p + "name val=\"Calibri\"/></" +
            p +
            "font>"
            "<" +
            p + "font><" + p + "b/><" + p + "color theme=\"1\"/><" + p + "sz val=\"14\"/></" + p +
            "font></" + p +
            "fonts>"
            "<" +
            p + "fills><" + p + "fill><" + p + "patternFill patternType=\"none\"/></" + p +
            "fill>"
            "<" +
            p + "fill><" + p + "patternFill patternType=\"solid\"><" + p +
            "fgColor rgb=\"FFFFFF00\"/></" + p + "patternFill></" + p + "fill></" + p +
            "fills>"
            "<" +
            p + "cellXfs>" + styles_extra + "<" + p + "xf/><" + p +
            "xf numFmtId=\"164\" fontId=\"1\" fillId=\"1\"/></" + p + "cellXfs></" + p +
            "styleSheet>");
  // String 0 is a plain run. String 1 is two rich runs plus a phonetic rPh run, which the reader
  // must leave out when it joins the text.
  z.add("xl/sharedStrings.xml", "<?xml version=\"1.0\"?><" + p + "sst" + xmlns + "><" + p + "si><" +
                                    p + "t>하나</" + p + "t></" + p +
                                    "si>"
                                    "<" +
                                    p + "si><" + p + "r><" + p + "t>두</" + p + "t></" + p + "r><" +
                                    p + "r><" + p + "t>개</" + p + "t></" + p +
                                    "r>"
                                    "<" +
                                    p + "rPh><" + p + "t>ふり</" + p + "t></" + p + "rPh></" + p +
                                    "si></" + p + "sst>");
  // Lists C1, the one formula cell, so the chain is consistent with kData.
  z.add("xl/calcChain.xml", "<calcChain xmlns=\"" + ns + "\"><c r=\"C1\" i=\"1\"/></calcChain>");
  // The pane freezes one column and two rows, and the 1-based column range 2..3 has a custom
  // width. A5:B6 is merged. The extLst holds an unknown element that patching must copy through
  // unchanged.
  z.add("xl/worksheets/sheet1.xml",
        "<?xml version=\"1.0\"?><" + p + "worksheet" + xmlns + "><" + p + "sheetViews><" + p +
            "sheetView><" + p + "pane xSplit=\"1\" ySplit=\"2\" state=\"frozen\"/></" + p +
            "sheetView></" + p + "sheetViews><" + p + "cols><" + p +
            "col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/></" + p + "cols>" +
            sheet_data + "<" + p + "mergeCells><" + p + "mergeCell ref=\"A5:B6\"/></" + p +
            "mergeCells><" + p + "extLst><" + p + "ext uri=\"{X}\"><keep/></" + p + "ext></" + p +
            "extLst></" + p + "worksheet>");
  // A macro part that no relationship or content type points at. The read test expects
  // `macro_enabled` false, and the patch test expects the part to come back byte for byte.
  z.add("xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 macro bytes", 16));
  return z.finish();
}

// Eight cells in this document order: A1, B1, C1, A2, B2, C2, B3, C3. B2 is the master of shared
// formula 0 over B2:B4, and B3 only points at it by si. The `&amp;` is the escaped `&` of
// "A1&$A$1". A1 and A2 index the shared strings 0 and 1.
const std::string kData =
    "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
    "s=\"1\"><v>0.25</v></c>"
    "<c r=\"C1\"><f>B1*2</f><v>0.5</v></c></row>"
    "<row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><f "
    "t=\"shared\" ref=\"B2:B4\" si=\"0\">A1&amp;$A$1</f><v>0</v></c>"
    "<c r=\"C2\" t=\"b\"><v>1</v></c></row>"
    "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"C3\" "
    "t=\"e\"><v>#DIV/0!</v></c></row>"
    "</sheetData>";

// Binary mode keeps the bytes as stored, and the range constructor reads up to end of file.
core::Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Parsed references are zero-based: the last cell, $XFD$1048576, gives row 1048575 and column
// 16383, and its dollar signs are accepted. A column past XFD and row 0 are both refused.
// `cell_name` takes the row, then the column, so column 26 is "AA".
TEST(SheetRefs, NamesAndShiftedFormulas) {
  sheet::CellRef r;
  ASSERT_TRUE(sheet::parse_cell_ref("$XFD$1048576", r));
  EXPECT_EQ(r.row, 1048575);
  EXPECT_EQ(r.col, 16383);
  EXPECT_FALSE(sheet::parse_cell_ref("XFE1", r));
  EXPECT_FALSE(sheet::parse_cell_ref("A0", r));
  EXPECT_EQ(sheet::cell_name(0, 26), "AA1");
  struct Case {
    const char* in;
    int dr, dc;
    const char* out;
  } cases[] = {
      {"A1+$A$1+A$1+$A1", 1, 1, "B2+$A$1+B$1+$A2"},
      {"SUM(A:A,1:1)", 2, 1, "SUM(B:B,3:3)"},
      {"LOG10(A1)&\"A1\"", 1, 0, "LOG10(A2)&\"A1\""},
      {"'My A1'!B2+Sheet2!C3", 1, 0, "'My A1'!B3+Sheet2!C4"},
      {"Table1[Col A1]+X_A1", 1, 0, "Table1[Col A1]+X_A1"},
      {"A1-1.5E+3", 0, 1, "B1-1.5E+3"},
      {"A1", -1, 0, "#REF!"},
  };
  // The cases cover each part of the shifter. Relative parts move and `$` parts stay. Whole
  // columns and rows move. A function name such as LOG10 and text in quotes are left alone.
  // Sheet-qualified references move, but a reference-like quoted sheet name does not. Structured
  // references and names such as X_A1 stay. The exponent in 1.5E+3 is not taken for a cell. A move
  // above row 1 gives #REF!.
  for (const auto& c : cases) EXPECT_EQ(sheet::shift_formula(c.in, c.dr, c.dc), c.out) << c.in;
}

// The same data is read twice: once plain, and once with every element written with the "x:"
// prefix.
TEST(SheetRead, ValuesFormulasStylesAndLayout) {
  for (std::string prefix : {"", "x:"}) {
    std::string data = kData;
    if (!prefix.empty()) {
      // Only the elements kData uses are renamed. Matching "<c " and "<c>" rather than "<c" keeps
      // other names that start with c from matching.
      for (auto tag : {"sheetData", "row", "c", "v", "f"}) {
        for (std::string from : {std::string("<") + tag + ">", std::string("<") + tag + " ",
                                 std::string("</") + tag + ">"}) {
          // Puts "x:" after "<" or "</". For example, "</c>" becomes "</x:c>" and "<row " becomes
          // "<x:row ".
          std::string to =
              from.substr(0, from[1] == '/' ? 2 : 1) + "x:" + from.substr(from[1] == '/' ? 2 : 1);
          // The search restarts after the inserted text, so it always moves forward through the
          // string.
          for (std::size_t at = 0; (at = data.find(from, at)) != std::string::npos; at += to.size())
            data.replace(at, from.size(), to);
        }
      }
    }
    auto bytes = make_book(data, prefix);
    core::Report report;
    auto book = sheet::read_workbook(bytes, report);
    ASSERT_TRUE(book) << book.message();
    // The reader reports which flavour it found, and the prefix alone tells the two apart.
    EXPECT_EQ(book->prefix_note, prefix.empty() ? "xlsx" : "cell");
    EXPECT_TRUE(book->macro_enabled == false);
    const auto& s = book->sheets.at(0);
    EXPECT_EQ(s.name, "표1");
    // ySplit sets the frozen rows and xSplit the frozen columns.
    EXPECT_EQ(s.frozen_rows, 2);
    EXPECT_EQ(s.frozen_cols, 1);
    ASSERT_EQ(s.cols.size(), 1u);
    // The 1-based columns 2..3 are stored as 1..2.
    EXPECT_EQ(s.cols[0].min, 1);
    EXPECT_EQ(s.cols[0].max, 2);
    ASSERT_EQ(s.merges.size(), 1u);
    // The merge A5:B6 ends on row 6, which is zero-based row 5.
    EXPECT_EQ(s.merges[0].r2, 5);
    // Eight cells, one per `<c>`. B3 counts even though its formula lives on B2.
    ASSERT_EQ(s.cells.size(), 8u) << prefix;
    EXPECT_EQ(s.cells[0].text, "하나");
    // B1 keeps its number and its xf index 1.
    EXPECT_EQ(s.cells[1].number, 0.25);
    EXPECT_EQ(s.cells[1].style, 1);
    EXPECT_EQ(s.cells[2].formula, "B1*2");
    EXPECT_EQ(s.cells[3].text, "두개");  // phonetic run left out
    EXPECT_EQ(s.cells[4].formula, "A1&$A$1");
    EXPECT_EQ(s.cells[6].formula, "A2&$A$1");  // the shared formula moved one row down
    EXPECT_EQ(s.cells[7].type, sheet::CellType::kError);
    // Row 2's height of 30 is expected on the first row entry.
    EXPECT_EQ(s.rows.at(0).height, 30);
    const auto& st = book->styles;
    EXPECT_EQ(st.num_fmts.at(164), "0.0%");
    EXPECT_TRUE(st.fonts.at(1).bold);
    EXPECT_EQ(st.fonts.at(1).color, "#000000");  // theme 1 is dark 1
    // The ARGB value FFFFFF00 loses its alpha byte and becomes "#FFFF00".
    EXPECT_EQ(st.fills.at(1).fg, "#FFFF00");
    auto json = sheet::model_json(*book);
    // A numeric cell is written as [row, column, style, "n", value], so B1 is [0,1,1,"n",0.25].
    EXPECT_NE(json.find("[0,1,1,\"n\",0.25]"), std::string::npos) << json;
  }
}

// A Choice and a Fallback each hold one xf, but only one of them may count. Any other count would
// shift every later style index.
TEST(SheetRead, AlternateContentInStylesKeepsTheIndexes) {
  auto bytes =
      make_book(kData, "",
                "<mc:AlternateContent><mc:Choice Requires=\"x14\"><xf fontId=\"1\"/></mc:Choice>"
                "<mc:Fallback><xf fontId=\"1\"/></mc:Fallback></mc:AlternateContent>");
  core::Report report;
  auto book = sheet::read_workbook(bytes, report);
  ASSERT_TRUE(book) << book.message();
  // One xf from the AlternateContent, then the two plain ones. The xf with format 164 is therefore
  // index 2.
  ASSERT_EQ(book->styles.xfs.size(), 3u);
  EXPECT_EQ(book->styles.xfs[2].num_fmt, 164);  // style 2 is still the third xf
}

// Both packages must be refused. The first is a ZIP signature cut off after six bytes. The second
// is well formed but has row r="0", and rows start at 1.
TEST(SheetRead, DamagedPackagesAreRefusedWithAReason) {
  core::Report report;
  core::Bytes junk = {'P', 'K', 3, 4, 0, 0};
  EXPECT_FALSE(sheet::read_workbook(junk, report));
  auto bad = make_book("<sheetData><row r=\"0\"><c r=\"A1\"><v>1</v></c></row></sheetData>");
  auto r = sheet::read_workbook(bad, report);
  ASSERT_FALSE(r);
  // The refusal message has to name the row.
  EXPECT_NE(r.message().find("row"), std::string::npos);
}

// Maps each entry name to its text. A part that is missing after a save reads as an empty string
// through `operator[]`, so a dropped part also fails the byte-for-byte comparison.
std::map<std::string, std::string> parts_of(const core::Bytes& b) {
  auto z = core::ZipReader::open(b);
  EXPECT_TRUE(z);
  std::map<std::string, std::string> out;
  for (auto& e : z->entries()) out[e.name] = text_of(*z->read(e));
  return out;
}

// CellEdit fields go in this order: row, column, kind, number, text, formula, style. A style of -1
// leaves the cell's style as it was.
TEST(SheetPatch, OnlyEditedCellsChangeAndEverythingElseStays) {
  auto original = make_book(kData);
  CellEdit text{0, 1, CellEdit::Kind::kString, 0, "새 <값> & 끝", "", -1};  // B1 keeps style 1
  CellEdit formula{2,      1, CellEdit::Kind::kNumber, 7, "",
                   "A3+1", -1};                                   // B3 loses its shared formula
  CellEdit added{9, 3, CellEdit::Kind::kNumber, 42, "", "", -1};  // a new row at the end
  CellEdit inserted{1, 3, CellEdit::Kind::kBool, 1, "", "", -1};  // D2 after the last cell
  CellEdit cleared{0, 0, CellEdit::Kind::kClear, 0, "", "", -1};  // A1 goes away
  // Edits are grouped by sheet index. All five go to sheet 0: B1 string, B3 number with formula,
  // D10, D2 and clearing A1.
  auto saved = sheet::patch_workbook(original, {{0, {text, formula, added, inserted, cleared}}});
  ASSERT_TRUE(saved) << saved.message();
  auto before = parts_of(original), after = parts_of(*saved);
  // Only the sheet and the calculation chain's part, relationship and content type may change.
  // Every other part, the shared strings and the macro bytes among them, must match exactly.
  for (auto& [name, data] : before) {
    if (name == "xl/worksheets/sheet1.xml" || name == "xl/calcChain.xml" ||
        name == "xl/_rels/workbook.xml.rels" || name == "[Content_Types].xml")
      continue;
    EXPECT_EQ(after[name], data) << name;
  }
  // A formula was replaced: the calculation chain goes, with its relationship and type.
  EXPECT_EQ(after.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(after["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  EXPECT_EQ(after["[Content_Types].xml"].find("calcChain"), std::string::npos);
  core::Report report;
  auto book = sheet::read_workbook(*saved, report);
  ASSERT_TRUE(book) << book.message();
  const auto& cells = book->sheets[0].cells;
  static const sheet::Cell kAbsent{-1, -1};
  auto at = [&](int r, int c) -> const sheet::Cell& {
    for (auto& x : cells)
      if (x.row == r && x.col == c) return x;
    return kAbsent;
  };
  // The cleared A1 is gone.
  EXPECT_EQ(at(0, 0).row, -1);
  // The edited and added cells are present, and so are the untouched master B2 and C1.
  for (auto [r, c] : {std::pair{0, 1}, {2, 1}, {1, 3}, {9, 3}, {1, 1}, {0, 2}})
    ASSERT_EQ(at(r, c).row, r) << r << "," << c;
  // The markup characters come back as text, so the writer escapes them.
  EXPECT_EQ(at(0, 1).text, "새 <값> & 끝");
  EXPECT_EQ(at(0, 1).style, 1);
  // A formula edit writes both the formula and the cached value 7.
  EXPECT_EQ(at(2, 1).formula, "A3+1");
  EXPECT_EQ(at(2, 1).number, 7);
  EXPECT_EQ(at(1, 3).type, sheet::CellType::kBool);
  EXPECT_EQ(at(9, 3).number, 42);
  EXPECT_EQ(at(1, 1).formula, "A1&$A$1");  // the shared master is untouched
  EXPECT_EQ(at(0, 2).formula, "B1*2");
  const auto& xml = after["xl/worksheets/sheet1.xml"];
  // The unknown extension block is copied through verbatim.
  EXPECT_NE(xml.find("<extLst><ext uri=\"{X}\"><keep/></ext></extLst>"), std::string::npos);
  EXPECT_EQ(xml.find("spans=\"1:3\""), std::string::npos);  // the edited row's hint is gone
}

// The new cells have to use the sheet's own prefix. A string is written inline, with
// xml:space="preserve", rather than added to the shared strings.
TEST(SheetPatch, PrefixedSheetsGetPrefixedCells) {
  std::string data =
      "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row></x:sheetData>";
  auto original = make_book(data, "x:");
  auto saved =
      sheet::patch_workbook(original, {{0,
                                        {{0, 1, CellEdit::Kind::kString, 0, "b", "", -1},
                                         {3, 0, CellEdit::Kind::kNumber, 2, "", "", -1}}}});
  ASSERT_TRUE(saved) << saved.message();
  auto xml = parts_of(*saved)["xl/worksheets/sheet1.xml"];
  EXPECT_NE(
      xml.find(
          "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">b</x:t></x:is></x:c>"),
      std::string::npos)
      << xml;
  // The edit at zero-based row 3 creates row 4 after row 1, with cell A4.
  EXPECT_NE(xml.find("<x:row r=\"4\"><x:c r=\"A4\"><x:v>2</x:v></x:c></x:row>"), std::string::npos)
      << xml;
  EXPECT_EQ(parts_of(*saved).count("xl/calcChain.xml"), 1u);  // no formula was touched
}

// Each new style entry reads {base xf, number format id, format code}. The first copies xf 1 with
// format 165 and a new code. The second copies xf 0 with format 10 and no code. They are appended
// as xfs 2 and 3.
TEST(SheetPatch, NewCellFormatsAreAppendedWithTheirCounts) {
  auto original = make_book(kData, "", "");
  sheet::PatchOptions options;
  options.new_styles = {{1, 165, "yyyy-mm-dd"}, {0, 10, ""}};
  auto saved = sheet::patch_workbook(
      original, {{0, {{4, 0, CellEdit::Kind::kNumber, 45366, "", "", 2}}}}, options);
  ASSERT_TRUE(saved) << saved.message();
  core::Report report;
  auto book = sheet::read_workbook(*saved, report);
  ASSERT_TRUE(book) << book.message();
  ASSERT_EQ(book->styles.xfs.size(), 4u);
  // The appended style keeps the index the edit asked for.
  EXPECT_EQ(book->styles.xfs[2].num_fmt, 165);
  EXPECT_EQ(book->styles.xfs[2].font, 1);  // a copy of its base
  EXPECT_EQ(book->styles.xfs[3].num_fmt, 10);
  EXPECT_EQ(book->styles.num_fmts.at(165), "yyyy-mm-dd");
  auto styles = parts_of(*saved)["xl/styles.xml"];
  // Only format 165 brings a code, so the numFmts count rises from 1 to 2.
  EXPECT_NE(styles.find("<numFmts count=\"2\">"), std::string::npos) << styles;
  // A5 sorts after rows 1 to 3, so the new cell is the last one read back, and it carries style 2.
  EXPECT_EQ(book->sheets[0].cells.back().style, 2);
}

// A negative row is refused, and so is sheet 5 of a one-sheet book.
TEST(SheetPatch, EditsOutsideTheSheetAreRefused) {
  auto original = make_book(kData);
  EXPECT_FALSE(
      sheet::patch_workbook(original, {{0, {{-1, 0, CellEdit::Kind::kNumber, 1, "", "", -1}}}}));
  EXPECT_FALSE(
      sheet::patch_workbook(original, {{5, {{0, 0, CellEdit::Kind::kNumber, 1, "", "", -1}}}}));
}

// Every workbook of the corpus opens, and an edit keeps every other part byte for byte (the
// VBA project of an xlsm among them).
// Rows inserted and deleted: cells, rows, merges and shared formulas move; formulas keep their
// text (the editor sends the moved ones); the calculation chain goes.
TEST(SheetStructure, RowsAndColumnsMoveCellsMergesAndRanges) {
  using K = sheet::StructureEdit::Kind;
  // Each edit reads {kind, sheet, at, count}, with at zero-based. This inserts two rows before row
  // 2 and then deletes column A. Both apply to sheet 0.
  sheet::PatchOptions options;
  options.structure = {{K::kInsertRows, 0, 1, 2}, {K::kDeleteCols, 0, 0, 1}};
  auto saved = sheet::patch_workbook(make_book(kData), {}, options);
  ASSERT_TRUE(saved) << saved.message();
  auto zip = core::ZipReader::open(*saved);
  ASSERT_TRUE(zip);
  auto x = text_of(*zip->read("xl/worksheets/sheet1.xml"));
  // Row 2 became row 4 with its height; column A went, so B2 is A4 and its shared formula is
  // written out on every cell that used it.
  EXPECT_NE(x.find("<row r=\"4\" ht=\"30\" customHeight=\"1\"><c r=\"A4\"><f>A1&amp;$A$1</f>"),
            std::string::npos)
      << x;
  // B3, the shared child, becomes A5, written with the formula the master gave it. Its text was
  // already moved a row when the file was read.
  EXPECT_NE(x.find("<c r=\"A5\"><f>A2&amp;$A$1</f>"), std::string::npos) << x;
  // C1 moves to B1, but its formula text stays "B1*2".
  EXPECT_NE(x.find("<c r=\"B1\"><f>B1*2</f>"), std::string::npos) << x;
  EXPECT_EQ(x.find("t=\"s\""), std::string::npos) << x;  // column A's strings are gone
  // The merge A5:B6 moves down two rows, and losing column A narrows it to A7:A8.
  EXPECT_NE(x.find("<mergeCell ref=\"A7:A8\"/>"), std::string::npos) << x;
  // The column range 2..3 moves left to 1..2.
  EXPECT_NE(x.find("<col min=\"1\" max=\"2\""), std::string::npos) << x;
  EXPECT_NE(x.find("<extLst><ext uri=\"{X}\"><keep/></ext></extLst>"), std::string::npos);
  EXPECT_EQ(zip->find("xl/calcChain.xml"), nullptr);
  EXPECT_EQ(text_of(*zip->read("[Content_Types].xml")).find("calcChain"), std::string::npos);
  // Here true means rows: zero-based rows 1 and 2 are deleted. A1:B3 shrinks to A1:B1, D4 moves up
  // to D2, and the whole column C:C stays.
  EXPECT_EQ(sheet::shift_ranges("A1:B3 D4 C:C", true, 1, -2), "A1:B1 D2 C:C");
  // A range lying wholly in the deleted rows is removed, which leaves an empty string.
  EXPECT_EQ(sheet::shift_ranges("A2:A3", true, 1, -2), "");
}

// Sheets added, renamed, hidden, moved and deleted; an auto filter and the rows it hides.
TEST(SheetStructure, SheetsAndFiltersReachTheWorkbook) {
  using K = sheet::StructureEdit::Kind;
  // A filter on column 2 of A1:C3 keeps "TRUE" and blanks. The empty value turns into blank="1".
  sheet::StructureEdit filter{K::kAutoFilter, 0, 0, 0, "A1:C3"};
  filter.filters = {{2, {"TRUE", ""}}};
  // Zero-based rows 2 and 6 are hidden. Row 6 has no cells, so an empty row is created for it.
  sheet::StructureEdit hide{K::kRowsHidden, 0};
  hide.rows = {{2, true}, {6, true}};
  sheet::PatchOptions options;
  // The edits apply in order, and each sheet index counts the sheets as they are after the edits
  // before it. Starting from [Data], the adds give [Data, 새 시트, Third]. The move gives [Third,
  // Data, 새 시트]. Hiding index 1 hides Data, and deleting index 2 removes 새 시트.
  options.structure = {{K::kAddSheet, 0, 1, 0, "새 시트"},
                       {K::kRenameSheet, 0, 0, 0, "Data & more"},
                       {K::kAddSheet, 0, 2, 0, "Third"},
                       {K::kMoveSheet, 2, 0},
                       {K::kSheetState, 1, 0, 0, "hidden"},
                       {K::kDeleteSheet, 2},
                       filter,
                       hide};
  // The filter and the rows are on the original sheet, second after the moves.
  options.structure[6].sheet = 1;
  // The hidden rows also target index 1.
  options.structure[7].sheet = 1;
  auto saved = sheet::patch_workbook(make_book(kData), {}, options);
  ASSERT_TRUE(saved) << saved.message();
  core::Report report;
  auto book = sheet::read_workbook(*saved, report);
  ASSERT_TRUE(book) << book.message();
  // Two sheets remain: Third, then the renamed sheet, now hidden.
  ASSERT_EQ(book->sheets.size(), 2u);
  EXPECT_EQ(book->sheets[0].name, "Third");
  EXPECT_EQ(book->sheets[1].name, "Data & more");
  EXPECT_EQ(book->sheets[1].state, "hidden");
  // The renamed sheet keeps all eight cells.
  EXPECT_EQ(book->sheets[1].cells.size(), 8u);
  auto zip = core::ZipReader::open(*saved);
  // The renamed sheet still lives in sheet1.xml.
  auto x = text_of(*zip->read("xl/worksheets/sheet1.xml"));
  // The autoFilter is placed just before mergeCells.
  EXPECT_NE(
      x.find("<autoFilter ref=\"A1:C3\"><filterColumn colId=\"2\"><filters blank=\"1\"><filter "
             "val=\"TRUE\"/></filters></filterColumn></autoFilter><mergeCells>"),
      std::string::npos)
      << x;
  EXPECT_NE(x.find("<row r=\"3\" hidden=\"1\">"), std::string::npos) << x;
  // The empty hidden row is appended at the end of sheetData as r="7".
  EXPECT_NE(x.find("<row r=\"7\" hidden=\"1\"/></sheetData>"), std::string::npos) << x;
  EXPECT_EQ(zip->find("xl/worksheets/sheet2.xml"), nullptr);  // "새 시트" was deleted
  EXPECT_EQ(text_of(*zip->read("[Content_Types].xml")).find("sheet2.xml"), std::string::npos);
  // Deleting the only sheet and renaming sheet 3 of a one-sheet book are both refused.
  EXPECT_FALSE(sheet::patch_workbook(make_book(kData), {}, {.structure = {{K::kDeleteSheet, 0}}}));
  EXPECT_FALSE(sheet::patch_workbook(make_book(kData), {},
                                     {.structure = {{K::kRenameSheet, 3, 0, 0, "x"}}}));
}

// OpenDocument spreadsheets: values of every type, repeated cells and rows, a merge, widths,
// a hidden row, styles that have an Excel counterpart and formulas in Excel's syntax.
TEST(SheetOds, TablesValuesStylesAndFormulas) {
  // The namespaces content.xml needs.
  const std::string ns =
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";
  core::ZipWriter z;
  // The mimetype entry goes first and marks the package as an OpenDocument spreadsheet.
  z.add("mimetype",
        core::as_bytes(std::string_view("application/vnd.oasis.opendocument.spreadsheet")), false);
  // The cells, in order, are as follows. Row 1 holds A1 (float, style ce1) and B1 (two
  // paragraphs). A boolean is repeated over C1 and D1. Row 2, repeated twice, holds a date in A
  // and a formula in B spanning two columns. A collapsed row holds an error. The final block of
  // 1048570 rows is empty filler and must add nothing.
  z.add(
      "content.xml",
      "<office:document-content" + ns +
          "><office:automatic-styles>"
          "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"2\" "
          "number:grouping=\"true\"/></number:number-style>"
          "<number:date-style style:name=\"D1\"><number:year "
          "number:style=\"long\"/><number:text>-</number:text><number:month "
          "number:style=\"long\"/></number:date-style>"
          "<style:style style:name=\"co1\" "
          "style:family=\"table-column\"><style:table-column-properties "
          "style:column-width=\"2.54cm\"/></style:style>"
          "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
          "style:data-style-name=\"N2\"><style:table-cell-properties "
          "fo:background-color=\"#ffff00\" fo:border=\"0.74pt solid "
          "#000000\"/><style:text-properties fo:font-weight=\"bold\"/></style:style>"
          "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
          "style:data-style-name=\"D1\"/>"
          "</office:automatic-styles><office:body><office:spreadsheet>"
          "<table:table table:name=\"계산\"><table:table-column table:style-name=\"co1\" "
          "table:number-columns-repeated=\"2\"/>"
          "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1234.5\" "
          "table:style-name=\"ce1\"><text:p>1,234.50</text:p></table:table-cell>"
          "<table:table-cell office:value-type=\"string\"><text:p>두<text:s "
          "text:c=\"2\"/>칸</text:p><text:p>줄</text:p></table:table-cell>"
          "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"boolean\" "
          "office:boolean-value=\"true\"/></table:table-row>"
          "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
          "office:value-type=\"date\" office:date-value=\"2024-03-15\" table:style-name=\"ce2\"/>"
          "<table:table-cell table:formula=\"of:=SUM([.A1:.A2];['계산'.$A$1])\" "
          "office:value-type=\"float\" office:value=\"46600.5\" "
          "table:number-columns-spanned=\"2\"/><table:covered-table-cell/></table:table-row>"
          "<table:table-row table:visibility=\"collapse\"><table:table-cell "
          "table:formula=\"of:=1/0\" office:value-type=\"string\" "
          "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell></"
          "table:table-row>"
          "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
          "table:number-columns-repeated=\"1024\"/></table:table-row>"
          "</table:table></office:spreadsheet></office:body></office:document-content>");
  auto bytes = z.finish();
  core::Report report;
  auto book = sheet::read_workbook(bytes, report);
  ASSERT_TRUE(book) << book.message();
  ASSERT_EQ(book->sheets.size(), 1u);
  const auto& s = book->sheets[0];
  EXPECT_EQ(s.name, "계산");
  // There are 4 cells in row 1, 2 in each copy of row 2, and 1 error, making 9. The empty filler
  // adds none.
  ASSERT_EQ(s.cells.size(), 9u);
  EXPECT_EQ(s.cells[0].number, 1234.5);
  // ce1 becomes one xf. N2 maps to "#,##0.00", the font is bold, the fill is yellow, and the
  // 0.74pt solid border maps to "thin".
  const auto& xf = book->styles.xfs[s.cells[0].style];
  EXPECT_EQ(book->styles.num_fmts.at(xf.num_fmt), "#,##0.00");
  EXPECT_TRUE(book->styles.fonts[xf.font].bold);
  EXPECT_EQ(book->styles.fills[xf.fill].fg, "#ffff00");
  EXPECT_EQ(book->styles.borders[xf.border].left.style, "thin");
  // text:s c="2" gives two spaces, and each paragraph after the first starts a new line.
  EXPECT_EQ(s.cells[1].text, "두  칸\n줄");
  // The boolean repeated twice fills columns 2 and 3.
  EXPECT_EQ(s.cells[3].col, 3);
  EXPECT_EQ(s.cells[3].type, sheet::CellType::kBool);
  // The date value is stored as its day number, 45366.
  EXPECT_EQ(s.cells[4].number, 45366);  // 2024-03-15
  // D1's long year, literal "-" and long month become yyyy"-"mm.
  EXPECT_EQ(book->styles.num_fmts.at(book->styles.xfs[s.cells[4].style].num_fmt), "yyyy\"-\"mm");
  // "of:=" is dropped, [.A1:.A2] becomes A1:A2, ";" becomes ",", and ['계산'.$A$1] becomes
  // '계산'!$A$1.
  EXPECT_EQ(s.cells[5].formula, "SUM(A1:A2,'계산'!$A$1)");
  // The second copy of the repeated row gives cells on zero-based row 2.
  EXPECT_EQ(s.cells[7].row, 2);  // the repeated row
  EXPECT_EQ(s.cells[8].type, sheet::CellType::kError);
  EXPECT_EQ(s.cells[8].text, "#DIV/0!");
  // The spanned B cell forms a merge on each copy of the repeated row, with columns 1..2.
  ASSERT_EQ(s.merges.size(), 2u);
  EXPECT_EQ(s.merges[0].c2, 2);
  ASSERT_FALSE(s.cols.empty());
  // 2.54 cm is one inch, or 96 pixels, and the width is expected as 96 divided by 7.
  EXPECT_NEAR(s.cols[0].width, 96.0 / 7, 0.01);
  ASSERT_FALSE(s.rows.empty());
  // The collapsed row is hidden, and the empty filler leaves no row entry after it.
  EXPECT_TRUE(s.rows.back().hidden);
  // More formula translations. Sheet.cell becomes Sheet!cell. Semicolons inside a string literal
  // stay. In an inline array, ";" becomes "," and "|" becomes ";". The "~" union becomes ",". The
  // COM.MICROSOFT. prefix is dropped. A $-marked quoted sheet name is kept in quotes.
  const std::pair<std::string, std::string> formulas[] = {
      {"of:=[Sheet1.A1]*2", "Sheet1!A1*2"},
      {"of:=IF([.B2]>0;\"a;b\";{1;2|3;4})", "IF(B2>0,\"a;b\",{1,2;3,4})"},
      {"of:=SUM([.A1:.A3]~[.C1])", "SUM(A1:A3,C1)"},
      {"of:=COM.MICROSOFT.XLOOKUP(1;[.A:.A];[.B:.B])", "XLOOKUP(1,A:A,B:B)"},
      {"of:=[$'My sheet'.$A$1:.$B$2]", "'My sheet'!$A$1:$B$2"}};
  for (const auto& [ods, excel] : formulas) EXPECT_EQ(sheet::ods_formula(ods), excel) << ods;
}

TEST(SheetOds, CorpusSpreadsheetsOpen) {
  // The corpus lives under a directory given by the build; the test skips when the directory is
  // missing.
  const std::filesystem::path dir = std::filesystem::path(KAVU_CORPUS_DIR) / "ods";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    core::Report report;
    auto book = sheet::read_workbook(read_file(entry.path()), report);
    // Every file must open with at least one sheet, and at least one file must have been tried.
    ASSERT_TRUE(book) << entry.path() << ": " << book.message();
    EXPECT_FALSE(book->sheets.empty()) << entry.path();
    ++opened;
  }
  EXPECT_GT(opened, 0);
}

TEST(SheetCorpus, EveryWorkbookOpensAndAnEditKeepsTheOtherParts) {
  std::filesystem::path root = KAVU_CORPUS_DIR;
  if (root.empty() || !std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
  int files = 0;
  // Only these three folders are read, and a missing folder is skipped.
  for (auto dir : {"xlsx", "xlsm", "xltx"}) {
    if (!std::filesystem::exists(root / dir)) continue;
    for (auto& f : std::filesystem::directory_iterator(root / dir)) {
      auto bytes = read_file(f.path());
      core::Report report;
      auto book = sheet::read_workbook(bytes, report);
      ASSERT_TRUE(book) << f.path() << ": " << book.message();
      ++files;
      // The edit goes to the first sheet whose kind is "worksheet". A file with no such sheet is
      // still counted as opened, but it is not patched.
      int target = -1;
      for (std::size_t i = 0; i < book->sheets.size(); ++i)
        if (book->sheets[i].kind == "worksheet") {
          target = static_cast<int>(i);
          break;
        }
      if (target < 0) continue;
      auto saved = sheet::patch_workbook(
          bytes, {{target, {{0, 0, CellEdit::Kind::kString, 0, "edited", "", -1}}}});
      ASSERT_TRUE(saved) << f.path() << ": " << saved.message();
      auto before = parts_of(bytes), after = parts_of(*saved);
      // The edited sheet, calculation chain parts, any .rels part and the content types may
      // change; every other part must match exactly.
      for (auto& [name, data] : before) {
        if (name == book->sheets[target].part) continue;
        if (name.find("calcChain") != std::string::npos ||
            name.find(".rels") != std::string::npos || name == "[Content_Types].xml")
          continue;
        EXPECT_EQ(after[name], data) << f.path() << " " << name;
      }
      auto again = sheet::read_workbook(*saved, report);
      ASSERT_TRUE(again) << f.path();
      // A1 sorts first, so the first cell read back is the edited one.
      EXPECT_EQ(again->sheets[target].cells.at(0).text, "edited") << f.path();
      // Two rows inserted above row 2 of a real file: every cell reads back two rows down with
      // the same value and formula text, and the merges moved with them.
      using K = sheet::StructureEdit::Kind;
      // Inserts two rows before zero-based row 1.
      auto moved =
          sheet::patch_workbook(bytes, {}, {.structure = {{K::kInsertRows, target, 1, 2}}});
      ASSERT_TRUE(moved) << f.path() << ": " << moved.message();
      auto shifted = sheet::read_workbook(*moved, report);
      ASSERT_TRUE(shifted) << f.path() << ": " << shifted.message();
      const auto& a = book->sheets[target];
      const auto& b = shifted->sheets[target];
      ASSERT_EQ(a.cells.size(), b.cells.size()) << f.path();
      for (std::size_t i = 0; i < a.cells.size(); ++i) {
        // Cells keep their order. A cell on row 0 stays put and every later row moves down two:
        // row 1 becomes 3, row 4 becomes 6.
        EXPECT_EQ(b.cells[i].row, a.cells[i].row + (a.cells[i].row >= 1 ? 2 : 0)) << f.path();
        EXPECT_EQ(b.cells[i].text, a.cells[i].text) << f.path();
        EXPECT_EQ(b.cells[i].formula, a.cells[i].formula) << f.path() << " cell " << i;
      }
      ASSERT_EQ(a.merges.size(), b.merges.size()) << f.path();
    }
  }
  // More than ten corpus workbooks must have opened.
  EXPECT_GT(files, 10);
}

}  // namespace

// The model for the first screen lists the cells above the cut; the parts after it list every
// other cell once, whatever the order the sheet holds them in.
TEST(SheetModelJson, FirstRowsThenTheRestInParts) {
  // A hand-built model with two sheets; the second stays empty.
  sheet::Workbook book;
  book.sheets.resize(2);
  book.sheets[1].name = "Empty";
  auto& s = book.sheets[0];
  s.name = "Data";
  // Rows 0, 5, 2, 9 and 3 are stored out of order, all in column 1 except row 9, which is in
  // column 4. Each value is its row plus 0.5.
  for (int row : {0, 5, 2, 9, 3}) {
    sheet::Cell c;
    c.row = row;
    c.col = row == 9 ? 4 : 1;
    c.number = row + 0.5;
    s.cells.push_back(c);
  }
  // Row 5 becomes a string cell with a formula. String tuples add the text and then the
  // JSON-escaped formula.
  s.cells[1].type = sheet::CellType::kString;
  s.cells[1].text = "다섯";
  s.cells[1].formula = "A6&\"\"";
  // With a cut at 4 rows, only rows 0, 2 and 3 are listed, in stored order. "rest" counts the
  // other two, and "extent" is the largest row and column, 9 and 4.
  const auto json = sheet::model_json(book, 4);
  EXPECT_NE(
      json.find(
          R"("cells":[[0,1,0,"n",0.5],[2,1,0,"n",2.5],[3,1,0,"n",3.5]],"rest":2,"extent":[9,4]})"),
      std::string::npos)
      << json;
  // An empty sheet lists no cells, a rest of 0 and an extent of -1 in both places.
  EXPECT_NE(json.find(R"("cells":[],"rest":0,"extent":[-1,-1]})"), std::string::npos) << json;
  // Without a cut, no "rest" key is written.
  EXPECT_EQ(sheet::model_json(book).find("\"rest\""), std::string::npos);
  struct Case {
    std::int32_t head_rows;
    std::size_t per_chunk;
    std::vector<std::string> parts;
  } cases[] = {
      {4, 2, {R"([[5,1,0,"s","다섯","A6&\"\""],[9,4,0,"n",9.5]])"}},
      {4, 1, {R"([[5,1,0,"s","다섯","A6&\"\""]])", R"([[9,4,0,"n",9.5]])"}},
      {0,
       3,
       {R"([[0,1,0,"n",0.5],[5,1,0,"s","다섯","A6&\"\""],[2,1,0,"n",2.5]])",
        R"([[9,4,0,"n",9.5],[3,1,0,"n",3.5]])"}},
      {10, 3, {}},
  };
  // Cells on rows at or past the cut are taken in stored order and split into parts of up to
  // `per_chunk` cells. With a cut of 0 and chunks of 3, the five cells split 3 and 2. A cut of 10
  // leaves none, so the list has no parts at all.
  for (const auto& c : cases)
    EXPECT_EQ(sheet::cells_json(s, c.head_rows, c.per_chunk), c.parts) << c.head_rows;
  // An empty sheet also gives no parts.
  EXPECT_TRUE(sheet::cells_json(book.sheets[1], 0, 5).empty());
}
