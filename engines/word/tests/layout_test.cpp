// What the layout reads from a Word package (tab stops, columns, floating objects) and how an
// edit writes it back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "word/pictures.hpp"
#include "word/word.hpp"

namespace {

using kavu::core::Bytes;
using kavu::core::JsonValue;

// Namespace URI that every generated WordprocessingML root declares as `w`, so the reader resolves
// the `w:` prefixes in styles, settings and the body.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// `rels` adds relationships of the document; `parts` adds parts (name, content).
Bytes package(const std::string& body, const std::string& sect, const std::string& styles,
              const std::string& rels = "",
              const std::vector<std::pair<std::string, std::string>>& parts = {}) {
  // Builds the smallest package the reader opens: extra parts first, then content types, the
  // package relationship to the document, document relationships to styles and settings plus
  // `rels`, and the three XML parts; the document root declares only `w` and `wp`, so any other
  // prefix must be declared inside `body`.
  kavu::core::ZipWriter zip;
  for (const auto& [name, content] : parts) zip.add(name, content);
  zip.add(
      "[Content_Types].xml",
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  zip.add(
      "word/_rels/document.xml.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)" +
          rels + "</Relationships>");
  zip.add("word/styles.xml",
          std::string("<w:styles xmlns:w=\"") + kW + "\">" + styles + "</w:styles>");
  // The default tab stop of 800 is fixed here for every package; the first test reads it back as
  // `defTab`.
  zip.add("word/settings.xml", std::string("<w:settings xmlns:w=\"") + kW +
                                   R"("><w:defaultTabStop w:val="800"/></w:settings>)");
  zip.add(
      "word/document.xml",
      std::string("<w:document xmlns:w=\"") + kW +
          R"(" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>)" +
          body + sect + "</w:body></w:document>");
  return zip.finish();
}

// Opens the package and parses its JSON model; an open failure is recorded as a non-fatal
// expectation with its message, and both an open and a parse failure give an empty value.
JsonValue model_of(const Bytes& docx) {
  auto opened = kavu::word::open_docx(docx);
  // The message is taken only when opening failed; on success an empty string is streamed.
  EXPECT_TRUE(opened.ok()) << (opened ? "" : opened.message());
  if (!opened) return {};
  auto m = kavu::core::parse_json(opened->model);
  return m ? *m : JsonValue{};
}

// Finds the main document part by scanning entries and returns its text, or an empty string when
// no entry has that name.
std::string document_xml(const Bytes& docx) {
  auto zip = kavu::core::ZipReader::open(docx);
  for (const auto& e : zip->entries()) {
    if (e.name != "word/document.xml") continue;
    auto b = zip->read(e).value();
    return std::string(b.begin(), b.end());
  }
  return {};
}

// Normal is the default paragraph style with a left stop at 1000; TOC1 is based on Normal and adds
// a right, dot-led stop at 9016, so its chain holds two stops.
const char* kStyles =
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:pPr><w:tabs><w:tab w:val="left" w:pos="1000"/></w:tabs></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="TOC1"><w:basedOn w:val="Normal"/><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9016"/></w:tabs></w:pPr></w:style>)";

// Stops a style chain sets add up (a later "clear" takes one away in the view); the paragraph's
// own list stays its own and is written again, leader and all, when the paragraph is new.
TEST(WordLayout, TabStopsAddUpAlongStylesAndAreWrittenForNewParagraphs) {
  // The paragraph uses TOC1 and lists its own stops: a clear of the inherited 1000 stop and a
  // decimal, hyphen-led stop at 5000, followed by the runs "Intro", a tab and "3".
  const std::string body =
      R"(<w:p><w:pPr><w:pStyle w:val="TOC1"/><w:tabs><w:tab w:val="clear" w:pos="1000"/><w:tab w:val="decimal" w:leader="hyphen" w:pos="5000"/></w:tabs></w:pPr><w:r><w:t>Intro</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>3</w:t></w:r></w:p>)";
  auto docx = package(body, "<w:sectPr/>", kStyles);
  auto m = model_of(docx);
  EXPECT_EQ(m["defTab"].num(), 800);
  // The chain lists the inherited Normal stop first and TOC1's own stop second, with the leader
  // kept under `ldr`.
  const auto& chain = m["styles"]["p"]["TOC1"]["p"]["tabs"].array;
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0]["pos"].num(), 1000);
  EXPECT_EQ(chain[1]["val"].str(), "right");
  EXPECT_EQ(chain[1]["ldr"].str(), "dot");
  const auto& p = m["body"].array[0];
  // The paragraph's own list is kept as written, clear included, rather than merged with the style
  // chain.
  ASSERT_EQ(p["p"]["tabs"].array.size(), 2u);
  EXPECT_EQ(p["p"]["tabs"].array[0]["val"].str(), "clear");
  std::string shown;
  // Joining every item's `s` gives the visible text; the tab run reads as a "\t" character.
  for (const auto& item : p["c"].array) shown += item["s"].str();
  EXPECT_EQ(shown, "Intro\t3");

  // The paragraph split in two: the first half keeps its element, the second is new.
  std::string pp = p["p"].dump();
  // The first paragraph carries its keys `k` and `pk`, so the save reuses its element; the second
  // has `k` of -1, which marks it new, and the same `p`, so its stops must be written from the
  // model.
  std::string edits = R"({"body":[{"t":"p","k":)" + p["k"].dump() + R"(,"pk":)" + p["pk"].dump() +
                      R"(,"p":)" + pp + R"(,"c":[{"t":"text","s":"Intro"}]},{"t":"p","k":-1,"p":)" +
                      pp + R"(,"c":[{"t":"text","s":"\t3"}]}]})";
  auto saved = kavu::word::save_docx(docx, edits);
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = document_xml(*saved);
  const std::string tabs =
      R"(<w:tabs><w:tab w:val="clear" w:pos="1000"/><w:tab w:val="decimal" w:leader="hyphen" w:pos="5000"/></w:tabs>)";
  // The stop list must occur twice, once in the kept paragraph and once in the written one, with
  // the hyphen leader in both.
  auto first = xml.find(tabs);
  ASSERT_NE(first, std::string::npos) << xml;
  EXPECT_NE(xml.find(tabs, first + 1), std::string::npos) << xml;
  // In the new paragraph the leading "\t" of "\t3" becomes a `w:tab` in the same run, before the
  // preserved text "3".
  EXPECT_NE(xml.find(R"(<w:r><w:tab/><w:t xml:space="preserve">3</w:t></w:r>)"), std::string::npos)
      << xml;
}

// An anchored picture keeps where it sits and how text wraps; a shape its geometry, colours and
// the text of its box. Both still count as pictures of their paragraph.
TEST(WordLayout, AnchoredObjectsReadWithPlaceWrapAndShape) {
  // Two anchors in one paragraph: a picture placed by offset from the margin and centred on the
  // page with square wrap and side distances, then a shape behind the text with no wrap, an
  // ellipse geometry, a solid fill, a scheme-coloured outline and a text box.
  const std::string body =
      R"(<w:p><w:r><w:drawing><wp:anchor distT="0" distB="0" distL="114300" distR="114300" behindDoc="0"><wp:simplePos x="0" y="0"/>)"
      R"(<wp:positionH relativeFrom="margin"><wp:posOffset>952500</wp:posOffset></wp:positionH><wp:positionV relativeFrom="page"><wp:align>center</wp:align></wp:positionV>)"
      R"(<wp:extent cx="1905000" cy="952500"/><wp:wrapSquare wrapText="bothSides"/><wp:docPr id="1" name="p"/></wp:anchor></w:drawing></w:r>)"
      R"(<w:r><w:drawing><wp:anchor behindDoc="1"><wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx="100" cy="100"/><wp:wrapNone/>)"
      R"(<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData><wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:spPr><a:prstGeom prst="ellipse"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln w="19050"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln></wps:spPr>)"
      R"(<wps:txbx><w:txbxContent><w:p><w:r><w:t>상자 글</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>)";
  auto m = model_of(package(body, "<w:sectPr/>", kStyles));
  const auto& items = m["body"].array[0]["c"].array;
  ASSERT_EQ(items.size(), 2u);
  const auto& pic = items[0];
  EXPECT_EQ(pic["t"].str(), "img");
  EXPECT_EQ(pic["cx"].num(), 1905000);
  EXPECT_EQ(pic["anchor"]["wrap"].str(), "square");
  EXPECT_EQ(pic["anchor"]["h"]["rel"].str(), "margin");
  EXPECT_EQ(pic["anchor"]["h"]["off"].num(), 952500);
  EXPECT_EQ(pic["anchor"]["v"]["rel"].str(), "page");
  EXPECT_EQ(pic["anchor"]["v"]["al"].str(), "center");
  // Index 2 holds one side distance; distL and distR are both 114300 here, so this check does not
  // tell which side index 2 is.
  EXPECT_EQ(pic["anchor"]["dist"].array[2].num(), 114300);
  // Read from behindDoc="0"; the shape's behindDoc="1" gives true below.
  EXPECT_FALSE(pic["anchor"]["behind"].boolean);
  const auto& shape = items[1];
  EXPECT_EQ(shape["anchor"]["wrap"].str(), "none");
  EXPECT_TRUE(shape["anchor"]["behind"].boolean);
  EXPECT_EQ(shape["shape"]["prst"].str(), "ellipse");
  EXPECT_EQ(shape["shape"]["fill"].str(), "FF0000");
  // The package has no theme part, and the outline's scheme colour tx1 still reads as 000000.
  EXPECT_EQ(shape["shape"]["line"].str(), "000000");
  EXPECT_EQ(shape["shape"]["lw"].num(), 19050);
  // Text box content reads as nested paragraphs under `tx`, each with its own content items.
  EXPECT_EQ(shape["tx"].array[0]["c"].array[0]["s"].str(), "상자 글");
}

// Base64 picture bytes sent as media in the edits JSON; two media entries reuse it.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAA"
    "BJ"
    "RU5ErkJggg==";

// Reads one part by name; a missing part gives an empty string, which the test uses to show a part
// was not written.
std::string entry(const Bytes& docx, const std::string& name) {
  auto zip = kavu::core::ZipReader::open(docx);
  auto b = zip->read(name);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// A picture the editor inserted becomes a part, a relationship, a content type and an inline
// drawing that reads back at its size; page set-up rewrites every section's size and margins
// and keeps the rest of their attributes.
TEST(WordLayout, InsertedPicturesAndPageSetUpAreSaved) {
  // A portrait section, width below height, whose pgMar also carries header, footer and gutter
  // values the page set-up must keep.
  const std::string sect =
      R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>)";
  auto docx = package(R"(<w:p><w:r><w:t>글</w:t></w:r></w:p>)", sect, kStyles);
  auto m = model_of(docx);
  // The first paragraph is kept by its key alone; a new paragraph holds a new picture naming its
  // part by `src`. Two media entries are sent, but only kavu-1 is used, and the page swaps width
  // and height, sets landscape and replaces all four margins.
  std::string edits =
      R"({"body":[{"keep":)" + m["body"].array[0]["k"].dump() +
      R"(},{"t":"p","k":-1,"c":[{"t":"img","k":-1,"src":"word/media/kavu-1.png","cx":1905000,"cy":952500}]}],)"
      R"("media":{"word/media/kavu-1.png":")" +
      kPng + R"(","word/media/kavu-2.png":")" + kPng +
      R"("},"page":{"w":16838,"h":11906,"orient":"landscape","mt":720,"mb":720,"ml":1000,"mr":1000}})";
  auto saved = kavu::word::save_docx(docx, edits);
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = document_xml(*saved);
  // The new picture is embedded through a relationship id the save generates, kavu-1 getting
  // rIdKavuPic1.
  EXPECT_NE(xml.find(R"(<a:blip r:embed="rIdKavuPic1")"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<wp:extent cx="1905000" cy="952500"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"),
            std::string::npos)
      << xml;
  // The kept attributes stay first in their original order, and the four rewritten margins follow
  // them as top, right, bottom, left.
  EXPECT_NE(
      xml.find(
          R"(<w:pgMar w:header="851" w:footer="992" w:gutter="0" w:top="720" w:right="1000" w:bottom="720" w:left="1000"/>)"),
      std::string::npos)
      << xml;
  EXPECT_NE(entry(*saved, "word/_rels/document.xml.rels").find(R"(Target="media/kavu-1.png")"),
            std::string::npos);
  EXPECT_NE(entry(*saved, "[Content_Types].xml")
                .find(R"(<Default Extension="png" ContentType="image/png"/>)"),
            std::string::npos);
  // The written part's byte size is checked, so the media part holds the sent picture.
  EXPECT_EQ(entry(*saved, "word/media/kavu-1.png").size(), 79u);
  EXPECT_EQ(entry(*saved, "word/media/kavu-2.png"), "");  // inserted, then deleted: not written
  // Reopening the saved package proves the inserted picture and page set-up read back, not only
  // that the markup was emitted.
  auto again = model_of(*saved);
  const auto& pic = again["body"].array[1]["c"].array[0];
  EXPECT_EQ(pic["src"].str(), "word/media/kavu-1.png");
  EXPECT_EQ(pic["cx"].num(), 1905000);
  // The body's section is the last entry of `sections`, so it carries the new orientation and
  // margins.
  EXPECT_TRUE(again["sections"].array.back()["landscape"].boolean);
  EXPECT_EQ(again["sections"].array.back()["mt"].num(), 720);

  // A resized picture keeps its markup with new extents.
  EXPECT_EQ(
      kavu::word::resized_markup(
          R"(<wp:extent cx="10" cy="20"/><a:ext cx="10" cy="20"/><a:off x="0" y="0"/>)", 30, 60),
      R"(<wp:extent cx="30" cy="60"/><a:ext cx="30" cy="60"/><a:off x="0" y="0"/>)");

  // Bytes that are no picture, and part names outside the media folder, are refused by name.
  const std::string not_a_picture = R"("word/media/x.png":"aGVsbG8=")";
  const std::string outside = R"("word/../evil.png":")" + std::string(kPng) + R"(")";
  // The first entry has a valid media name but bytes that are not a picture; the second has
  // picture bytes under a name that leaves the media folder. Each save must fail with a message
  // naming the part.
  for (const std::string& bad : {not_a_picture, outside}) {
    // The name is the text between the fragment's first two quotes: for the first entry,
    // "word/media/x.png".
    auto name = bad.substr(1, bad.find('"', 1) - 1);
    auto r =
        kavu::word::save_docx(docx, R"({"body":[{"t":"p","k":-1,"c":[{"t":"img","k":-1,"src":")" +
                                        name + R"(","cx":1,"cy":1}]}],"media":{)" + bad + "}}");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(name), std::string::npos) << r.message();
  }
}

// Borders, shading, contextual spacing and character spacing are read from styles and
// paragraphs, defaults without a font name Times New Roman, and a new paragraph (one half of a
// split) writes them again in schema order.
TEST(WordLayout, BordersSpacingAndDefaultFontAreReadAndWrittenForNewParagraphs) {
  // Defaults set only size 24 and no font; Normal is empty; List adds contextual spacing and 200
  // after, so those come from the style.
  const std::string styles =
      R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"/>)"
      R"(<w:style w:type="paragraph" w:styleId="List"><w:basedOn w:val="Normal"/><w:pPr><w:contextualSpacing/><w:spacing w:after="200"/></w:pPr></w:style>)";
  // The paragraph turns contextual spacing off, lists its bottom border before its top one, adds
  // shading, and its run sets character spacing 40, width 80 and position 6.
  const std::string body =
      R"(<w:p><w:pPr><w:pStyle w:val="List"/><w:pBdr><w:bottom w:val="double" w:sz="6" w:space="1" w:color="4F81BD"/><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="DDEEFF"/><w:contextualSpacing w:val="0"/></w:pPr>)"
      R"(<w:r><w:rPr><w:spacing w:val="40"/><w:w w:val="80"/><w:position w:val="6"/></w:rPr><w:t>Title</w:t></w:r></w:p>)";
  auto docx = package(body, "<w:sectPr/>", styles);
  auto m = model_of(docx);
  // With no rFonts in the defaults, the default font family reads as Times New Roman.
  EXPECT_EQ(m["styles"]["dr"]["fa"].str(), "Times New Roman");
  EXPECT_EQ(m["styles"]["dr"]["sz"].num(), 24);
  // The style's contextualSpacing has no val and reads as on; the paragraph's val="0" reads as off
  // below.
  EXPECT_TRUE(m["styles"]["p"]["List"]["p"]["cs"].boolean);
  const auto& p = m["body"].array[0];
  EXPECT_FALSE(p["p"]["cs"].boolean);
  const auto& bottom = p["p"]["pbdr"]["bottom"];
  EXPECT_EQ(bottom["val"].str(), "double");
  EXPECT_EQ(bottom["sz"].num(), 6);
  EXPECT_EQ(bottom["sp"].num(), 1);
  EXPECT_EQ(bottom["color"].str(), "4F81BD");
  // A border colour of auto leaves no `color` key in the model.
  EXPECT_FALSE(p["p"]["pbdr"]["top"].has("color"));  // auto
  const auto& r = p["c"].array[0]["r"];
  // Character spacing, width and position read as `spc`, `sw` and `rpos`.
  EXPECT_EQ(r["spc"].num(), 40);
  EXPECT_EQ(r["sw"].num(), 80);
  EXPECT_EQ(r["rpos"].num(), 6);

  // Split after "Ti": the first half keeps its markup, the second is written from its keys.
  const std::string pp = p["p"].dump(), rr = r.dump();
  // The first half keeps the paragraph keys and its run's `rk`, so its markup is reused; the
  // second half has `k` and `rk` of -1 and is built entirely from `p` and `r`.
  std::string edits = R"({"body":[{"t":"p","k":)" + p["k"].dump() + R"(,"pk":)" + p["pk"].dump() +
                      R"(,"p":)" + pp + R"(,"c":[{"t":"text","s":"Ti","r":)" + rr + R"(,"rk":)" +
                      p["c"].array[0]["rk"].dump() + R"(}]},{"t":"p","k":-1,"p":)" + pp +
                      R"(,"c":[{"t":"text","s":"tle","r":)" + rr + R"(,"rk":-1}]}]})";
  auto saved = kavu::word::save_docx(docx, edits);
  ASSERT_TRUE(saved.ok()) << saved.message();
  auto xml = document_xml(*saved);
  const std::string original_ppr =
      R"(<w:pBdr><w:bottom w:val="double" w:sz="6" w:space="1" w:color="4F81BD"/><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:pBdr>)";
  // The kept half still has the bottom border before the top one, as in the source.
  EXPECT_NE(xml.find(original_ppr), std::string::npos) << xml;
  // The written half puts top before bottom, then shading, and writes contextualSpacing with
  // val="0" so the style's setting stays overridden.
  EXPECT_NE(
      xml.find(
          R"(<w:pPr><w:pStyle w:val="List"/><w:pBdr><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="double" w:sz="6" w:space="1" w:color="4F81BD"/></w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="DDEEFF"/><w:contextualSpacing w:val="0"/></w:pPr>)"),
      std::string::npos)
      << xml;
  // The new run writes its spacing, width and position from `r`, before its preserved text.
  EXPECT_NE(
      xml.find(
          R"(<w:rPr><w:spacing w:val="40"/><w:w w:val="80"/><w:position w:val="6"/></w:rPr><w:t xml:space="preserve">tle</w:t>)"),
      std::string::npos)
      << xml;
  auto again = model_of(*saved);
  // Reading the written paragraph gives the same border model as the original despite the
  // reordered markup.
  EXPECT_EQ(again["body"].array[1]["p"]["pbdr"].dump(), p["p"]["pbdr"].dump());
}

// A level's picture bullet reads as the part of its picture, which the editor is sent with the
// document's other media; a bullet whose picture is missing keeps its character.
TEST(WordLayout, PictureBulletsReadTheirPicture) {
  // Picture bullet 0 points at rP, which the numbering relationships resolve to a GIF; bullet 1
  // points at rGone, which no relationship defines. Level 0 uses bullet 0 with a Symbol font,
  // level 1 uses bullet 1 with the text "o".
  const std::string numbering =
      std::string(R"(<w:numbering xmlns:w=")") + kW +
      R"(" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<w:numPicBullet w:numPicBulletId="0"><w:pict><v:shape style="width:9pt;height:9pt"><v:imagedata r:id="rP"/></v:shape></w:pict></w:numPicBullet>)"
      R"(<w:numPicBullet w:numPicBulletId="1"><w:pict><v:shape><v:imagedata r:id="rGone"/></v:shape></w:pict></w:numPicBullet>)"
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="&#xF0B7;"/><w:lvlPicBulletId w:val="0"/><w:rPr><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/></w:rPr></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/><w:lvlPicBulletId w:val="1"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
  // The numbering part and its own relationships go in as extra parts, and the document
  // relationship to numbering goes in through `rels`; the GIF part holds only a header.
  auto docx = package(
      R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>)",
      "<w:sectPr/>", kStyles,
      R"(<Relationship Id="rN" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)",
      {{"word/numbering.xml", numbering},
       {"word/_rels/numbering.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rP" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/dot.gif"/></Relationships>)"},
       {"word/media/dot.gif", "GIF89a"}});
  auto opened = kavu::word::open_docx(docx);
  ASSERT_TRUE(opened.ok()) << opened.message();
  auto m = kavu::core::parse_json(opened->model).value();
  const auto& levels = m["numbering"]["1"]["lv"].array;
  // The relationship target is relative to the numbering part's folder and reads as the package
  // path word/media/dot.gif.
  EXPECT_EQ(levels[0]["pic"].str(), "word/media/dot.gif");
  EXPECT_EQ(levels[0]["r"]["fa"].str(), "Symbol");
  // With its relationship missing, the level has no `pic` and keeps its lvlText character.
  EXPECT_FALSE(levels[1].has("pic"));
  EXPECT_EQ(levels[1]["text"].str(), "o");
  // Exactly one media entry is sent: the resolved bullet picture; the missing one adds nothing.
  ASSERT_EQ(opened->media.size(), 1u);
  EXPECT_EQ(opened->media[0].first, "word/media/dot.gif");
  EXPECT_EQ(std::string(opened->media[0].second.begin(), opened->media[0].second.end()), "GIF89a");
}

// A list that starts deeper than its first level counts the levels it skipped as begun: the
// next item of such a level is its second.
TEST(WordLayout, ListLevelsSkippedOverCountAsBegun) {
  // Three levels: "%1." decimal, "%1.%2." decimal and "%3)" lower-letter; the third needs the
  // raw-string delimiter x because its text contains `)"`.
  const std::string numbering =
      std::string(R"(<w:numbering xmlns:w=")") + kW + R"(">)" +
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>)"
      R"x(<w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1.%2."/></w:lvl><w:lvl w:ilvl="2"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%3)"/></w:lvl></w:abstractNum>)x"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
  std::string body;
  // Items at levels 2, 1, 0, 1 with the texts a, b, c, d.
  for (auto [level, text] : {std::pair{2, "a"}, {1, "b"}, {0, "c"}, {1, "d"}}) {
    body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
            "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  }
  auto docx = package(
      body, "<w:sectPr/>", kStyles,
      R"(<Relationship Id="rN" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)",
      {{"word/numbering.xml", numbering}});
  // Traced: "a" at level 2 is its first item, "a)", and levels 0 and 1 count as begun at 1. "b" at
  // level 1 is then its second, "1.2.", and "c" at level 0 becomes "2.". "d" is the first level 1
  // item under that, "2.1.". Each paragraph is its label, a space, its text and a newline.
  EXPECT_EQ(kavu::word::docx_text(docx).value(), "a) a\n1.2. b\n2. c\n2.1. d\n");
}

}  // namespace
