// Cells inserted or deleted with a shift (a band of cells, not whole rows or columns): the
// hyperlinks, conditional formats and validations anchored to them move with them.
#include <gtest/gtest.h>

#include <string>

#include "core/zip.hpp"
#include "sheet/structure.hpp"

namespace {

using namespace kavu;

TEST(SheetShiftCells, RangeListsMoveInsideTheBandOnly) {
  struct Case {
    const char* list;
    bool rows;
    int at, count, lo, hi;
    const char* want;
  };
  const Case cases[] = {
      // Down by 2 from row 3 in columns B:C.
      {"B3", true, 2, 2, 1, 2, "B5"},
      {"A3 D3 B1", true, 2, 2, 1, 2, "A3 D3 B1"},        // beside the band or above the shift
      {"A3:D4", true, 2, 2, 1, 2, "A3:A4 B5:C6 D3:D4"},  // split at the band's edges
      {"B2:C9", true, 2, 2, 1, 2, "B2:C11"},
      {"B:B 5:5", true, 2, 2, 1, 2, "B:B 5:5"},  // whole lines are not a band's to move
      // Up by 2 (deleted rows 3-4) in columns B:C.
      {"B3:C4", true, 2, -2, 1, 2, ""},
      {"B3:C6 B9", true, 2, -2, 1, 2, "B3:C4 B7"},
      // Left by 1 (deleted column B) in rows 2-3.
      {"B2 C2:D3 C1", false, 1, -1, 1, 2, "B2:C3 C1"},
      // Right by 3 from column A in row 1, at the sheet's edge.
      {"XFC1 A1", false, 0, 3, 0, 0, "D1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sheet::shift_band_ranges(c.list, c.rows, c.at, c.count, c.lo, c.hi), c.want)
        << c.list << " " << c.at << " " << c.count;
  }
}

core::Bytes book(const std::string& sheet) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  core::ZipWriter z;
  z.add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  z.add("_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  z.add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  z.add("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"" +
            rel.substr(0, rel.size() - 1) +
            "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  z.add("xl/worksheets/sheet1.xml", sheet);
  return z.finish();
}

std::string sheet_of(const core::Bytes& package) {
  auto zip = core::ZipReader::open(package);
  auto b = zip->read("xl/worksheets/sheet1.xml");
  return std::string(b->begin(), b->end());
}

TEST(SheetShiftCells, HyperlinksRulesAndValidationsFollowTheirCells) {
  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><sheetData/>"
      "<conditionalFormatting sqref=\"B2:B4 E2\"><cfRule type=\"expression\" priority=\"1\">"
      "<formula>B2&gt;0</formula></cfRule></conditionalFormatting>"
      "<conditionalFormatting sqref=\"C3\"><cfRule type=\"expression\" priority=\"2\">"
      "<formula>TRUE</formula></cfRule></conditionalFormatting>"
      "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"A1:C3\">"
      "<formula1>1</formula1></dataValidation></dataValidations>"
      "<hyperlinks><hyperlink ref=\"B3\" location=\"S!A1\"/><hyperlink ref=\"E3\" "
      "location=\"S!A1\"/></hyperlinks>"
      "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings "
      "xmlns:x14=\"urn:x14\"><x14:conditionalFormatting><xm:sqref>B3 F9</xm:sqref>"
      "</x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst></worksheet>";
  using K = sheet::StructureEdit::Kind;
  // B3:C3 inserted with a shift down.
  sheet::StructureEdit down{
      .kind = K::kShiftCells, .sheet = 0, .at = 2, .count = 1, .text = "row 1 2"};
  auto saved = sheet::apply_structure(book(sheet), {down});
  ASSERT_TRUE(saved) << saved.message();
  auto x = sheet_of(*saved);
  EXPECT_NE(x.find("<conditionalFormatting sqref=\"B2:B5 E2\">"), std::string::npos) << x;
  EXPECT_NE(x.find("<conditionalFormatting sqref=\"C4\">"), std::string::npos) << x;
  EXPECT_NE(x.find("sqref=\"A1:A3 B1:C4\""), std::string::npos) << x;
  EXPECT_NE(x.find("<hyperlink ref=\"B4\""), std::string::npos) << x;
  EXPECT_NE(x.find("<hyperlink ref=\"E3\""), std::string::npos) << x;
  EXPECT_NE(x.find("<xm:sqref>B4 F9</xm:sqref>"), std::string::npos) << x;
  // B3:C3 deleted with a shift up: the rule and the link on C3 and B3 go with their cells.
  sheet::StructureEdit up = down;
  up.count = -1;
  saved = sheet::apply_structure(book(sheet), {up});
  ASSERT_TRUE(saved) << saved.message();
  x = sheet_of(*saved);
  EXPECT_EQ(x.find("priority=\"2\""), std::string::npos) << x;
  EXPECT_EQ(x.find("<hyperlink ref=\"B3\""), std::string::npos) << x;
  EXPECT_NE(x.find("<hyperlink ref=\"E3\""), std::string::npos) << x;
  EXPECT_NE(x.find("<conditionalFormatting sqref=\"B2:B3 E2\">"), std::string::npos) << x;
  // A shift that names no band is refused.
  sheet::StructureEdit bad = down;
  bad.text = "diagonal";
  EXPECT_FALSE(sheet::apply_structure(book(sheet), {bad}));
}

}  // namespace
