// Saving as "cell": SpreadsheetML elements with the "x:" prefix, the macro-enabled workbook type,
// and the package read back by our reader and by LibreOffice, also after a second save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/cell_export.hpp"
#include "sheet/reader.hpp"
#include "sheet/test/libreoffice.hpp"

namespace {

using namespace kavu;

core::Bytes file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return core::Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string part(const core::Bytes& package, const std::string& name) {
  auto zip = core::ZipReader::open(package);
  if (!zip) return {};
  auto b = zip->read(name);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

const sheet::Cell* find(const sheet::Sheet& s, int r, int c) {
  for (const auto& x : s.cells)
    if (x.row == r && x.col == c) return &x;
  return nullptr;
}

TEST(SheetCellExport, SpreadsheetElementsGetThePrefixAndNothingElse) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?>\n<worksheet xmlns=\"" + main +
           "\" xmlns:r=\"urn:r\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
           "</sheetData><drawing r:id=\"rId1\"/></worksheet>",
       "<?xml version=\"1.0\"?>\n<x:worksheet xmlns:x=\"" + main +
           "\" xmlns:r=\"urn:r\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v>"
           "</x:c></x:row></x:sheetData><x:drawing r:id=\"rId1\"/></x:worksheet>"},
      // Other vocabularies, prefixed or declared as the default inside, are left alone; so are
      // comments, CDATA and attribute values holding markup characters.
      {"<sst xmlns='" + main +
           "' xmlns:mc=\"urn:mc\"><si><t a=\"x>y\">a&lt;b</t></si><!-- <si> "
           "--><mc:AlternateContent>"
           "<mc:Choice><ext xmlns=\"urn:other\"><inner/></ext></mc:Choice></mc:AlternateContent>"
           "<![CDATA[<si>]]></sst>",
       "<x:sst xmlns:x='" + main +
           "' xmlns:mc=\"urn:mc\"><x:si><x:t a=\"x>y\">a&lt;b</x:t></x:si><!-- <si> "
           "--><mc:AlternateContent><mc:Choice><ext xmlns=\"urn:other\"><inner/></ext></mc:Choice>"
           "</mc:AlternateContent><![CDATA[<si>]]></x:sst>"},
      // Already prefixed: unchanged.
      {"<x:workbook xmlns:x=\"" + main + "\"><x:sheets/></x:workbook>",
       "<x:workbook xmlns:x=\"" + main + "\"><x:sheets/></x:workbook>"},
  };
  for (const auto& c : cases) {
    auto got = sheet::prefix_part(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.message();
    EXPECT_EQ(*got, c.out);
  }
  // "x" bound to something else, and broken markup, are refused rather than mangled.
  for (std::string bad :
       {"<workbook xmlns=\"" + main + "\" xmlns:x=\"urn:x\"/>",
        "<workbook xmlns=\"" + main + "\"><sheets a=\"1/>", std::string("<workbook><!-- open")}) {
    EXPECT_FALSE(sheet::prefix_part(bad)) << bad;
  }
}

// A corpus workbook saved as "cell" with an edit, that file opened and saved as "cell" again with
// another edit: both read back by our reader with every part kept and every element prefixed.
// LibreOffice reads the second file with both edits.
TEST(SheetCellExport, CellFilesSaveAndReopenAsCell) {
  const std::filesystem::path xlsx =
      std::filesystem::path(KAVU_CORPUS_DIR) / "xlsx" / "xlsxw-formula_results01.xlsx";
  if (!std::filesystem::exists(xlsx)) GTEST_SKIP() << "no corpus";
  auto original = file_bytes(xlsx);
  core::Report report;
  auto book = sheet::read_workbook(original, report);
  ASSERT_TRUE(book);
  using K = sheet::CellEdit::Kind;
  auto first = sheet::export_cell(original, {{0, {{0, 5, K::kString, 0, "첫 저장", "", -1}}}}, {});
  ASSERT_TRUE(first) << first.message();
  auto second = sheet::export_cell(*first, {{0, {{1, 5, K::kNumber, 42, "", "", -1}}}}, {});
  ASSERT_TRUE(second) << second.message();
  auto names = [](const core::Bytes& b) {
    std::vector<std::string> out;
    auto zip = core::ZipReader::open(b);
    for (const auto& e : zip->entries()) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(*second), names(original));
  for (const core::Bytes* saved : {&*first, &*second}) {
    auto types = part(*saved, "[Content_Types].xml");
    EXPECT_NE(types.find("ContentType=\"" + sheet::main_content_type("cell")), std::string::npos);
    for (std::string p : {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
      auto text = part(*saved, p);
      ASSERT_FALSE(text.empty()) << p;
      // No element left without a prefix (the declaration aside).
      EXPECT_FALSE(std::regex_search(text, std::regex("<[A-Za-z][A-Za-z0-9]*[ />]"))) << p;
      EXPECT_NE(text.find("xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""),
                std::string::npos)
          << p;
    }
    auto back = sheet::read_workbook(*saved, report);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->prefix_note, "cell");
    ASSERT_EQ(back->sheets.size(), book->sheets.size());
    auto* edited = find(back->sheets[0], 0, 5);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->text, "첫 저장");
    for (const auto& c : book->sheets[0].cells) {
      auto* got = find(back->sheets[0], c.row, c.col);
      ASSERT_TRUE(got) << c.row << ":" << c.col;
      EXPECT_EQ(got->formula, c.formula);
      EXPECT_EQ(got->text, c.text);
    }
  }
  if (!sheet::test::have_libreoffice()) GTEST_SKIP() << "no LibreOffice";
  // LibreOffice does not know the extension; it tells the package by its content.
  auto converted = sheet::test::libreoffice_xlsx(*second, "book.cell");
  ASSERT_FALSE(converted.empty());
  auto lo = sheet::read_workbook(converted, report);
  ASSERT_TRUE(lo) << lo.message();
  ASSERT_EQ(lo->sheets.size(), book->sheets.size());
  auto* a = find(lo->sheets[0], 0, 5);
  auto* b = find(lo->sheets[0], 1, 5);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text, "첫 저장");
  EXPECT_DOUBLE_EQ(b->number, 42);
  for (const auto& c : book->sheets[0].cells) {
    auto* got = find(lo->sheets[0], c.row, c.col);
    ASSERT_TRUE(got) << c.row << ":" << c.col;
    EXPECT_EQ(got->formula.empty(), c.formula.empty()) << c.row << ":" << c.col;
  }
}

}  // namespace
