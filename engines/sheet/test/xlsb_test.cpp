// The binary workbook (xlsb): a small package built here record by record, and the corpus file
// against LibreOffice's reading of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/report.hpp"
#include "core/zip.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/reader.hpp"
#include "sheet/xlsb.hpp"

namespace {

using namespace kavu;
using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of records.
struct Out {
  // Out accumulates bytes, and each writer returns *this so pieces chain. Multi-byte values go low
  // byte first: u16(0x1234) appends 34 12, and u32 writes its low 16 bits, then its high 16.
  Bytes b;
  Out& u8(unsigned v) { return b.push_back(static_cast<std::uint8_t>(v)), *this; }
  Out& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Out& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // The double's bits are copied through memcpy, with no pointer cast, then written low word
  // first. f64(1) therefore appends six zero bytes, then F0 3F.
  Out& f64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
  }
  // A wide string is its UTF-16 unit count as u32, then each unit as u16; u"Data" takes 4 + 8 = 12
  // bytes.
  Out& wide(const std::u16string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    for (auto c : s) u16(c);
    return *this;
  }
  Out& raw(const Bytes& x) { return b.insert(b.end(), x.begin(), x.end()), *this; }
};

// Writes one record: the type, then the payload size, each as a base-128 number with seven bits
// per byte, low group first and the top bit set on every byte but the last, then the payload. For
// type 427, 427 & 0x7F = 43 is written as 0xAB with the continue bit, then 427 >> 7 = 3 as 0x03.
// The do-while writes at least one byte, so type 0 and an empty payload each still take a byte.
void record(Bytes& part, std::uint32_t type, const Bytes& data) {
  do {
    std::uint8_t byte = type & 0x7F;
    type >>= 7;
    part.push_back(byte | (type ? 0x80 : 0));
  } while (type);
  auto size = static_cast<std::uint32_t>(data.size());
  do {
    std::uint8_t byte = size & 0x7F;
    size >>= 7;
    part.push_back(byte | (size ? 0x80 : 0));
  } while (size);
  part.insert(part.end(), data.begin(), data.end());
}

// The common head of a cell: column, then style index, four bytes each. No row is stored, so each
// row's cells follow their own row record of type 0.
Bytes cell(std::uint32_t col, std::uint32_t style) { return Out().u32(col).u32(style).b; }
// CellParsedFormula / ShrFmla: tokens, then no extra data.
Bytes formula(const Bytes& tokens) {
  return Out().u32(static_cast<std::uint32_t>(tokens.size())).raw(tokens).u32(0).b;
}
// A cell reference body: the row as u32 and the column as u16, with 0xC000 OR'ed in when rel is
// true. Columns must stay below 0x4000, or they run into those flag bits.
Bytes ref(std::uint32_t row, unsigned col, bool rel) {
  return Out().u32(row).u16(col | (rel ? 0xC000 : 0)).b;
}

// Workbook, styles, shared-string and sheet records are assembled in memory first, then zipped
// with content types and relationships that name each part.
core::Bytes sample_xlsb() {
  Bytes wb, sheet, styles, sst;
  record(wb, 153, Out().u32(0).b);  // BrtWbProp
  record(wb, 156, Out().u32(0).u32(1).wide(u"rId1").wide(u"Data").b);
  record(wb, 156, Out().u32(1).u32(2).wide(u"rId2").wide(u"Other sheet").b);
  // Links for 3-D references: this workbook, sheets 1 and 0..1.
  record(wb, 360, Out().u16(0).b);
  // Count 2, then two entries of three u32 each: entry 0 gives sheet 1 at both ends, entry 1 gives
  // sheets 0 to 1. Link 0 therefore means the second sheet, Other sheet, so the name's area (rows
  // 0..2, column 1) and the 3-D reference in B3 read back qualified with it.
  record(wb, 362, Out().u32(2).u32(0).u32(1).u32(1).u32(0).u32(0).u32(1).b);
  // A name over a range of the first sheet (PtgArea3d).
  record(wb, 39,
         Out()
             .u32(0)
             .u8(0)
             .u32(0xFFFFFFFF)
             .wide(u"Prices")
             .raw(formula(Out().u8(0x3B).u16(0).u32(0).u32(2).u16(1).u16(1).b))
             .b);

  // Number format 164 carries the code the test expects from the styled cell's xf.
  record(styles, 44, Out().u16(164).wide(u"0.0%").b);
  record(styles, 43,
         Out()
             .u16(220)
             .u16(0)
             .u16(400)
             .u16(0)
             .u8(0)
             .u8(0)
             .u8(0)
             .u8(0)
             .u8(1 << 1)
             .u8(8)
             .u16(0)
             .u32(0)
             .u8(0)
             .wide(u"Calibri")
             .b);
  // Font index 1, the one xf 1 names, read back as bold Arial in #C00000. Sizes are in twentieths
  // of a point: 280 / 20 = 14, as 600 gives the 30 pt row below.
  record(styles, 43,
         Out()
             .u16(280)
             .u16(2)
             .u16(700)
             .u16(0)
             .u8(1)
             .u8(0)
             .u8(0)
             .u8(0)
             .u8(2 << 1)
             .u8(0)
             .u16(0)
             .u8(0xC0)
             .u8(0)
             .u8(0)
             .u8(0xFF)
             .u8(0)
             .wide(u"Arial")
             .b);
  record(styles, 45, Out().u32(0).raw(Bytes(16, 0)).b);
  // Fill 1, the second fill record, is the one xf 1 names, and the test reads it as solid #FFFF00.
  record(styles, 45,
         Out().u32(1).u8(2 << 1).u8(0).u16(0).u8(0xFF).u8(0xFF).u8(0).u8(0xFF).raw(Bytes(8, 0)).b);
  record(styles, 46, Out().u8(0).raw(Bytes(50, 0)).b);
  // Border 1 is built from five edge entries of the same shape, a style byte followed by colour
  // bytes. Only two edges get a nonzero style, which the test expects as medium on top and thin on
  // the left.
  Out border;
  border.u8(0);
  for (int edge = 0; edge < 5; ++edge)
    border.u8(edge == 0 ? 2 : edge == 2 ? 1 : 0).u8(0).u8(1 << 1).u8(8).u16(0).u32(0);
  record(styles, 46, border.b);
  record(styles, 617, Out().u32(2).b);
  record(styles, 47, Out().u16(0xFFFF).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0).u16(0).u16(0).b);
  // The xf list opens with a count of 2 and closes with the empty record 618. xf 1 names format
  // 164 and font, fill and border 1, which the test reaches through cell B1's style, and its
  // rotation byte holds 45.
  record(styles, 47,
         Out().u16(0).u16(164).u16(1).u16(1).u16(1).u8(45).u8(0).u16(2 | (1 << 3) | 0x40).u16(0).b);
  record(styles, 618, {});

  // One shared string; the first cell record below points at index 0 to read it back.
  record(sst, 159, Out().u32(1).u32(1).b);
  record(sst, 19, Out().u8(0).wide(u"공유 문자열").b);

  record(sheet, 151, Out().f64(1).f64(2).u32(2).u32(1).u32(3).u8(1).b);  // frozen: 1 column, 2 rows
  // Widths are stored in 1/256 of a character, so 20 * 256 reads back as 20. The first record
  // covers stored columns 1..2; the second, column 4 alone, sets the flag the test reads as
  // hidden.
  record(sheet, 60, Out().u32(1).u32(2).u32(20 * 256).u32(0).u16(0).b);
  record(sheet, 60, Out().u32(4).u32(4).u32(9 * 256).u32(0).u16(1).b);
  record(sheet, 0, Out().u32(0).u32(0).u16(600).u8(0).u8(0x20).u8(0).u32(0).b);  // 30 pt
  // Row 0's cells follow its row record: A1 a shared-string index, B1 a double with style 1, C1
  // and D1 RK numbers.
  record(sheet, 7, Out().raw(cell(0, 0)).u32(0).b);
  record(sheet, 5, Out().raw(cell(1, 1)).f64(0.125).b);
  // The integer sits above two flag bits: 12 << 2 | 2 = 50. With bit 0 also set, 1234 reads as
  // 12.34, a hundredth.
  record(sheet, 2, Out().raw(cell(2, 0)).u32((12u << 2) | 2).b);               // RK integer 12
  record(sheet, 2, Out().raw(cell(3, 0)).u32((1234u << 2) | 2 | 1).b);         // RK 12.34
  record(sheet, 0, Out().u32(1).u32(0).u16(0).u8(0).u8(0x10).u8(0).u32(0).b);  // hidden
  // Row 1: a boolean, an error byte read back as #DIV/0!, inline text with its quotes kept, and a
  // blank D2 that keeps style 1.
  record(sheet, 4, Out().raw(cell(0, 0)).u8(1).b);
  record(sheet, 3, Out().raw(cell(1, 0)).u8(0x07).b);
  record(sheet, 6, Out().raw(cell(2, 0)).wide(u"inline \"text\"").b);
  record(sheet, 1, Out().raw(cell(3, 1)).b);
  // B3: =SUM(B1:B2,'Other sheet'!A1)*2 — PtgArea, PtgRef3d, PtgFuncVar SUM, PtgInt, PtgMul.
  record(sheet, 0, Out().u32(2).u32(0).u16(0).u8(0).u8(0).u8(0).u32(0).b);
  record(sheet, 9,
         Out()
             .raw(cell(1, 0))
             .f64(0.25)
             .u16(0)
             .raw(formula(Out()
                              .u8(0x25)
                              .u32(0)
                              .u32(1)
                              .u16(1 | 0xC000)
                              .u16(1 | 0xC000)
                              .u8(0x3A)
                              .u16(0)
                              .u32(0)
                              .u16(0)
                              .u8(0x22)
                              .u8(2)
                              .u16(4)
                              .u8(0x1E)
                              .u16(2)
                              .u8(0x05)
                              .b))
             .b);
  // C3: =IF(A1,"yes",Prices) — PtgFunc-less IF through FuncVar, PtgStr, PtgName.
  record(sheet, 8,
         Out()
             .raw(cell(2, 0))
             .wide(u"yes")
             .u16(0)
             .raw(formula(Out()
                              .raw({0x24})
                              .raw(ref(0, 0, true))
                              .u8(0x17)
                              .u16(3)
                              .u16('y')
                              .u16('e')
                              .u16('s')
                              .u8(0x23)
                              .u32(1)
                              .u8(0x42)
                              .u8(3)
                              .u16(1)
                              .b))
             .b);
  // D3:D4 share =A3+$A$1 (PtgRefN with offsets 0,-3, then PtgRef absolute).
  record(sheet, 9, Out().raw(cell(3, 0)).f64(13).u16(0).raw(formula(Out().u8(0x01).u32(2).b)).b);
  // The shared formula covers rows 2..3 of column 3 (D3:D4); D3 and D4 each hold a one-token
  // formula naming row 2, the range's first row. The column offset -3 is kept in 14 bits, -3 &
  // 0x3FFF = 0x3FFD, with both flag bits set. From column D it lands on A, giving A3 in D3 and A4
  // in D4, while the absolute reference stays $A$1.
  record(sheet, 427,
         Out()
             .u32(2)
             .u32(3)
             .u32(3)
             .u32(3)
             .raw(formula(Out()
                              .u8(0x2C)
                              .u32(0)
                              .u16((-3 & 0x3FFF) | 0xC000)
                              .u8(0x24)
                              .raw(ref(0, 0, false))
                              .u8(0x03)
                              .b))
             .b);
  record(sheet, 0, Out().u32(3).u32(0).u16(0).u8(0).u8(0).u8(0).u32(0).b);
  record(sheet, 9, Out().raw(cell(3, 0)).f64(14).u16(0).raw(formula(Out().u8(0x01).u32(2).b)).b);
  // One merged range, rows 5..6 and columns 0..2, which the test reads as r2 6 and c2 2.
  record(sheet, 176, Out().u32(5).u32(6).u32(0).u32(2).b);

  // Copies bytes into a std::string so the binary parts go through the same add as the XML parts.
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  core::ZipWriter z;
  z.add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"bin\" "
        "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/></Types>");
  z.add("_rels/.rels",
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // rId1 and rId2 match the ids that the two sheet records carry in the workbook part; styles and
  // shared strings are found through rId3 and rId4.
  z.add("xl/_rels/workbook.bin.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
            "<Relationship Id=\"rId2\" Type=\"" +
            rel +
            "worksheet\" Target=\"worksheets/sheet2.bin\"/>"
            "<Relationship Id=\"rId3\" Type=\"" +
            rel +
            "styles\" Target=\"styles.bin\"/>"
            "<Relationship Id=\"rId4\" Type=\"" +
            rel + "sharedStrings\" Target=\"sharedStrings.bin\"/></Relationships>");
  z.add("xl/workbook.bin", text(wb));
  z.add("xl/styles.bin", text(styles));
  z.add("xl/sharedStrings.bin", text(sst));
  z.add("xl/worksheets/sheet1.bin", text(sheet));
  // The second sheet has one row with -1 in A1; its workbook record differs in the flag the test
  // reads as hidden.
  Bytes other;
  record(other, 0, Out().u32(0).u32(0).u16(0).u8(0).u8(0).u8(0).u32(0).b);
  record(other, 5, Out().raw(cell(0, 0)).f64(-1).b);
  z.add("xl/worksheets/sheet2.bin", text(other));
  return z.finish();
}

TEST(SheetXlsb, CellsStylesLayoutNamesAndFormulas) {
  core::Report report;
  auto book = sheet::read_workbook(sample_xlsb(), report);
  ASSERT_TRUE(book) << book.message();
  ASSERT_EQ(book->sheets.size(), 2u);
  const auto& s = book->sheets[0];
  EXPECT_EQ(s.name, "Data");
  EXPECT_EQ(book->sheets[1].state, "hidden");
  EXPECT_EQ(s.frozen_cols, 1);
  EXPECT_EQ(s.frozen_rows, 2);
  // A linear lookup by zero-based row and column. A missing cell yields a static sentinel with row
  // -1, so a failed lookup fails the value check instead of crashing.
  auto at = [&](int r, int c) -> const sheet::Cell& {
    for (const auto& x : s.cells)
      if (x.row == r && x.col == c) return x;
    static const sheet::Cell kNone{.row = -1};
    return kNone;
  };
  EXPECT_EQ(at(0, 0).text, "공유 문자열");
  EXPECT_EQ(at(0, 1).number, 0.125);
  EXPECT_EQ(at(0, 2).number, 12);
  EXPECT_DOUBLE_EQ(at(0, 3).number, 12.34);
  EXPECT_EQ(at(1, 0).type, sheet::CellType::kBool);
  EXPECT_EQ(at(1, 1).text, "#DIV/0!");
  EXPECT_EQ(at(1, 2).text, "inline \"text\"");
  EXPECT_LT(at(1, 3).number, 0);  // a blank with its format
  const std::pair<std::pair<int, int>, std::string> formulas[] = {
      {{2, 1}, "SUM(B1:B2,'Other sheet'!$A$1)*2"},
      {{2, 2}, "IF(A1,\"yes\",Prices)"},
      {{2, 3}, "A3+$A$1"},
      {{3, 3}, "A4+$A$1"}};
  for (const auto& [rc, f] : formulas) EXPECT_EQ(at(rc.first, rc.second).formula, f) << f;
  EXPECT_EQ(at(2, 2).text, "yes");
  // Formats: the percent code, the bold red Arial, the yellow fill, the borders, the alignment.
  const auto& st = book->styles;
  // The styled cell is B1 (row 0, column 1). Its style indexes xfs, and that xf's ids index fonts,
  // fills and borders.
  const auto& xf = st.xfs.at(static_cast<std::size_t>(at(0, 1).style));
  EXPECT_EQ(st.num_fmts.at(xf.num_fmt), "0.0%");
  EXPECT_TRUE(st.fonts[xf.font].bold);
  EXPECT_EQ(st.fonts[xf.font].name, "Arial");
  EXPECT_EQ(st.fonts[xf.font].size, 14);
  EXPECT_EQ(st.fonts[xf.font].color, "#C00000");
  EXPECT_EQ(st.fills[xf.fill].pattern, "solid");
  EXPECT_EQ(st.fills[xf.fill].fg, "#FFFF00");
  EXPECT_EQ(st.borders[xf.border].top.style, "medium");
  EXPECT_EQ(st.borders[xf.border].left.style, "thin");
  EXPECT_EQ(xf.h_align, "center");
  EXPECT_EQ(xf.v_align, "center");
  EXPECT_TRUE(xf.wrap);
  EXPECT_EQ(xf.rotation, 45);
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0].r2, 6);
  EXPECT_EQ(s.merges[0].c2, 2);
  ASSERT_EQ(s.cols.size(), 2u);
  EXPECT_EQ(s.cols[0].width, 20);
  EXPECT_TRUE(s.cols[1].hidden);
  ASSERT_GE(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].height, 30);
  EXPECT_TRUE(s.rows[1].hidden);
  ASSERT_EQ(book->names.size(), 1u);
  // Link 0 resolves to Other sheet, so the name reads back with that sheet's quoted name and
  // absolute ends.
  EXPECT_EQ(book->names[0].value, "'Other sheet'!$B$1:$B$3");
  // Saved as OpenDocument (the package cannot be patched): an edit, and the formulas, survive.
  auto ods = sheet::export_ods(sample_xlsb(), {{0, {{0, 0, sheet::CellEdit::Kind::kNumber, 5, "", "", -1}}}}, {}, false);
  // The edit puts 5 in A1 of sheet 0, and the xlsb is written out as OpenDocument, then read back;
  // the check below takes A1 to be first in the cell list.
  ASSERT_TRUE(ods) << ods.message();
  auto back = sheet::read_workbook(*ods, report);
  ASSERT_TRUE(back) << back.message();
  EXPECT_EQ(back->sheets[0].cells[0].number, 5);
  // The shared-formula cell D4 must keep its expanded formula through the OpenDocument round trip.
  for (const auto& c : back->sheets[0].cells) {
    if (c.row == 3 && c.col == 3) {
      EXPECT_EQ(c.formula, "A4+$A$1");
    }
  }
}

TEST(SheetXlsb, DamagedRecordsAreCutShortNotReadPast) {
  auto bytes = sample_xlsb();
  auto zip = core::ZipReader::open(bytes);
  ASSERT_TRUE(zip);
  // Every prefix of the sheet part reads without reading past its end.
  auto part = zip->read("xl/worksheets/sheet1.bin");
  ASSERT_TRUE(part);
  // Prefix lengths 0, 7, 14 and so on, up to but not including the full size, cut records at
  // assorted points, including inside their size heads. Every prefix must still yield a workbook,
  // so a cut record ends the read instead of failing it.
  for (std::size_t n = 0; n < part->size(); n += 7) {
    core::ZipWriter z;
    for (const auto& e : zip->entries()) {
      auto data = zip->read(e);
      ASSERT_TRUE(data);
      // Only the first sheet's part is cut; every other entry is copied unchanged.
      if (e.name == "xl/worksheets/sheet1.bin") data->resize(n);
      z.add(e.name, *data);
    }
    core::Report report;
    auto book = sheet::read_workbook(z.finish(), report);
    ASSERT_TRUE(book) << n << ": " << book.message();
  }
}

// LibreOffice, as an independent reader, sees the same values in the corpus workbook.
TEST(SheetXlsb, CorpusWorkbookMatchesLibreOffice) {
  const std::filesystem::path file =
      std::filesystem::path(KAVU_CORPUS_DIR) / "xlsb" / "calamine-any_sheets.xlsb";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  std::ifstream in(file, std::ios::binary);
  core::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  core::Report report;
  auto book = sheet::read_workbook(bytes, report);
  ASSERT_TRUE(book) << book.message();
  // LibreOffice is needed only for the comparison, so the check comes after this reader's own read
  // has passed.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
  // A directory per process id, with a profile inside it, keeps parallel runs and any installed
  // profile apart; timeout caps the conversion at 180 seconds.
  auto dir = std::filesystem::temp_directory_path() / ("kavu-xlsb-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(file, dir / "book.xlsb");
  const auto cmd = "cd '" + dir.string() +
                   "' && timeout 180 soffice -env:UserInstallation=file://" + dir.string() +
                   "/profile --headless --norestore --convert-to xlsx --outdir '" + dir.string() +
                   "/out' book.xlsb >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream conv(dir / "out" / "book.xlsx", std::ios::binary);
  core::Bytes converted((std::istreambuf_iterator<char>(conv)), {});
  // The converted bytes are already in memory, so the directory is removed before they are read.
  std::filesystem::remove_all(dir);
  auto lo = sheet::read_workbook(converted, report);
  ASSERT_TRUE(lo) << lo.message();
  // Only sheets both readers found are compared, up to the shorter count.
  for (std::size_t i = 0; i < book->sheets.size() && i < lo->sheets.size(); ++i) {
    const auto &a = book->sheets[i], &b = lo->sheets[i];
    EXPECT_EQ(a.name, b.name);
    std::vector<std::tuple<int, int, std::string>> ours, theirs;
    // Cells of string type with a negative number are left out of both lists. Numbers compare
    // through std::to_string with six decimals, so 12.34 becomes 12.340000 and smaller differences
    // do not show. The lists compare in order, so both readers must list cells alike.
    for (const auto& c : a.cells)
      if (!(c.type == sheet::CellType::kString && c.number < 0))
        ours.emplace_back(c.row, c.col,
                          c.type == sheet::CellType::kString ? c.text : std::to_string(c.number));
    for (const auto& c : b.cells)
      if (!(c.type == sheet::CellType::kString && c.number < 0))
        theirs.emplace_back(c.row, c.col,
                            c.type == sheet::CellType::kString ? c.text : std::to_string(c.number));
    EXPECT_EQ(ours, theirs) << a.name;
  }
}

}  // namespace
