// Column widths and row heights set by the editor: written into the worksheet in place, a col
// range cut where a run begins or ends, rows made where the part lacks them, everything else kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/model.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"
#include "sheet/sizes.hpp"
#include "sheet/structure.hpp"

namespace {

using namespace kavu;
using sheet::SizeRun;
using K = sheet::StructureEdit::Kind;

// The main spreadsheet namespace on an unprefixed root, so the elements an edit writes come out
// unprefixed; sheet_xml wraps each case's body in it, so inputs and expected results differ only
// in the body.
constexpr const char* kHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

std::string sheet_xml(const std::string& body) { return kHead + body + "</worksheet>"; }

TEST(SheetSizes, ColumnWidthsCutAndJoinTheColumnList) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<SizeRun> runs;
    std::string want;  // the worksheet's body after the edit
  };
  const std::string data = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
  // Each SizeRun here reads as {first, last, size, custom, hidden} with zero-based columns: {2, 3,
  // …} becomes min="3" max="4". A range that a run cuts keeps its attributes on every part, and
  // customWidth is appended after them. A run that is neither custom nor hidden makes no new
  // element: the fourth case sets columns 4 to 6 to the default, yet only the existing column 4
  // changes, losing its hidden flag.
  const Case cases[] = {
      {"a list made before the cells",
       "<sheetFormatPr defaultRowHeight=\"15\"/>" + data,
       {{2, 3, 20.5, true, false}},
       "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"3\" max=\"4\" width=\"20.5\" "
       "customWidth=\"1\"/></cols>" +
           data},
      {"a range cut in three, its style kept on each part",
       "<cols><col min=\"1\" max=\"5\" width=\"12\" style=\"3\" bestFit=\"1\"/></cols>" + data,
       {{2, 2, 30, true, false}},
       "<cols><col min=\"1\" max=\"2\" width=\"12\" style=\"3\" bestFit=\"1\"/><col min=\"3\" "
       "max=\"3\" width=\"30\" style=\"3\" bestFit=\"1\" customWidth=\"1\"/><col min=\"4\" "
       "max=\"5\" "
       "width=\"12\" style=\"3\" bestFit=\"1\"/></cols>" +
           data},
      {"hidden keeping its width; a gap filled",
       "<cols><col min=\"2\" max=\"2\" width=\"9\" customWidth=\"1\"/></cols>" + data,
       {{0, 2, 9, false, true}},
       "<cols><col min=\"1\" max=\"1\" width=\"9\" hidden=\"1\"/><col min=\"2\" max=\"2\" "
       "width=\"9\" hidden=\"1\"/><col min=\"3\" max=\"3\" width=\"9\" hidden=\"1\"/></cols>" +
           data},
      {"shown again at the default width: no element is made",
       "<cols><col min=\"4\" max=\"4\" width=\"9\" hidden=\"1\"/></cols>" + data,
       {{3, 5, 9.140625, false, false}},
       "<cols><col min=\"4\" max=\"4\" width=\"9.140625\"/></cols>" + data},
      {"the whole sheet's columns in one element",
       data,
       {{0, 16383, 4, true, false}},
       "<cols><col min=\"1\" max=\"16384\" width=\"4\" customWidth=\"1\"/></cols>" + data},
  };
  for (const auto& c : cases) {
    auto got = sheet::set_col_sizes(sheet_xml(c.body), c.runs);
    // ASSERT stops at the first case that yields no XML, so the comparison never reads an error;
    // the case name leads the message.
    ASSERT_TRUE(got) << c.name << ": " << got.message();
    EXPECT_EQ(*got, sheet_xml(c.want)) << c.name;
  }
  // A prefixed worksheet gets prefixed elements.
  auto x = sheet::set_col_sizes(
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData/></x:worksheet>",
      {{0, 0, 15, true, false}});
  // The new cols element goes before sheetData and takes the root's x: prefix on both cols and
  // col.
  ASSERT_TRUE(x);
  EXPECT_NE(x->find("<x:cols><x:col min=\"1\" max=\"1\" width=\"15\" "
                    "customWidth=\"1\"/></x:cols><x:sheetData/>"),
            std::string::npos)
      << *x;
  // Refused: overlapping runs, a column past the sheet, a width no program shows.
  EXPECT_FALSE(
      sheet::set_col_sizes(sheet_xml(data), {{0, 3, 9, true, false}, {3, 4, 9, true, false}}));
  // The run 16383..16384 would reach column 16385, one past the 16384 columns the whole-sheet case
  // above fills.
  EXPECT_FALSE(sheet::set_col_sizes(sheet_xml(data), {{16383, 16384, 9, true, false}}));
  EXPECT_FALSE(sheet::set_col_sizes(sheet_xml(data), {{1, 1, 300, true, false}}));
}

TEST(SheetSizes, RowHeightsOnTheirRowsAndRowsMadeWhereNeeded) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<SizeRun> runs;
    std::string want;
  };
  const std::string r2 = "<row r=\"2\" spans=\"1:2\"><c r=\"A2\"><v>2</v></c></row>";
  const std::string r7 = "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>0</v></c></row>";
  // Row runs are zero-based too: {1, 1, …} edits r="2", and {3, 4, …} makes rows 4 and 5 between
  // r="2" and r="7", so sheetData stays in row order. A made row that is not custom carries ht
  // without customHeight; a hidden run of size 0 gets only hidden="1"; height 0 with neither flag
  // strips ht, customHeight and hidden but keeps the row's style attributes s and customFormat.
  const Case cases[] = {
      {"a row's height by hand",
       "<sheetData>" + r2 + r7 + "</sheetData>",
       {{1, 1, 30, true, false}},
       "<sheetData><row r=\"2\" spans=\"1:2\" ht=\"30\" customHeight=\"1\"><c "
       "r=\"A2\"><v>2</v></c></row>" +
           r7 + "</sheetData>"},
      {"fitted rows made in order, between and after",
       "<sheetData>" + r2 + r7 + "</sheetData>",
       {{3, 4, 24.75, false, false}, {8, 8, 0, false, true}},
       "<sheetData>" + r2 + "<row r=\"4\" ht=\"24.75\"/><row r=\"5\" ht=\"24.75\"/>" + r7 +
           "<row r=\"9\" hidden=\"1\"/></sheetData>"},
      {"back to the default height",
       "<sheetData><row r=\"2\" ht=\"40\" customHeight=\"1\" hidden=\"1\" s=\"4\" "
       "customFormat=\"1\"/></sheetData>",
       {{0, 2, 0, false, false}},
       "<sheetData><row r=\"2\" s=\"4\" customFormat=\"1\"/></sheetData>"},
      {"an empty cell table",
       "<sheetData/>",
       {{0, 0, 18, true, false}},
       "<sheetData><row r=\"1\" ht=\"18\" customHeight=\"1\"/></sheetData>"},
  };
  for (const auto& c : cases) {
    auto got = sheet::set_row_sizes(sheet_xml(c.data), c.runs);
    ASSERT_TRUE(got) << c.name << ": " << got.message();
    EXPECT_EQ(*got, sheet_xml(c.want)) << c.name;
  }
  // Refused: a height of 500, a negative first row, and a sheetData whose rows are not in
  // ascending order.
  EXPECT_FALSE(sheet::set_row_sizes(sheet_xml("<sheetData/>"), {{0, 0, 500, true, false}}));
  EXPECT_FALSE(sheet::set_row_sizes(sheet_xml("<sheetData/>"), {{-1, 0, 10, true, false}}));
  EXPECT_FALSE(sheet::set_row_sizes(
      sheet_xml("<sheetData><row r=\"3\"/><row r=\"2\"/></sheetData>"), {{0, 0, 10, true, false}}));
}

// A missing corpus file leaves the stream failed and the bytes empty, which the test turns into a
// skip.
core::Bytes corpus_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(KAVU_CORPUS_DIR) / name, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// The column element covering c, or an empty one.
sheet::Column column_at(const sheet::Sheet& s, std::int32_t c) {
  for (const auto& k : s.cols)
    if (k.min <= c && c <= k.max) return k;
  return {};
}

// Sizes saved into a real workbook read back, after rows inserted before them, and the other
// parts stay byte-equal; the model takes the same edits for formats written anew.
TEST(SheetSizes, SavedSizesReadBackAndReachTheModel) {
  auto in = corpus_file("xlsx/xlsxw-outline01.xlsx");
  if (in.empty()) GTEST_SKIP() << "no corpus";
  core::Report report;
  auto before = sheet::read_workbook(in, report);
  ASSERT_TRUE(before);
  sheet::StructureEdit cols{K::kColSizes};
  cols.sizes = {{1, 1, 25, true, false}, {4, 5, 10, true, true}};
  sheet::StructureEdit rows{K::kRowSizes};
  rows.sizes = {{2, 2, 33, true, false}};
  // Positional fields: kind, sheet 0, at 0, count 2, so two rows go in at the top. The edits run
  // in the listed order: the height set on row index 2 is then carried down with the insert to
  // index 4.
  sheet::StructureEdit insert{K::kInsertRows, 0, 0, 2};
  auto out = sheet::patch_workbook(in, {}, {.structure = {cols, rows, insert}});
  ASSERT_TRUE(out) << out.message();
  auto after = sheet::read_workbook(*out, report);
  ASSERT_TRUE(after);
  auto zin = core::ZipReader::open(in);
  auto zout = core::ZipReader::open(*out);
  const auto& s = after->sheets[0];
  auto col = [&](std::int32_t c) { return column_at(s, c); };
  EXPECT_EQ(col(1).width, 25);
  EXPECT_FALSE(col(1).hidden);
  EXPECT_TRUE(col(4).hidden && col(5).hidden);
  EXPECT_EQ(col(4).width, 10);
  bool found = false;
  // The last row with index 4 decides found; if no such row exists, found stays false.
  for (const auto& r : s.rows)
    if (r.index == 4) found = r.height == 33;  // row 3 moved down by two
  EXPECT_TRUE(found);
  auto x = zout->read("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(x);
  const std::string xml(x->begin(), x->end());
  // The row keeps its outlineLevel from the corpus, with ht and customHeight appended after it.
  EXPECT_NE(xml.find("<row r=\"5\" outlineLevel=\"2\" ht=\"33\" customHeight=\"1\">"),
            std::string::npos)
      << xml;
  // Every other part of the input must exist in the output and match it byte for byte.
  for (const auto& e : zin->entries()) {
    // The sheet itself, and the calculation chain a row insert drops with its references.
    if (e.name == "xl/worksheets/sheet1.xml" || e.name == "xl/calcChain.xml" ||
        e.name == "[Content_Types].xml" || e.name == "xl/_rels/workbook.xml.rels")
      continue;
    ASSERT_TRUE(zout->find(e.name)) << e.name;
    EXPECT_EQ(*zin->read(e), *zout->read(e.name)) << e.name;
  }

  // A copy of the read model takes the column and row edits through the in-memory apply_structure,
  // the path for workbooks written anew; write_ods then has to accept the edited model.
  sheet::Workbook book = *before;
  ASSERT_TRUE(sheet::apply_structure(book, cols));
  ASSERT_TRUE(sheet::apply_structure(book, rows));
  auto& m = book.sheets[0];
  auto mcol = [&](std::int32_t c) { return column_at(m, c); };
  EXPECT_EQ(mcol(1).width, 25);
  EXPECT_TRUE(mcol(5).hidden);
  EXPECT_FALSE(mcol(3).hidden);
  auto ods = sheet::write_ods(book);
  EXPECT_TRUE(ods) << ods.message();
}

// A workbook written anew (opened from OpenDocument or xlsb) takes a tab colour from the page as
// the patched ones do.
TEST(SheetSizes, TabColourReachesAWorkbookWrittenAnew) {
  sheet::Workbook book;
  book.sheets.emplace_back();
  // The braced edit is {kind, sheet, at, count, text}. The model keeps the colour as # plus six
  // lower-case hex digits with the leading FF pair dropped: FF00B050 becomes #00b050, which is the
  // form written into content.xml.
  ASSERT_TRUE(sheet::apply_structure(book, {K::kTabColor, 0, 0, 0, "FF00B050"}));
  EXPECT_EQ(book.sheets[0].tab_color, "#00b050");
  auto ods = sheet::write_ods(book);
  ASSERT_TRUE(ods) << ods.message();
  auto content = core::ZipReader::open(*ods)->read("content.xml");
  ASSERT_TRUE(content);
  EXPECT_NE(std::string(content->begin(), content->end()).find("tab-color=\"#00b050\""),
            std::string::npos);
  // An empty text clears the colour; a name such as red is refused.
  ASSERT_TRUE(sheet::apply_structure(book, {K::kTabColor, 0, 0, 0, ""}));
  EXPECT_EQ(book.sheets[0].tab_color, "");
  EXPECT_FALSE(sheet::apply_structure(book, {K::kTabColor, 0, 0, 0, "red"}));
}

}  // namespace
