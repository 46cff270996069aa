// The Word engine against small packages made here (each shows one behaviour) and the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "word/word.hpp"

namespace {

using kavu::core::Bytes;
using kavu::core::ByteView;
using kavu::core::JsonValue;
using kavu::core::parse_json;

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Wraps `body` in a full document.xml. It declares the r, mc, wp and a namespaces that pictures
// and the header reference need. It closes with a sectPr that references header rIdH and gives the
// page size and margins the open test reads back.
std::string document(const std::string& body) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
         "<w:document xmlns:w=\"" + kW +
         R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><w:body>)" +
         body +
         R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1701" w:right="1440" w:bottom="1440" w:left="1440" w:header="851" w:footer="992"/></w:sectPr></w:body></w:document>)";
}

// A package with styles (a chain of three), numbering, a header, a picture and custom XML.
Bytes package(const std::string& body) {
  // Besides the body, the package holds a style chain Normal → H1 → H1x, a style Loop based on
  // itself, and list 7 over abstract list 3 with a start override. It also holds a header, a
  // picture that rIdP points to, and a customXml part that no relationship references.
  kavu::core::ZipWriter zip;
  zip.add(
      "[Content_Types].xml",
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  zip.add(
      "word/_rels/document.xml.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rIdN" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/><Relationship Id="rIdH" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/><Relationship Id="rIdP" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/p.png"/></Relationships>)");
  zip.add(
      "word/styles.xml",
      std::string("<w:styles xmlns:w=\"") + kW +
          R"("><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="20"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:color w:val="111111"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="H1x"><w:name w:val="Sub"/><w:basedOn w:val="H1"/><w:rPr><w:sz w:val="28"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Loop"><w:basedOn w:val="Loop"/></w:style></w:styles>)");
  zip.add(
      "word/numbering.xml",
      std::string("<w:numbering xmlns:w=\"") + kW +
          R"X("><w:abstractNum w:abstractNumId="3"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1)"/></w:lvl></w:abstractNum><w:num w:numId="7"><w:abstractNumId w:val="3"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="4"/></w:lvlOverride></w:num></w:numbering>)X");
  zip.add("word/header1.xml", std::string("<w:hdr xmlns:w=\"") + kW +
                                  R"("><w:p><w:r><w:t>머리말</w:t></w:r></w:p></w:hdr>)");
  // Eleven bytes, the size the open test expects for the one media entry.
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
  zip.add("word/media/p.png", ByteView(png, sizeof png), false);
  zip.add("customXml/item1.xml", "<data>kept</data>");
  zip.add("word/document.xml", document(body));
  return zip.finish();
}

// Maps every entry name to its bytes. Comparing two such maps checks names and contents regardless
// of entry order in the archive. An archive that does not open fails the test and gives an empty
// map.
std::map<std::string, Bytes> entries(const Bytes& docx) {
  std::map<std::string, Bytes> out;
  auto zip = kavu::core::ZipReader::open(docx);
  EXPECT_TRUE(zip.ok());
  if (!zip) return out;
  for (const auto& e : zip->entries()) out[e.name] = zip->read(e).value();
  return out;
}

// operator[] on the local copy makes a missing name read as an empty string.
std::string part(const Bytes& docx, const std::string& name) {
  auto all = entries(docx);
  return std::string(all[name].begin(), all[name].end());
}

// Records a failed open or an unparsable model as a test failure, and gives a default JsonValue in
// both cases.
JsonValue model_of(const Bytes& docx) {
  auto opened = kavu::word::open_docx(docx);
  EXPECT_TRUE(opened.ok()) << (opened ? "" : opened.message());
  if (!opened) return {};
  auto m = parse_json(opened->model);
  EXPECT_TRUE(m.ok());
  return m ? *m : JsonValue{};
}

// What the editor sends for a document it did not change: every block kept by number.
std::string keep_all(const JsonValue& model) {
  std::string out = R"({"body":[)";
  bool first = true;
  for (const auto& b : model["body"].array) {
    // Each block's element number "k" is passed through as it was read.
    out += (first ? "" : ",") + std::string(R"({"keep":)") + b["k"].dump() + "}";
    first = false;
  }
  return out + "]}";
}

// Five blocks: a heading styled H1x; a list paragraph with tabs, a bookmark, an italic run and a
// picture; a customXml wrapper; a one-row table whose only cell spans both grid columns; and a
// paragraph ending in a page break.
const std::string kBody =
    R"(<w:p><w:pPr><w:pStyle w:val="H1x"/></w:pPr><w:r><w:t>제목</w:t></w:r></w:p>)"
    R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="7"/></w:numPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs><w:jc w:val="left"/></w:pPr><w:bookmarkStart w:id="0" w:name="b"/><w:r><w:rPr><w:i/><w:lang w:val="ko-KR"/></w:rPr><w:t xml:space="preserve">첫 항목 </w:t></w:r><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/><a:graphic><a:graphicData><a:blip r:embed="rIdP"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:bookmarkEnd w:id="0"/></w:p>)"
    R"(<w:customXml w:element="x"><w:p><w:r><w:t>custom</w:t></w:r></w:p></w:customXml>)"
    R"(<w:tbl><w:tblPr><w:tblBorders><w:top w:val="single"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
    R"(<w:p><w:r><w:t>끝</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p>)";

TEST(WordOpen, ReadsSectionsStylesNumberingTablesPicturesAndHeaders) {
  auto m = model_of(package(kBody));
  const auto& body = m["body"].array;
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[0]["p"]["ps"].str(), "H1x");
  EXPECT_EQ(m["styles"]["p"]["H1x"]["r"]["sz"].num(), 28);  // own value wins
  EXPECT_TRUE(m["styles"]["p"]["H1x"]["r"]["b"].boolean);   // inherited from H1
  EXPECT_EQ(m["styles"]["p"]["H1x"]["p"]["jc"].str(), "center");
  EXPECT_EQ(m["styles"]["p"]["H1x"]["r"]["color"].str(), "111111");  // from Normal
  EXPECT_TRUE(m["styles"]["p"].has("Loop"));  // a loop ends, it does not hang
  EXPECT_EQ(m["styles"]["def"].str(), "Normal");
  // The num's startOverride of 4 takes the place of the abstract level's start of 1.
  EXPECT_EQ(m["numbering"]["7"]["lv"].array[0]["start"].num(), 4);
  EXPECT_EQ(m["numbering"]["7"]["lv"].array[0]["text"].str(), "%1)");
  EXPECT_EQ(body[1]["p"]["numId"].num(), 7);
  const auto& items = body[1]["c"].array;
  // bookmarkStart, the italic run, the picture and bookmarkEnd. The last of these is not checked.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["t"].str(), "keep");  // the bookmark
  EXPECT_EQ(items[1]["s"].str(), "첫 항목 ");
  EXPECT_TRUE(items[1]["r"]["i"].boolean);
  EXPECT_EQ(items[2]["t"].str(), "img");
  // The picture's relationship id is resolved to its path inside the package.
  EXPECT_EQ(items[2]["src"].str(), "word/media/p.png");
  EXPECT_EQ(items[2]["cx"].num(), 914400);
  // The customXml wrapper is kept as one opaque block, yet the paragraph inside it is still read.
  EXPECT_EQ(body[2]["t"].str(), "keep");
  EXPECT_EQ(body[2]["c"].array[0]["c"].array[0]["s"].str(), "custom");
  EXPECT_EQ(body[3]["t"].str(), "tbl");
  EXPECT_EQ(body[3]["rows"].array[0]["c"].array[0]["span"].num(), 2);
  EXPECT_TRUE(body[3]["borders"].boolean);
  EXPECT_EQ(body[4]["c"].array[1]["t"].str(), "pb");
  // The last section is the body's closing sectPr.
  const auto& sect = m["sections"].array.back();
  EXPECT_EQ(sect["w"].num(), 11906);
  EXPECT_EQ(sect["mt"].num(), 1701);
  // The header reference of type "default" gives a part name, and that part's paragraphs are read
  // under m["parts"].
  EXPECT_EQ(m["parts"][sect["hdr"]["default"].str()].array[0]["c"].array[0]["s"].str(), "머리말");
  // Opened again to reach the raw result, whose media entries pair a name with the bytes.
  auto opened = kavu::word::open_docx(package(kBody));
  ASSERT_EQ(opened->media.size(), 1u);
  EXPECT_EQ(opened->media[0].second.size(), 11u);
}

// With no body in the edits, the save must give back every entry with identical bytes.
TEST(WordSave, WithoutEditsEveryPartIsKeptByteForByte) {
  auto original = package(kBody);
  auto saved = kavu::word::save_docx(original, "{}");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(entries(*saved), entries(original));
}

// Listing every block by number must rebuild document.xml exactly, without touching any other
// part.
TEST(WordSave, KeptBlocksAreCopiedVerbatimAndOtherPartsUntouched) {
  auto original = package(kBody);
  auto saved = kavu::word::save_docx(original, keep_all(model_of(original)));
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(part(*saved, "word/document.xml"), part(original, "word/document.xml"));
  auto a = entries(original), b = entries(*saved);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, data] : a) EXPECT_EQ(b[name], data) << name;
}

TEST(WordSave, AnEditRewritesOnlyWhatItTouched) {
  auto original = package(kBody);
  auto m = model_of(original);
  // The list paragraph: centred now, its italic run's text changed; everything else kept.
  JsonValue p = m["body"].array[1];
  p.object["p"].object["jc"].string = "center";
  // The new text holds markup characters so the check below can confirm they are escaped.
  p.object["c"].array[1].object["s"].string = "바뀐 항목 <&>";
  // Block 0 is kept, block 1 is sent edited, and a paragraph with k -1 is added. Blocks 2–4 are
  // left out, so they are deleted. The tab in the new text must become a w:tab element.
  std::string edits = R"({"body":[{"keep":)" + m["body"].array[0]["k"].dump() + "}," + p.dump() +
                      R"(,{"t":"p","k":-1,"c":[{"t":"text","s":"새 문단\t끝"}]}]})";
  auto saved = kavu::word::save_docx(original, edits);
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = part(*saved, "word/document.xml");
  EXPECT_NE(xml.find("<w:pPr><w:pStyle w:val=\"H1x\"/></w:pPr><w:r><w:t>제목</w:t></w:r>"),
            std::string::npos);
  // The untouched pPr children keep their order; only jc's value changes.
  EXPECT_NE(
      xml.find(
          R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="7"/></w:numPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs><w:jc w:val="center"/>)"),
      std::string::npos)
      << xml;
  // The run's other properties, including lang, survive the text change.
  EXPECT_NE(
      xml.find(
          R"(<w:rPr><w:i/><w:lang w:val="ko-KR"/></w:rPr><w:t xml:space="preserve">바뀐 항목 &lt;&amp;&gt;</w:t>)"),
      std::string::npos)
      << xml;
  // Items the edit did not touch, the bookmark and the picture, keep their markup.
  EXPECT_NE(xml.find(R"(<w:bookmarkStart w:id="0" w:name="b"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<a:blip r:embed="rIdP"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<w:t xml:space="preserve">새 문단</w:t><w:tab/>)"), std::string::npos);
  EXPECT_EQ(xml.find("custom"), std::string::npos);              // the custom XML block was deleted
  EXPECT_NE(xml.find("<w:headerReference"), std::string::npos);  // the closing section stays
  // The result reads back with the edit.
  auto again = model_of(*saved);
  EXPECT_EQ(again["body"].array[1]["p"]["jc"].str(), "center");
  // Heading, list paragraph and the new paragraph; the custom block and the table are gone.
  EXPECT_EQ(again["body"].array.size(), 3u);
  EXPECT_EQ(entries(*saved)["word/media/p.png"], entries(original)["word/media/p.png"]);
}

TEST(WordSave, EditedTablesKeepTheirPropertiesAndNewRowsGetCells) {
  auto original = package(kBody);
  auto m = model_of(original);
  JsonValue t = m["body"].array[3];
  // The copied row and its first cell are marked new with k -1. Their paragraph keeps its number
  // but carries the text "B".
  JsonValue row = t["rows"].array[0];
  row.object["k"].number = -1;
  row.object["c"].array[0].object["k"].number = -1;
  row.object["c"].array[0].object["c"].array[0].object["c"].array[0].object["s"].string = "B";
  t.object["rows"].array.push_back(row);
  // Only the table is sent, so it becomes the whole body.
  auto saved = kavu::word::save_docx(original, std::string(R"({"body":[)") + t.dump() + "]}");
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = part(*saved, "word/document.xml");
  // The table properties survive. The original row's paragraph was sent in full, so it is written
  // anew with xml:space="preserve".
  EXPECT_NE(xml.find(R"(<w:tblBorders><w:top w:val="single"/></w:tblBorders>)"), std::string::npos);
  EXPECT_NE(
      xml.find(
          R"(<w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t xml:space="preserve">A</w:t>)"),
      std::string::npos);
  auto again = model_of(*saved);
  ASSERT_EQ(again["body"].array[0]["rows"].array.size(), 2u);
}

// Columns inserted and cells merged: the grid and the changed cells' properties are written
// anew (other cell properties kept in order), untouched cells keep their markup.
TEST(WordSave, TableStructureEditsRewriteGridAndChangedCellsOnly) {
  // Two columns. Row 1 holds A, with cnfStyle, tcW and shd, and B. Row 2 holds C, with no tcPr,
  // and D.
  const std::string table =
      R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"
      R"(<w:tr><w:tc><w:tcPr><w:cnfStyle w:val="100000000000"/><w:tcW w:w="3000" w:type="dxa"/><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc>)"
      R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr>)"
      R"(<w:tr><w:tc><w:p><w:r><w:t>C</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>D</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
  auto original = package(table);
  auto m = model_of(original);
  JsonValue t = m["body"].array[0];
  // Row 1: A and B merged into one cell over both columns, B's text moved into it.
  auto& r0 = t.object["rows"].array[0].object["c"].array;
  // B's paragraph is copied before pop_back removes B's cell.
  auto b_para = r0[1]["c"].array[0];
  r0[0].object["c"].array.push_back(b_para);
  // tcx marks the cell's properties as changed. The width of 6000 is the two 3000 columns
  // together.
  r0[0].object["tcx"] = parse_json("true").value();
  r0[0].object["span"] = parse_json("2").value();
  r0[0].object["w"] = parse_json("6000").value();
  r0.pop_back();
  // Row 2: C (a cell without properties) continued down from nothing: a new merge start.
  auto& r1 = t.object["rows"].array[1].object["c"].array;
  r1[0].object["tcx"] = parse_json("true").value();
  r1[0].object["vm"] = parse_json(R"("restart")").value();
  // gridx asks for the grid to be written anew, here with the same two widths.
  t.object["gridx"] = parse_json("true").value();
  t.object["grid"] = parse_json("[3000,3000]").value();
  // The paragraphs in the cells go back by number.
  for (auto& row : t.object["rows"].array)
    for (auto& cell : row.object["c"].array)
      for (auto& p : cell.object["c"].array)
        p = parse_json(R"({"keep":)" + p["k"].dump() + "}").value();
  // The saved table is checked against four expectations: A's cell, C's cell, D's cell and the
  // grid.
  auto saved = kavu::word::save_docx(original, std::string(R"({"body":[)") + t.dump() + "]}");
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = part(*saved, "word/document.xml");
  // The tcPr is rewritten in its original child order. cnfStyle stays, tcW takes the new width,
  // gridSpan goes before shd, and B's paragraph follows A's unchanged.
  EXPECT_NE(
      xml.find(
          R"(<w:tcPr><w:cnfStyle w:val="100000000000"/><w:tcW w:w="6000" w:type="dxa"/><w:gridSpan w:val="2"/><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr><w:p><w:r><w:t>A</w:t></w:r></w:p><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr>)"),
      std::string::npos)
      << xml;
  // A cell with no properties gets a new tcPr holding a tcW of 0 dxa and then the vMerge.
  EXPECT_NE(
      xml.find(
          R"(<w:tc><w:tcPr><w:tcW w:w="0" w:type="dxa"/><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>C</w:t></w:r></w:p></w:tc>)"),
      std::string::npos)
      << xml;
  // D was not changed, so its cell keeps its markup exactly.
  EXPECT_NE(
      xml.find(
          R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>D</w:t></w:r></w:p></w:tc>)"),
      std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"),
            std::string::npos);
  auto again = model_of(*saved);
  ASSERT_EQ(again["body"].array[0]["rows"].array[0]["c"].array.size(), 1u);
  EXPECT_EQ(again["body"].array[0]["rows"].array[0]["c"].array[0]["span"].num(), 2);
}

// A header edited alone: its part is written with the edit, the body and every other part keep
// their bytes; a header paragraph left alone goes back as it was.
TEST(WordSave, AnEditedHeaderRewritesOnlyItsPart) {
  auto original = package(kBody);
  auto m = model_of(original);
  // The model lists each header or footer part under its path inside the package.
  const JsonValue& header = m["parts"]["word/header1.xml"];
  ASSERT_EQ(header.array.size(), 1u);
  JsonValue p = header.array[0];
  // num(-1) gives -1 when "k" is absent. A header paragraph must have a number, or the save cannot
  // match it.
  ASSERT_GE(p["k"].num(-1), 0) << "header paragraphs carry element numbers";
  p.object["c"].array[0].object["s"].string = "새 머리말";
  // The edits name only the header part and no body, so document.xml must stay as it was.
  std::string edits = std::string(R"({"parts":{"word/header1.xml":{"body":[)") + p.dump() + "]}}}";
  auto saved = kavu::word::save_docx(original, edits);
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto after = entries(*saved), before = entries(original);
  for (const auto& [name, data] : before)
    if (name != "word/header1.xml") EXPECT_EQ(after[name], data) << name;
  // The whole part is expected exactly: the original root and namespace, one rewritten paragraph,
  // and no XML declaration added.
  EXPECT_EQ(part(*saved, "word/header1.xml"),
            std::string("<w:hdr xmlns:w=\"") + kW +
                R"("><w:p><w:r><w:t xml:space="preserve">새 머리말</w:t></w:r></w:p></w:hdr>)");
  // A part the document does not have is refused.
  auto bad = kavu::word::save_docx(original, R"({"parts":{"word/header9.xml":{"body":[]}}})");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("word/header9.xml"), std::string::npos);
}

TEST(WordOpen, BadInputIsRefusedWithAReason) {
  // The cases are not a zip, a zip without word/document.xml, an unclosed document element, and a
  // DTD declaring an entity. Each must fail to open with a message, and must also fail to save.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"not a zip", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"zip without a document",
       [] {
         kavu::core::ZipWriter z;
         z.add("a.txt", "x");
         return z.finish();
       }()},
      {"broken document XML",
       [] {
         kavu::core::ZipWriter z;
         z.add("word/document.xml", "<w:document xmlns:w='x'><w:body><w:p>");
         return z.finish();
       }()},
      {"DTD",
       [] {
         kavu::core::ZipWriter z;
         z.add("word/document.xml",
               "<!DOCTYPE x [<!ENTITY a 'b'>]><w:document xmlns:w='x'><w:body/></w:document>");
         return z.finish();
       }()},
  };
  for (const auto& [name, bytes] : cases) {
    auto r = kavu::word::open_docx(bytes);
    EXPECT_FALSE(r.ok()) << name;
    if (!r.ok()) {
      EXPECT_FALSE(r.message().empty()) << name;
    }
    EXPECT_FALSE(kavu::word::save_docx(bytes, R"({"body":[]})").ok()) << name;
  }
  // An element number that no block has is refused, and so is truncated edits JSON.
  EXPECT_FALSE(kavu::word::save_docx(package(kBody), R"({"body":[{"keep":99999}]})").ok());
  EXPECT_FALSE(kavu::word::save_docx(package(kBody), "{\"body\":[").ok());
}

// Damaged archives: rebuilt from what remains where the document's text survives, refused
// with the reason where it does not.
TEST(WordRepair, DamagedArchivesAreRebuiltOrNamed) {
  std::string body;
  // 400 paragraphs make document.xml large enough that cutting its compressed data in half still
  // leaves more than 100 bytes of text.
  for (int i = 0; i < 400; ++i)
    body += "<w:p><w:r><w:t>문단 " + std::to_string(i) + " 내용</w:t></w:r></w:p>";
  auto good = package(body);
  auto text_of = [](const Bytes& docx) { return kavu::word::docx_text(docx).value(); };
  const std::string all = text_of(good);
  auto zip = kavu::core::ZipReader::open(good).value();
  const auto* doc = zip.find("word/document.xml");
  ASSERT_NE(doc, nullptr);
  // Start of the local file header: the data offset minus the 30-byte fixed header and the name.
  // This assumes the entry has no extra field.
  std::size_t local = doc->data_offset - 30 - doc->name.size();
  std::size_t directory = good.size();
  // The central directory begins at the first central header signature PK\1\2. With none, it stays
  // at the archive's end.
  for (std::size_t i = 0; i + 4 <= good.size(); ++i)
    if (good[i] == 'P' && good[i + 1] == 'K' && good[i + 2] == 1 && good[i + 3] == 2) {
      directory = i;
      break;
    }

  struct Case {
    const char* name;
    Bytes bytes;
    bool repaired;
    std::string says;  // a note (repaired) or the reason (refused)
  };
  Bytes wrong_crc = good;
  // Offset 14 in the local header is the CRC-32 field.
  wrong_crc[local + 14] ^= 0xFF;
  // The same CRC is corrupted in the document's central directory entry too, at offset 16. That
  // entry's name begins at offset 46 and is 17 bytes long. Both headers then agree, and only the
  // data disagrees with them.
  for (std::size_t i = directory; i + 4 <= wrong_crc.size(); ++i)  // and in the directory
    if (wrong_crc[i] == 'P' && wrong_crc[i + 1] == 'K' && wrong_crc[i + 2] == 1 &&
        wrong_crc[i + 3] == 2 &&
        std::string(wrong_crc.begin() + static_cast<long>(i) + 46,
                    wrong_crc.begin() + static_cast<long>(i) + 46 + 17) == "word/document.xml")
      wrong_crc[i + 16] ^= 0xFF;
  const std::vector<Case> cases = {
      {"wrong CRC", wrong_crc, true, "CRC mismatch"},
      {"no central directory", Bytes(good.begin(), good.begin() + static_cast<long>(directory)),
       true, ""},
      {"cut inside the document part",
       Bytes(good.begin(),
             good.begin() + static_cast<long>(doc->data_offset + doc->compressed_size / 2)),
       true, "cut off"},
      {"cut before the document part", Bytes(good.begin(), good.begin() + static_cast<long>(local)),
       false, "word/document.xml) is missing"},
      {"no archive at all", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false,
       "no readable entry"},
  };
  for (const auto& c : cases) {
    // Every case must fail a plain open before repair is tried.
    ASSERT_FALSE(kavu::word::open_docx(c.bytes).ok()) << c.name << ": opens without repair";
    auto r = kavu::word::repair_docx(c.bytes);
    ASSERT_EQ(r.ok(), c.repaired) << c.name << ": " << (r ? "" : r.message());
    if (!r) {
      EXPECT_NE(r.message().find(c.says), std::string::npos) << c.name << ": " << r.message();
      continue;
    }
    std::string notes;
    for (const auto& n : r->notes) notes += n + "; ";
    EXPECT_NE(notes.find(c.says), std::string::npos) << c.name << ": " << notes;
    auto text = text_of(r->docx);
    // Only the truncated case loses text. Every other repaired case must keep all of it.
    if (c.says == "cut off") {
      // What survived is the document's beginning, whole paragraphs only.
      EXPECT_GT(text.size(), 100u) << c.name;
      EXPECT_EQ(all.compare(0, text.size(), text), 0) << c.name;
      EXPECT_LT(text.size(), all.size()) << c.name;
    } else {
      EXPECT_EQ(text, all) << c.name;
      // The other parts survive with their bytes.
      auto repaired = entries(r->docx);
      auto original = entries(good);
      EXPECT_EQ(repaired["word/styles.xml"], original["word/styles.xml"]) << c.name;
      EXPECT_EQ(repaired["customXml/item1.xml"], original["customXml/item1.xml"]) << c.name;
    }
  }
}

TEST(WordBlank, ANewDocumentOpensWithOneEmptyParagraphOnA4) {
  auto m = model_of(kavu::word::blank_docx());
  ASSERT_EQ(m["body"].array.size(), 1u);
  EXPECT_EQ(m["sections"].array.back()["h"].num(), 16838);
  // Numbering 1 in the blank document has a bullet at level 0.
  EXPECT_EQ(m["numbering"]["1"]["lv"].array[0]["fmt"].str(), "bullet");
}

// Every corpus docx opens, and saving it with every block kept gives the same text.
TEST(WordCorpus, EveryDocxOpensAndKeepsItsTextAndParts) {
  std::filesystem::path dir = std::filesystem::path(KAVU_CORPUS_DIR);
  // Skipped when no corpus directory is configured or it has no docx folder.
  if (std::string(KAVU_CORPUS_DIR).empty() || !std::filesystem::exists(dir / "docx")) GTEST_SKIP();
  int n = 0;
  for (const char* sub : {"docx", "dotx"}) {
    if (!std::filesystem::exists(dir / sub)) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir / sub)) {
      std::ifstream in(f.path(), std::ios::binary);
      // Reads the whole file as bytes.
      Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto m = model_of(bytes);
      ASSERT_TRUE(m.is_object()) << f.path();
      auto saved = kavu::word::save_docx(bytes, keep_all(m));
      ASSERT_TRUE(saved.ok()) << f.path() << ": " << saved.message();
      // A save that keeps every block must give the same text and the same number of entries.
      EXPECT_EQ(kavu::word::docx_text(*saved).value(), kavu::word::docx_text(bytes).value())
          << f.path();
      EXPECT_EQ(entries(*saved).size(), entries(bytes).size()) << f.path();
      ++n;
    }
  }
  // Fails if the corpus folders held no files at all.
  EXPECT_GT(n, 0);
}

}  // namespace
