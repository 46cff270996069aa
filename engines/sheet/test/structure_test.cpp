// Inserting and deleting rows and columns moves what hangs off cells outside the cell table:
// tables, drawing anchors, notes and their shapes, chart series, rule formulas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/zip.hpp"
#include "sheet/patch.hpp"
#include "sheet/structure.hpp"

namespace {

using namespace kavu;
using K = sheet::StructureEdit::Kind;

std::string text_of(const core::Bytes& b) { return std::string(b.begin(), b.end()); }

core::Bytes corpus_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(KAVU_CORPUS_DIR) / name, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Expands to a bare if, so it must stand as its own statement; GTEST_SKIP returns from the test
// body, so nothing after it runs when the corpus is absent.
#define NEED_CORPUS(bytes) \
  if ((bytes).empty()) GTEST_SKIP() << "no corpus"

// Holds a patched package. part reads one entry as text and gives an empty string when the bytes
// are not a zip or the entry is absent, which the tests use to check that a part was removed.
struct Saved {
  core::Bytes bytes;
  std::string part(const std::string& name) const {
    auto zip = core::ZipReader::open(bytes);
    if (!zip || !zip->find(name)) return {};
    return text_of(*zip->read(name));
  }
};

// Runs the edits alone through patch_workbook, with no cell edits and only the structure option
// set; the tests rely on a refused edit leaving this Result false.
core::Result<Saved> apply(const core::Bytes& in, std::vector<sheet::StructureEdit> edits) {
  KAVU_TRY(core::Bytes out, sheet::patch_workbook(in, {}, {.structure = std::move(edits)}));
  return Saved{std::move(out)};
}

bool has(const std::string& x, const std::string& what) {
  return x.find(what) != std::string::npos;
}

TEST(SheetAnchored, FormulaReferencesFollowTheChangedSheet) {
  struct Case {
    const char* formula;
    const char* own;
    bool rows;
    int at, count;
    const char* want;
  };
  // Arguments: formula, the sheet that owns it, the changed sheet Sheet1, rows or columns, the
  // zero-based first index, and a count that is negative for deletions. Inserting 2 at index 2
  // leaves $A$1 (index 0) but moves $A$5 to $A$7; deleting index 1 removes row 2, so a lone $A$2
  // becomes #REF!. Unqualified references move only when the owner is Sheet1, matched regardless
  // of case (sheet1). Other sheets, the quoted text "A1", the name LOG10 and T[Col1] stay. A
  // column inserted before XFD pushes it off the sheet, giving #REF!.
  const Case cases[] = {
      {"Sheet1!$A$1:$A$5", "", true, 2, 2, "Sheet1!$A$1:$A$7"},
      {"Sheet1!$A$1:$A$5", "", true, 0, -1, "Sheet1!$A$1:$A$4"},
      {"Sheet1!$A$2", "", true, 1, -1, "Sheet1!#REF!"},
      {"Other!$A$1:$A$5", "", true, 0, 3, "Other!$A$1:$A$5"},
      {"'Sheet1'!B3*2", "", false, 0, 1, "'Sheet1'!C3*2"},
      {"'My ''Data'''!$B$2", "", true, 0, 1, "'My ''Data'''!$B$2"},
      {"IF(ROW(A18)>Last_Row,TRUE,FALSE)", "Sheet1", true, 0, 2,
       "IF(ROW(A20)>Last_Row,TRUE,FALSE)"},
      {"COUNTIF($A:$A,A2)>1", "Sheet1", true, 0, 1, "COUNTIF($A:$A,A3)>1"},
      {"SUM($3:$5)", "sheet1", true, 3, -1, "SUM($3:$4)"},
      {"\"A1\"&LOG10(A1)&T[Col1]", "Sheet1", true, 0, 1, "\"A1\"&LOG10(A2)&T[Col1]"},
      {"A1", "Other", true, 0, 1, "A1"},
      {"XFD1", "Sheet1", false, 0, 1, "#REF!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sheet::shift_formula_refs(c.formula, c.own, "Sheet1", c.rows, c.at, c.count), c.want)
        << c.formula;
}

// A real workbook with a table, a chart, shapes and a note: two rows inserted above them all.
TEST(SheetAnchored, CorpusWorkbookMovesItsTableDrawingsNotesAndChart) {
  auto in = corpus_file("xlsx/oxsdk-Complex01.xlsx");
  NEED_CORPUS(in);
  // Two rows go in at index 2, before row 3: the table A17:C19 becomes A19:C21 in both ref and
  // autoFilter, and the note on V10 becomes V12.
  auto saved = apply(in, {{K::kInsertRows, 0, 2, 2}});
  ASSERT_TRUE(saved) << saved.message();
  auto table = saved->part("xl/tables/table1.xml");
  EXPECT_TRUE(has(table, "ref=\"A19:C21\" totalsRowShown") &&
              has(table, "<autoFilter ref=\"A19:C21\"/>"))
      << table;
  auto drawing = saved->part("xl/drawings/drawing1.xml");
  EXPECT_TRUE(has(
      drawing, "<xdr:from><xdr:col>6</xdr:col><xdr:colOff>571500</xdr:colOff><xdr:row>7</xdr:row>"))
      << drawing;
  EXPECT_TRUE(has(
      drawing, "<xdr:to><xdr:col>14</xdr:col><xdr:colOff>266700</xdr:colOff><xdr:row>22</xdr:row>"))
      << drawing;
  EXPECT_TRUE(has(saved->part("xl/comments1.xml"), "<comment ref=\"V12\""));
  auto vml = saved->part("xl/drawings/vmlDrawing1.vml");
  // The note shape's x:Row counts from zero, 11 for row 12, and the second check matches its
  // anchor number list after the move.
  EXPECT_TRUE(has(vml, "<x:Row>11</x:Row>") && has(vml, "22, 15, 10, 10, 24, 31, 14, 9")) << vml;
  EXPECT_TRUE(has(saved->part("xl/charts/chart1.xml"), "<c:f>Sheet1!$A$1:$A$7</c:f>"));
  // Sheet2's shapes do not move.
  EXPECT_EQ(saved->part("xl/drawings/drawing2.xml"), Saved{in}.part("xl/drawings/drawing2.xml"));
  // Deleting the note's row takes the note and its shape away.
  saved = apply(in, {{K::kDeleteRows, 0, 9, 1}});
  ASSERT_TRUE(saved) << saved.message();
  // Deleting index 9, row 10, where the note sits in the input, leaves no comment element and no
  // VML shape.
  EXPECT_FALSE(has(saved->part("xl/comments1.xml"), "<comment "));
  EXPECT_FALSE(has(saved->part("xl/drawings/vmlDrawing1.vml"), "<v:shape "));
}

// Table A17:C19 (header a, b, c): columns inserted inside it join it, deleted ones leave it; its
// header row or all its data rows cannot go alone; deleted whole, its part goes.
TEST(SheetAnchored, TablesGrowShrinkOrGoWithTheirCells) {
  auto in = corpus_file("xlsx/oxsdk-Complex01.xlsx");
  NEED_CORPUS(in);
  // Inserting at column index 1 puts the new column between a and b. It gets id 4, the next after
  // the three existing ids, and the default name Column1, while count follows the new width.
  auto saved = apply(in, {{K::kInsertCols, 0, 1, 1}});
  ASSERT_TRUE(saved) << saved.message();
  auto table = saved->part("xl/tables/table1.xml");
  EXPECT_TRUE(has(table, "ref=\"A17:D19\"") &&
              has(table,
                  "<tableColumns count=\"4\"><tableColumn id=\"1\" name=\"a\"/><tableColumn "
                  "id=\"4\" name=\"Column1\"/><tableColumn id=\"2\" name=\"b\"/>"))
      << table;
  // Deleting indices 0 and 1, columns A and B, shifts the table left to A17:A19 with only c, which
  // keeps its id 3.
  saved = apply(in, {{K::kDeleteCols, 0, 0, 2}});
  ASSERT_TRUE(saved) << saved.message();
  table = saved->part("xl/tables/table1.xml");
  EXPECT_TRUE(
      has(table, "ref=\"A17:A19\"") &&
      has(table, "<tableColumns count=\"1\"><tableColumn id=\"3\" name=\"c\"/></tableColumns>"))
      << table;
  // Index 16 is row 17, the header row; indices 17..18 are rows 18 and 19, all the data rows. Each
  // removal is refused rather than leaving a table without them.
  EXPECT_FALSE(apply(in, {{K::kDeleteRows, 0, 16, 1}}));
  EXPECT_FALSE(apply(in, {{K::kDeleteRows, 0, 17, 2}}));
  // Indices 15..19 are rows 16 to 20, which cover A17:C19 whole. The table part, the sheet's
  // tablePart, its relationship and its content-type entry all go.
  saved = apply(in, {{K::kDeleteRows, 0, 15, 5}});
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_TRUE(saved->part("xl/tables/table1.xml").empty());
  EXPECT_FALSE(has(saved->part("xl/worksheets/sheet1.xml"), "tablePart"));
  EXPECT_FALSE(has(saved->part("xl/worksheets/_rels/sheet1.xml.rels"), "table1.xml"));
  EXPECT_FALSE(has(saved->part("[Content_Types].xml"), "table1.xml"));
}

// A template's conditional formats name their first cell; they follow inserted rows.
TEST(SheetAnchored, RuleFormulasFollowTheirRanges) {
  auto in = corpus_file("xltx/oxsdk-LoanAmortization.xltx");
  NEED_CORPUS(in);
  // The range and the formula's first cell both move down two rows, from row 18 to row 20, so the
  // rule still names the range's top-left cell. The formula is matched escaped, with &gt; as it
  // stands in the XML.
  auto saved = apply(in, {{K::kInsertRows, 0, 0, 2}});
  ASSERT_TRUE(saved) << saved.message();
  auto x = saved->part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(has(x, "<conditionalFormatting sqref=\"A20:E499\">") &&
              has(x, "<formula>IF(ROW(A20)&gt;Last_Row,TRUE, FALSE)</formula>"))
      << x.substr(x.find("<conditionalFormatting"), 400);
  // The validation's constant formulas 1 and 40 are not references and stay as they are.
  EXPECT_TRUE(has(x, "sqref=\"D9\"><formula1>1</formula1><formula2>40</formula2>"));
}

// The sheet's merged ranges are replaced as a whole, in their place among the sheet's elements.
TEST(SheetAnchored, MergedRangesAreSetRemovedOrRefused) {
  auto in = corpus_file("xlsx/oxsdk-Complex01.xlsx");
  NEED_CORPUS(in);
  // The text is a space-separated list of ranges. mergeCells goes right after sheetData and before
  // hyperlinks, with count equal to the number of ranges.
  auto saved = apply(in, {{K::kMerges, 0, 0, 0, "B2:C3 E5:E9"}});
  ASSERT_TRUE(saved) << saved.message();
  auto x = saved->part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(has(x,
                  "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"B2:C3\"/><mergeCell "
                  "ref=\"E5:E9\"/></mergeCells><hyperlinks>"))
      << x;
  // Each merge edit replaces the whole set, so the last one, empty, decides: the sheet part comes
  // back byte-equal to the input.
  saved = apply(in, {{K::kMerges, 0, 0, 0, "B2:C3 E5:E9"},
                     {K::kMerges, 0, 0, 0, "A1:A2"},
                     {K::kMerges, 0, 0, 0, ""}});
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(saved->part("xl/worksheets/sheet1.xml"), Saved{in}.part("xl/worksheets/sheet1.xml"));
  // A single cell is no range to merge and is refused, as is a range that does not parse.
  EXPECT_FALSE(apply(in, {{K::kMerges, 0, 0, 0, "B2"}}));
  EXPECT_FALSE(apply(in, {{K::kMerges, 0, 0, 0, "B2:nonsense"}}));
}

// A tab colour is added, changed and removed in sheetPr, which is made when the sheet lacks it.
TEST(SheetAnchored, TabColoursGoIntoSheetProperties) {
  auto in = corpus_file("xlsx/oxsdk-Complex01.xlsx");
  NEED_CORPUS(in);
  auto saved = apply(in, {{K::kTabColor, 0, 0, 0, "FF00B050"}});
  ASSERT_TRUE(saved) << saved.message();
  auto x = saved->part("xl/worksheets/sheet1.xml");
  // Either form passes: sheetPr right after the root's start tag and before dimension, or sheetPr
  // anywhere in the part.
  EXPECT_TRUE(has(x, "mc:Ignorable=\"x14ac\"><sheetPr><tabColor rgb=\"FF00B050\"/></sheetPr><dimension") ||
              has(x, "<sheetPr><tabColor rgb=\"FF00B050\"/></sheetPr>")) << x.substr(0, 600);
  // A later colour edit replaces the earlier one in the same tabColor, leaving no trace of
  // FF00B050.
  saved = apply(in, {{K::kTabColor, 0, 0, 0, "FF00B050"}, {K::kTabColor, 0, 0, 0, "FFFF0000"}});
  ASSERT_TRUE(saved) << saved.message();
  x = saved->part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(has(x, "<sheetPr><tabColor rgb=\"FFFF0000\"/></sheetPr>") && !has(x, "FF00B050")) << x.substr(0, 600);
  saved = apply(in, {{K::kTabColor, 0, 0, 0, "FF00B050"}, {K::kTabColor, 0, 0, 0, ""}});
  ASSERT_TRUE(saved) << saved.message();
  // Clearing the colour empties sheetPr but keeps the element.
  EXPECT_TRUE(has(saved->part("xl/worksheets/sheet1.xml"), "<sheetPr></sheetPr>"));
  EXPECT_FALSE(apply(in, {{K::kTabColor, 0, 0, 0, "red"}}));
}

// Formats made on the ribbon: a font, fill and border join their lists, the xf names them, and
// the base's alignment stays unless it is replaced.
TEST(SheetNewStyles, FontsFillsBordersAndAlignmentJoinTheStyleSheet) {
  auto in = corpus_file("xlsx/oxsdk-Complex01.xlsx");
  NEED_CORPUS(in);
  // The first two fields are the base xf to copy and the number format id, which shows as
  // numFmtId="10" in boxed's xf below.
  sheet::NewStyle bold{2, 0, ""};
  bold.font = "<font><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><name val=\"Calibri\"/></font>";
  bold.fill =
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill>";
  sheet::NewStyle boxed{2, 10, ""};
  boxed.border =
      "<border><left style=\"thin\"/><right style=\"thin\"/><top/><bottom/><diagonal/></border>";
  boxed.alignment = "<alignment horizontal=\"center\" textRotation=\"90\"/>";
  // A format built on one made before it (bold, then centred) keeps what that one had.
  sheet::NewStyle centred{4, 0, ""};
  centred.alignment = "<alignment horizontal=\"center\"/>";
  auto saved = sheet::patch_workbook(in, {}, {.new_styles = {bold, boxed, centred}});
  ASSERT_TRUE(saved) << saved.message();
  auto x = Saved{*saved}.part("xl/styles.xml");
  // The counts show what was appended: one font (6 fonts, new id 5), one fill (id 2), one border
  // (id 1) and three xfs. So the sheet had four xfs, and bold, boxed and centred take indices 4, 5
  // and 6. centred's base 4 is bold, which is why it carries fontId 5 and fillId 2 with its own
  // alignment in place of wrapText.
  EXPECT_TRUE(has(x, "<fonts count=\"6\"") &&
              has(x, "<color rgb=\"FFFF0000\"/><name val=\"Calibri\"/></font></fonts>"))
      << x;
  EXPECT_TRUE(has(x, "<fills count=\"3\"") && has(x, "<borders count=\"2\"") &&
              has(x, "<cellXfs count=\"7\""))
      << x;
  // bold sets no alignment of its own, so it keeps the base's wrapText alignment.
  EXPECT_TRUE(has(x,
                  "<xf borderId=\"0\" xfId=\"0\" applyAlignment=\"1\" applyFill=\"1\" "
                  "applyFont=\"1\" applyNumberFormat=\"1\" fillId=\"2\" fontId=\"5\" "
                  "numFmtId=\"0\"><alignment wrapText=\"1\"/></xf>"))
      << x;
  EXPECT_TRUE(
      has(x,
          "<xf fontId=\"0\" fillId=\"0\" xfId=\"0\" applyBorder=\"1\" applyNumberFormat=\"1\" "
          "borderId=\"1\" numFmtId=\"10\" applyAlignment=\"1\"><alignment horizontal=\"center\" "
          "textRotation=\"90\"/></xf>"))
      << x;
  EXPECT_TRUE(has(x,
                  "<xf borderId=\"0\" xfId=\"0\" applyFill=\"1\" applyFont=\"1\" fillId=\"2\" "
                  "fontId=\"5\" applyNumberFormat=\"1\" numFmtId=\"0\" "
                  "applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf></cellXfs>"))
      << x;
  // Alone, centred names xf 4, which exists only once bold is added before it in the same list.
  EXPECT_FALSE(sheet::patch_workbook(in, {}, {.new_styles = {centred}}));  // no format 4 yet
  sheet::NewStyle damaged{0, 0, ""};
  // Each broken piece fails the whole patch: an unclosed font, two fills where one is expected, a
  // prefixed element, and a border given as a font.
  for (std::string bad : {"<font><b/>", "<fill/><fill/>", "<x:font/>", "<border/>"}) {
    damaged.font = bad;
    EXPECT_FALSE(sheet::patch_workbook(in, {}, {.new_styles = {damaged}})) << bad;
  }
}

}  // namespace
