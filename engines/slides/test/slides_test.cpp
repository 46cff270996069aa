// The presentation engine against its own sample, hand-made packages and the real documents of
// the corpus: what the model shows, and what a save keeps and changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/xml.hpp"
#include "core/zip.hpp"
#include "slides/json.hpp"
#include "slides/presentation.hpp"

namespace {

using kavu::core::Bytes;
using kavu::slides::JsonValue;
using kavu::slides::Presentation;

// Reads every entry of a zip package into a map keyed by entry name, so two packages can be
// compared part by part with one equality check, whatever order the archive stores them in. If the
// archive cannot be opened, it records a test failure and returns an empty map, so later lookups
// find no parts.
std::map<std::string, Bytes> unzip(const Bytes& b) {
  std::map<std::string, Bytes> out;
  auto z = kavu::core::ZipReader::open(b);
  EXPECT_TRUE(z.ok()) << z.message();
  if (!z) return out;
  for (const auto& e : z->entries()) out[e.name] = *z->read(e);
  return out;
}

// Copies the bytes one for one, with no decoding, so searching the result for Korean text matches
// the UTF-8 byte sequences exactly as they are stored in the part.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Parses the presentation's JSON model. If parsing fails, it records a failure and returns a
// default-constructed JsonValue, so the calling test goes on with an empty value instead of
// stopping here.
JsonValue model_of(const Presentation& p) {
  auto m = kavu::slides::parse_json(p.model_json());
  EXPECT_TRUE(m.ok());
  return m.ok() ? *m : JsonValue{};
}

std::string para_text(const JsonValue& para) {
  std::string out;
  for (const auto& r : para.get("runs")->array)
    out += r.get("br") ? "\v" : std::string(r.string_or("t"));
  return out;
}

// Every paragraph's text per slide, as "slide: a | b | c".
std::vector<std::string> slide_texts(const JsonValue& model) {
  std::vector<std::string> out;
  for (const auto& s : model.get("slides")->array) {
    std::string line;
    // The stack holds pointers rather than copies, so growing it never moves the shapes they point
    // to. Index i only moves forward while children are appended at the end, so the vector works
    // as a queue: all of a slide's top-level shapes come before any group child.
    std::vector<const JsonValue*> stack;
    for (const auto& sh : s.get("shapes")->array) stack.push_back(&sh);
    for (std::size_t i = 0; i < stack.size(); ++i) {
      const JsonValue* sh = stack[i];
      if (const JsonValue* ch = sh->get("children"))
        for (const auto& c : ch->array) stack.push_back(&c);
      if (const JsonValue* t = sh->get("text"))
        for (const auto& p : t->get("paras")->array) {
          std::string x = para_text(p);
          // Empty paragraphs are skipped, so paragraphs "a", "", "b" give "a | b" and not "a |  |
          // b". All shapes of a slide share one line, so the separator does not show where one
          // shape ends and the next begins.
          if (!x.empty()) line += (line.empty() ? "" : " | ") + x;
        }
    }
    // One entry is pushed per slide, even a slide with no text, so index i of the result always
    // matches slide i of the model.
    out.push_back(line);
  }
  return out;
}

// Opens the bytes and records a failure, with the engine's own message, if the open is refused.
// The tests use it wherever a document must open.
Presentation open_ok(Bytes b) {
  auto p = Presentation::open(std::move(b));
  EXPECT_TRUE(p.ok()) << p.message();
  return std::move(p).value();
}

// Applies the JSON edit string and returns the saved package. A failed save records a failure and
// yields empty Bytes, which unzip then reports as an archive it cannot open. The report here is
// local and thrown away; tests that inspect a report call save themselves.
Bytes save_ok(const Presentation& p, const std::string& edits) {
  kavu::core::Report report;
  auto out = p.save(edits, report);
  EXPECT_TRUE(out.ok()) << out.message();
  return out.ok() ? *out : Bytes{};
}

// Looks only at the slide's top-level shapes, never inside groups, and returns the first shape
// whose name matches, or null when none does.
const JsonValue* shape_named(const JsonValue& slide, std::string_view name) {
  for (const auto& sh : slide.get("shapes")->array)
    if (sh.string_or("name") == name) return &sh;
  return nullptr;
}

TEST(SlidesModel, TheSampleShowsInheritedPlacesStylesAndNotes) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  JsonValue m = model_of(p);
  // The sample has three slides; the index checks below rely on that count.
  ASSERT_EQ(m.get("slides")->array.size(), 3u);
  EXPECT_EQ(slide_texts(m)[0], "KAVU 발표 | 슬라이드를 두 번 눌러 글자를 고쳐 보세요");
  const JsonValue& first = m.get("slides")->array[0];
  EXPECT_EQ(first.string_or("notes"), "발표를 시작할 때 인사합니다.");
  // The title has no place of its own: it takes its layout's, and its look from the master.
  const JsonValue* title = shape_named(first, "Title 1");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->number_or("y", 0), 1122363);
  const JsonValue& run = title->get("text")->get("paras")->array[0].get("runs")->array[0];
  EXPECT_EQ(run.number_or("sz", 0), 40);
  EXPECT_EQ(run.string_or("color"), "#1f2a44");
  EXPECT_EQ(run.string_or("font"), "Noto Sans");
  // Bullets and levels of the body placeholder; a shape's style gives fill and text colour.
  const JsonValue& second = m.get("slides")->array[1];
  // The body placeholder on the second slide supplies the bullet and level checks; dereferencing
  // its lookup without a check assumes the sample always has this shape.
  const JsonValue& paras = *shape_named(second, "Content Placeholder 2")->get("text")->get("paras");
  // The expected bullet is written as escaped UTF-8 bytes, so the comparison is byte for byte and
  // does not depend on how this source file is encoded.
  EXPECT_EQ(paras.array[0].get("bullet")->string_or("text"), "\xE2\x80\xA2");
  // The third paragraph sits at level 1. Its run size is checked as 22, the look that paragraph
  // takes from its level.
  EXPECT_EQ(paras.array[2].number_or("lvl", 0), 1);
  EXPECT_EQ(paras.array[2].get("runs")->array[0].number_or("sz", 0), 22);
  // The third slide's rounded rectangle gets its fill and its white text colour from the shape's
  // style, since the check is on the run's colour and not on any colour the text sets itself.
  const JsonValue& rect = *shape_named(m.get("slides")->array[2], "Rectangle 2");
  EXPECT_EQ(rect.get("fill")->string_or("color"), "#a70168");
  EXPECT_EQ(rect.get("geom")->string_or("prst"), "roundRect");
  EXPECT_EQ(rect.get("text")->get("paras")->array[0].get("runs")->array[0].string_or("color"),
            "#ffffff");
  // Layouts carry their placeholders for new slides.
  EXPECT_EQ(m.get("layouts")->array.size(), 4u);
  // The layout at index 1 carries two placeholders. These counts belong to the sample and change
  // if the sample changes.
  EXPECT_EQ(m.get("layouts")->array[1].get("placeholders")->array.size(), 2u);
}

// Each input must be refused, and its message must contain the given phrase. Matching is by
// substring, so the full message may say more.
TEST(SlidesModel, WhatIsNoPresentationIsRefusedWithAReason) {
  struct Case {
    Bytes bytes;
    const char* message;
  };
  // This is a valid zip whose only part belongs to a word-processing document. The refusal must
  // therefore come from the check for a presentation part, not from the zip reader.
  kavu::core::ZipWriter z;
  z.add("word/document.xml", std::string("<w/>"));
  Bytes not_pptx = z.finish();
  std::vector<Case> cases = {
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0}, "older binary form"},
      {{'h', 'e', 'l', 'l', 'o'}, "not a presentation package"},
      {not_pptx, "no presentation part"},
  };
  // ASSERT_FALSE stops the test at the first input the engine accepts, so the message check never
  // runs on a successful result.
  for (const auto& c : cases) {
    auto p = Presentation::open(c.bytes);
    ASSERT_FALSE(p.ok());
    EXPECT_NE(p.message().find(c.message), std::string::npos) << p.message();
  }
}

// Saving with no edits must give back every part's bytes exactly. The sample is always checked;
// the corpus files are checked only when their directory exists.
TEST(SlidesSave, WithoutEditsEveryPartKeepsItsContent) {
  std::vector<std::pair<std::string, Bytes>> files = {{"demo", kavu::slides::demo_presentation()}};
  std::string dir = std::string(KAVU_CORPUS_DIR) + "/pptx";
  if (std::filesystem::is_directory(dir))
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(f.path(), std::ios::binary);
      // Binary mode and istreambuf_iterator read the whole file byte for byte, with no newline
      // translation and no skipping of whitespace.
      files.emplace_back(f.path().filename().string(),
                         Bytes(std::istreambuf_iterator<char>(in), {}));
    }
  for (const auto& [name, bytes] : files) {
    Presentation p = open_ok(bytes);
    auto before = unzip(bytes);
    // "{}" is an edit object with no keys, so the save has nothing to change.
    auto after = unzip(save_ok(p, "{}"));
    // Map equality needs the same set of part names and the same bytes for each part, so a part
    // that is added or dropped fails too. Only content is compared, not how the archive stores the
    // entries.
    EXPECT_EQ(before, after) << name;
  }
}

TEST(SlidesSave, ATitleEditChangesThatSlideOnly) {
  Bytes original = kavu::slides::demo_presentation();
  Presentation p = open_ok(original);
  Bytes saved =
      save_ok(p, R"({"shapes":[{"slide":"ppt/slides/slide2.xml","id":2,"paras":["새 제목 & <끝>"]},
    {"slide":"ppt/slides/slide2.xml","id":3,"paras":["글자를 제자리에서 고치기","둘째 줄\u000b이어서","도형을 옮기고 크기 바꾸기"]}]})");
  auto before = unzip(original);
  auto after = unzip(saved);
  // The loop walks the original's parts, so it checks that none of them changed except slide 2. It
  // does not look at parts found only in the saved package.
  for (const auto& [part, data] : before)
    if (part != "ppt/slides/slide2.xml") {
      // operator[] on the saved map creates an empty entry for a missing part, so a part the save
      // dropped shows up here as a mismatch.
      EXPECT_EQ(after[part], data) << part;
    }
  JsonValue m = model_of(open_ok(saved));
  EXPECT_EQ(
      slide_texts(m)[1],
      "새 제목 & <끝> | 글자를 제자리에서 고치기 | 둘째 줄\v이어서 | 도형을 옮기고 크기 바꾸기");
  // A rewritten paragraph keeps its level's look; an unchanged one stays as it was.
  const JsonValue& paras =
      *shape_named(m.get("slides")->array[1], "Content Placeholder 2")->get("text")->get("paras");
  // Paragraph 1 was rewritten, yet it still shows the bullet of its level.
  EXPECT_EQ(paras.array[1].get("bullet")->string_or("text"), "\xE2\x80\xA2");
  // The raw slide XML is searched for the run text as literal UTF-8 inside a:t, so the text must
  // be written as characters, not as numeric references.
  EXPECT_NE(text_of(after["ppt/slides/slide2.xml"]).find("<a:t>글자를 제자리에서 고치기</a:t>"),
            std::string::npos);
}

TEST(SlidesSave, MovingAnInheritingPlaceholderGivesItAPlaceOfItsOwn) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  // An xfrm is [x, y, cx, cy], as the checks below show: x 100 and cy 400000 come from the first
  // and last entries.
  Bytes saved = save_ok(
      p,
      R"({"shapes":[{"slide":"ppt/slides/slide1.xml","id":2,"xfrm":[100,200,3000000,400000]}]})");
  JsonValue m = model_of(open_ok(saved));  // kept: title points into it
  const JsonValue& title = *shape_named(m.get("slides")->array[0], "Title 1");
  EXPECT_EQ(title.number_or("x", 0), 100);
  EXPECT_EQ(title.number_or("cy", 0), 400000);
  // After the move, the model no longer marks the position as inherited, so the title now has a
  // place of its own on the slide.
  EXPECT_FALSE(title.get("inheritedXfrm"));
}

TEST(SlidesSave, SlidesAreAddedCopiedDeletedReorderedAndHidden) {
  Bytes original = kavu::slides::demo_presentation();
  Presentation p = open_ok(original);
  // The slides list is the new order. Existing slides are named by "part" and new ones by "key",
  // made from a layout or copied from a slide. Slide 2 is left out of the list, so it is deleted.
  // The keys n1 and n2 then stand in for the new slides' parts in the shape and notes edits of the
  // same save.
  Bytes saved = save_ok(p, R"({"slides":[
      {"part":"ppt/slides/slide3.xml","hidden":true},
      {"key":"n1","layout":"ppt/slideLayouts/slideLayout3.xml"},
      {"part":"ppt/slides/slide1.xml"},
      {"key":"n2","copy":"ppt/slides/slide1.xml"}],
    "shapes":[{"slide":"n1","id":2,"paras":["새 슬라이드"]},{"slide":"n2","id":2,"paras":["복제본"]}],
    "notes":[{"slide":"n1","text":"새 노트\n둘째 줄"},{"slide":"ppt/slides/slide1.xml","text":"고친 노트"}]})");
  auto parts = unzip(saved);
  // The deleted slide goes with its notes; the copy does not share the original's notes.
  EXPECT_FALSE(parts.count("ppt/slides/slide2.xml"));
  EXPECT_FALSE(parts.count("ppt/notesSlides/notesSlide2.xml"));
  // The content types must drop the deleted slide's entry. The closing quote in the search keeps
  // it from matching a longer name such as slide20.xml.
  std::string types = text_of(parts["[Content_Types].xml"]);
  EXPECT_EQ(types.find("/ppt/slides/slide2.xml\""), std::string::npos);
  JsonValue m = model_of(open_ok(saved));
  auto texts = slide_texts(m);
  ASSERT_EQ(texts.size(), 4u);
  // substr(0, 6) takes six bytes, which is two Korean characters, since each takes three bytes in
  // UTF-8. Only the start of the hidden slide's text is compared.
  EXPECT_EQ(texts[0].substr(0, 6), "도형");
  EXPECT_EQ(texts[1], "새 슬라이드");
  EXPECT_EQ(texts[2], "KAVU 발표 | 슬라이드를 두 번 눌러 글자를 고쳐 보세요");
  // The copy keeps slide 1's other text; only its title was replaced by the edit naming n2.
  EXPECT_EQ(texts[3], "복제본 | 슬라이드를 두 번 눌러 글자를 고쳐 보세요");
  const auto& slides = m.get("slides")->array;
  EXPECT_TRUE(slides[0].get("hidden"));
  // The newline inside the notes text survives the save and reads back unchanged.
  EXPECT_EQ(slides[1].string_or("notes"), "새 노트\n둘째 줄");
  EXPECT_EQ(slides[2].string_or("notes"), "고친 노트");
  // The copy's notes are empty, even though its source slide has notes.
  EXPECT_EQ(slides[3].string_or("notes"), "");
  EXPECT_EQ(types.find("/ppt/slides/slide2.xml\""), std::string::npos);
  // Every part the model names for a slide must exist in the package, including the parts made for
  // the new and copied slides.
  for (const auto& s : slides)
    EXPECT_TRUE(parts.count(std::string(s.string_or("part")))) << s.string_or("part");
}

TEST(SlidesSave, PartsTheEngineDoesNotKnowSurviveAnEditAndMacrosLeaveOnlyForAMacroFreeFormat) {
  // The sample with a VBA project, a custom XML part and an extension list on a slide.
  auto parts = unzip(kavu::slides::demo_presentation());
  kavu::core::ZipWriter z;
  // Each part is rebuilt as text, with extra markup inserted just before its closing tag, and
  // written into a fresh package.
  for (auto& [name, data] : parts) {
    std::string text = text_of(data);
    if (name == "[Content_Types].xml") {
      // The "bin" extension is registered, so the package declares a content type for the project
      // part added below.
      text.insert(
          text.find("</Types>"),
          "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>");
    } else if (name == "ppt/_rels/presentation.xml.rels") {
      // This relationship from the presentation part targets vbaProject.bin, which resolves next
      // to presentation.xml, to the ppt/vbaProject.bin part added below.
      text.insert(text.find("</Relationships>"),
                  "<Relationship Id=\"rId99\" "
                  "Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
                  "Target=\"vbaProject.bin\"/>");
    } else if (name == "ppt/slides/slide2.xml") {
      // The extension block is markup the engine does not model. Slide 2 is edited later, so the
      // block must survive that slide being rewritten.
      text.insert(text.find("</p:sld>"),
                  "<p:extLst><p:ext uri=\"{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}\"><x:keep "
                  "xmlns:x=\"urn:kavu:test\" v=\"1\"/></p:ext></p:extLst>");
    }
    z.add(name, text);
  }
  // The length is passed, so exactly the five given bytes, including the two control bytes, become
  // the part's content.
  z.add("ppt/vbaProject.bin", std::string("VBA\x01\x02", 5));
  z.add("customXml/item1.xml", std::string("<data xmlns=\"urn:kavu:test\">42</data>"));
  Bytes with_extras = z.finish();
  Presentation p = open_ok(with_extras);
  // The first save rewrites slide 2's title, so the slide with the extension block is rewritten,
  // and it asks for the macro-enabled format.
  auto kept = unzip(save_ok(
      p,
      R"({"format":"pptm","shapes":[{"slide":"ppt/slides/slide2.xml","id":2,"paras":["바뀐 제목"]}]})"));
  EXPECT_EQ(text_of(kept["customXml/item1.xml"]), "<data xmlns=\"urn:kavu:test\">42</data>");
  EXPECT_EQ(kept["ppt/vbaProject.bin"].size(), 5u);
  EXPECT_NE(
      text_of(kept["ppt/slides/slide2.xml"]).find("<x:keep xmlns:x=\"urn:kavu:test\" v=\"1\"/>"),
      std::string::npos);
  // Saving as pptm must switch the main part's content type to the macro-enabled one.
  EXPECT_NE(text_of(kept["[Content_Types].xml"]).find("macroEnabled.main+xml"), std::string::npos);
  kavu::core::Report report;
  // The same opened presentation is saved again as pptx. The project part and its relationship
  // must go, and the report must record an entry containing "slides.vba".
  auto plain = unzip(*p.save(R"({"format":"pptx"})", report));
  EXPECT_FALSE(plain.count("ppt/vbaProject.bin"));
  EXPECT_EQ(text_of(plain["ppt/_rels/presentation.xml.rels"]).find("vbaProject"),
            std::string::npos);
  EXPECT_NE(report.to_json().find("slides.vba"), std::string::npos);
}

// Like shape_named, this looks only at top-level shapes. The default of -1 means a shape without
// an id never matches the positive ids the tests use.
const JsonValue* shape_with_id(const JsonValue& slide, long long id) {
  for (const auto& sh : slide.get("shapes")->array)
    if (sh.number_or("id", -1) == id) return &sh;
  return nullptr;
}

TEST(SlidesSave, FormattingReachesTheRunsParagraphsAndShapesItWasSetOn) {
  Bytes original = kavu::slides::demo_presentation();
  Presentation p = open_ok(original);
  // "계획" split into two runs, the second bold, larger, red and in another face; the paragraph
  // right-aligned with a bullet; the shape's fill and outline recoloured. Slide 2's second
  // paragraph loses its bullet and is underlined.
  Bytes saved = save_ok(p, R"({"shapes":[
    {"slide":"ppt/slides/slide3.xml","id":3,"fill":"#00ff00","line":"#0000ff","paras":[
      {"set":{"algn":"r","bullet":"num"},"runs":[{"t":"계"},{"t":"획","set":{"b":true,"sz":30,"color":"#ff0000","font":"Noto Serif"}}]}]},
    {"slide":"ppt/slides/slide3.xml","id":5,"fill":"none"},
    {"slide":"ppt/slides/slide2.xml","id":3,"paras":["글자를 제자리에서 고치기",
      {"set":{"bullet":"none"},"runs":[{"t":"도형을 옮기고 크기 바꾸기","set":{"u":true,"i":true}}]},
      "모서리 손잡이를 끌어 보세요","슬라이드 추가, 복제, 삭제, 순서 바꾸기","발표자 노트와 슬라이드 쇼"]}]})");
  auto before = unzip(original);
  auto after = unzip(saved);
  // Only slides 2 and 3 may differ; every other part must be byte-identical.
  for (const auto& [part, data] : before)
    if (part != "ppt/slides/slide2.xml" && part != "ppt/slides/slide3.xml") {
      EXPECT_EQ(after[part], data) << part;
    }
  // Paragraphs nobody touched keep their bytes.
  EXPECT_NE(text_of(after["ppt/slides/slide2.xml"]).find("<a:p><a:pPr lvl=\"1\"/>"),
            std::string::npos);

  JsonValue m = model_of(open_ok(saved));
  const JsonValue& rect = *shape_with_id(m.get("slides")->array[2], 3);
  EXPECT_EQ(rect.get("fill")->string_or("color"), "#00ff00");
  EXPECT_EQ(rect.get("line")->string_or("color"), "#0000ff");
  const JsonValue& para = rect.get("text")->get("paras")->array[0];
  EXPECT_EQ(para.string_or("algn"), "r");
  // The "num" bullet reads back as "1." on this first paragraph.
  EXPECT_EQ(para.get("bullet")->string_or("text"), "1.");
  const auto& runs = para.get("runs")->array;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].string_or("t"), "계");
  EXPECT_FALSE(runs[0].get("b"));
  EXPECT_EQ(runs[0].number_or("sz", 0), 18);  // the original run's look
  // The first run had no "set", so it keeps the original run's white colour as well as its size.
  EXPECT_EQ(runs[0].string_or("color"), "#ffffff");
  EXPECT_TRUE(runs[1].get("b"));
  EXPECT_EQ(runs[1].number_or("sz", 0), 30);
  EXPECT_EQ(runs[1].string_or("color"), "#ff0000");
  EXPECT_EQ(runs[1].string_or("font"), "Noto Serif");
  EXPECT_FALSE(shape_with_id(m.get("slides")->array[2], 5)->get("fill")->is_object());
  const auto& body = shape_with_id(m.get("slides")->array[1], 3)->get("text")->get("paras")->array;
  EXPECT_TRUE(body[0].get("bullet"));
  EXPECT_FALSE(body[1].get("bullet"));
  // "u":true is written as single underline and reads back as "sng".
  EXPECT_EQ(body[1].get("runs")->array[0].string_or("u"), "sng");
  EXPECT_TRUE(body[1].get("runs")->array[0].get("i"));
  // The level's size stays, as on the untouched paragraph of the same level.
  EXPECT_EQ(body[1].get("runs")->array[0].number_or("sz", 0),
            body[0].get("runs")->array[0].number_or("sz", 1));
}

TEST(SlidesSave, ShapesAreInsertedCopiedOrderedAndDeleted) {
  Bytes original = kavu::slides::demo_presentation();
  Presentation p = open_ok(original);
  // A 1x1 PNG.
  const char* png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJg"
      "gg==";
  std::string edits = std::string(R"({"added":[
    {"slide":"ppt/slides/slide1.xml","id":10,"kind":"sp","txBox":true,"name":"TextBox 9","xfrm":[100,200,3000000,500000],
     "paras":[{"runs":[{"t":"새 글상자","set":{"sz":24,"color":"#123456"}}]}]},
    {"slide":"ppt/slides/slide1.xml","id":11,"kind":"sp","prst":"ellipse","fill":"#4472c4","line":"#2f528f","xfrm":[0,0,1000000,1000000]},
    {"slide":"ppt/slides/slide1.xml","id":12,"kind":"cxn","arrow":true,"line":"#ff0000","xfrm":[0,0,2000000,0]},
    {"slide":"ppt/slides/slide1.xml","id":13,"kind":"pic","media":{"ext":"png","data":")") +
                      png + R"("},"xfrm":[10,10,500000,500000]},
    {"slide":"ppt/slides/slide1.xml","id":14,"kind":"table","xfrm":[0,3000000,6000000,740000],"cols":[2000000,2000000,2000000],"rows":[370000,370000],
     "cells":[["가","나","다"],["1","2","3"]]},
    {"slide":"ppt/slides/slide2.xml","id":20,"copy":{"slide":"ppt/slides/slide1.xml","id":13},"xfrm":[900,900,400000,400000]},
    {"slide":"ppt/slides/slide2.xml","id":21,"copy":{"slide":"ppt/slides/slide3.xml","id":3}}],
    "order":[{"slide":"ppt/slides/slide1.xml","ids":[14,13,12,11,10,3,2]}],
    "deleted":[{"slide":"ppt/slides/slide3.xml","id":6},{"slide":"ppt/slides/slide1.xml","id":3}]})";
  Bytes saved = save_ok(p, edits);
  auto before = unzip(original);
  auto parts = unzip(saved);
  // The picture is stored as ppt/media/image1.png, and its size must equal the length of the
  // base64 data in the edit.
  EXPECT_EQ(parts["ppt/media/image1.png"].size(), 70u);
  // Adding a png part must also register a Default for that extension in the content types.
  EXPECT_NE(
      text_of(parts["[Content_Types].xml"]).find("Extension=\"png\" ContentType=\"image/png\""),
      std::string::npos);
  // These parts have nothing to do with the slides' shapes and must stay byte-identical.
  for (const char* untouched :
       {"ppt/presentation.xml", "ppt/slideLayouts/slideLayout1.xml", "ppt/theme/theme1.xml"})
    EXPECT_EQ(parts[untouched], before[untouched]) << untouched;

  JsonValue m = model_of(open_ok(saved));
  const auto& slides = m.get("slides")->array;
  std::vector<std::string> kinds;
  std::vector<long long> ids;
  for (const auto& sh : slides[0].get("shapes")->array) {
    kinds.emplace_back(sh.string_or("kind"));
    ids.push_back(static_cast<long long>(sh.number_or("id", 0)));
  }
  // The model lists shapes in the order the edit gave. Shape 3 is gone because it was deleted.
  EXPECT_EQ(ids, (std::vector<long long>{14, 13, 12, 11, 10, 2}));
  // The table reads back as kind "frame", the picture as "pic" and the connector as "cxn". The
  // text box, the ellipse and the remaining placeholder are all "sp".
  EXPECT_EQ(kinds, (std::vector<std::string>{"frame", "pic", "cxn", "sp", "sp", "sp"}));
  const JsonValue& box = *shape_with_id(slides[0], 10);
  const JsonValue& run = box.get("text")->get("paras")->array[0].get("runs")->array[0];
  EXPECT_EQ(run.string_or("t"), "새 글상자");
  EXPECT_EQ(run.number_or("sz", 0), 24);
  EXPECT_EQ(run.string_or("color"), "#123456");
  EXPECT_EQ(shape_with_id(slides[0], 11)->get("geom")->string_or("prst"), "ellipse");
  EXPECT_EQ(shape_with_id(slides[0], 11)->get("fill")->string_or("color"), "#4472c4");
  // "arrow":true on a connector reads back as a tail end on its line.
  EXPECT_TRUE(shape_with_id(slides[0], 12)->get("line")->get("tail"));
  EXPECT_EQ(shape_with_id(slides[0], 13)->string_or("src"), "ppt/media/image1.png");
  const JsonValue& table = *shape_with_id(slides[0], 14);
  EXPECT_EQ(table.get("rows")->array.size(), 2u);
  EXPECT_EQ(
      para_text(
          table.get("rows")->array[1].get("cells")->array[2].get("text")->get("paras")->array[0]),
      "3");
  // The picture copied to another slide points at the same media through that slide's own
  // relationship; the copied shape keeps its look.
  const JsonValue& copy = *shape_with_id(slides[1], 20);
  EXPECT_EQ(copy.string_or("src"), "ppt/media/image1.png");
  EXPECT_EQ(copy.number_or("x", 0), 900);
  // Shape 21 copies the third slide's rounded rectangle and keeps the fill checked in the first
  // test.
  EXPECT_EQ(shape_with_id(slides[1], 21)->get("fill")->string_or("color"), "#a70168");
  // The copied rectangle brings its text onto slide 2.
  EXPECT_EQ(slide_texts(m)[1].find("계획") != std::string::npos, true);
  // Deleting shape 6 on the third slide leaves shape 5 there.
  EXPECT_FALSE(shape_with_id(slides[2], 6));
  EXPECT_TRUE(shape_with_id(slides[2], 5));
}

// The sample with stored transitions: plain, inside a compatibility block (the newer branch a
// kind the show does not play), and with a duration of its own.
Bytes with_transitions() {
  auto parts = unzip(kavu::slides::demo_presentation());
  const std::map<std::string, std::string> add = {
      {"ppt/slides/slide1.xml", "<p:transition spd=\"slow\"><p:fade/></p:transition>"},
      {"ppt/slides/slide2.xml",
       "<mc:AlternateContent "
       "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
       "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" "
       "Requires=\"p14\"><p:transition spd=\"med\" p14:dur=\"1200\"><p14:vortex "
       "dir=\"r\"/></p:transition></mc:Choice><mc:Fallback><p:transition "
       "spd=\"med\"><p:push dir=\"u\"/></p:transition></mc:Fallback></mc:AlternateContent>"},
      {"ppt/slides/slide3.xml", "<p:transition><p:wipe/></p:transition>"}};
  kavu::core::ZipWriter z;
  for (auto& [name, data] : parts) {
    std::string text = text_of(data);
    // Adding 14, the length of "</p:clrMapOvr>", places the transition right after that closing
    // tag.
    if (auto it = add.find(name); it != add.end())
      text.insert(text.find("</p:clrMapOvr>") + 14, it->second);
    z.add(name, text);
  }
  return z.finish();
}

TEST(SlidesModel, StoredTransitionsReachTheShowAndSurviveASave) {
  Bytes original = with_transitions();
  Presentation p = open_ok(original);
  JsonValue m = model_of(p);
  const auto& slides = m.get("slides")->array;
  auto tr = [&](std::size_t i) { return slides[i].get("transition"); };
  EXPECT_EQ(tr(0)->string_or("type"), "fade");
  // A slow speed gives dur 1000, med gives 750 and no speed at all gives 500, as the checks on the
  // three slides show.
  EXPECT_EQ(tr(0)->number_or("dur", 0), 1000);
  // On slide 2 the model takes the Fallback branch, push upwards at med speed, not the Choice
  // branch with its own duration of 1200.
  EXPECT_EQ(tr(1)->string_or("type"), "push");
  EXPECT_EQ(tr(1)->string_or("dir"), "u");
  EXPECT_EQ(tr(1)->number_or("dur", 0), 750);
  EXPECT_EQ(tr(2)->string_or("type"), "wipe");
  // A wipe stored without a direction reads back with direction "l".
  EXPECT_EQ(tr(2)->string_or("dir"), "l");
  EXPECT_EQ(tr(2)->number_or("dur", 0), 500);
  // An edited slide keeps its transition.
  Bytes out =
      save_ok(p, R"({"shapes":[{"slide":"ppt/slides/slide2.xml","id":2,"paras":["새 제목"]}]})");
  auto saved = unzip(out);
  // The rewritten slide keeps the whole compatibility block, including the Choice branch the model
  // does not read.
  EXPECT_NE(text_of(saved["ppt/slides/slide2.xml"]).find("<p14:vortex dir=\"r\"/>"),
            std::string::npos);
  EXPECT_EQ(model_of(open_ok(out)).get("slides")->array[1].get("transition")->string_or("type"),
            "push");
}

// One effect of a main sequence as PowerPoint writes it: the group's start, then the effect's
// own node with its class, kind of start and behaviours on the shape.
std::string effect(const char* group_delay, const char* cls, const char* node, long long spid,
                   const std::string& behaviours) {
  std::string tgt = "<p:tgtEl><p:spTgt spid=\"" + std::to_string(spid) + "\"/></p:tgtEl>";
  std::string b = behaviours;
  // Every "TGT" in the behaviours is replaced with the target element for spid. The search
  // restarts from the start each time, which ends because the inserted markup contains no
  // uppercase "TGT".
  for (std::size_t at; (at = b.find("TGT")) != std::string::npos;) b.replace(at, 3, tgt);
  // The outer par carries the group's start delay. The inner cTn carries the class and the node
  // type. presetID is always 1 here, so the effect names the model reports (fade, fly, wipe, grow)
  // must come from the behaviours, not from the preset.
  return std::string("<p:par><p:cTn fill=\"hold\"><p:stCondLst><p:cond delay=\"") + group_delay +
         "\"/></p:stCondLst><p:childTnLst><p:par><p:cTn presetID=\"1\" presetClass=\"" + cls +
         "\" fill=\"hold\" nodeType=\"" + node +
         "\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst><p:childTnLst>" + b +
         "</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>";
}

TEST(SlidesModel, TheMainSequenceReachesTheShowAsEffectsOnShapes) {
  // This behaviour sets the target's visibility to visible; each entrance below starts with it.
  const std::string set =
      "<p:set><p:cBhvr><p:cTn dur=\"1\"/>TGT<p:attrNameLst><p:attrName>style.visibility</"
      "p:attrName></p:attrNameLst></p:cBhvr><p:to><p:strVal val=\"visible\"/></p:to></p:set>";
  // The filter name can carry a direction, as in "wipe(down)", which the model reports as dir
  // "down". The second argument becomes the effect's duration.
  auto filter = [](const char* f, const char* dur) {
    return std::string("<p:animEffect transition=\"in\" filter=\"") + f +
           "\"><p:cBhvr><p:cTn dur=\"" + dur + "\"/>TGT</p:cBhvr></p:animEffect>";
  };
  // This animates ppt_x from half a width left of zero to the shape's own x, which the model
  // reports as a fly from the left lasting 750.
  const std::string fly =
      "<p:anim calcmode=\"lin\" valueType=\"num\"><p:cBhvr><p:cTn dur=\"750\"/>TGT"
      "<p:attrNameLst><p:attrName>ppt_x</p:attrName></p:attrNameLst></p:cBhvr><p:tavLst><p:tav "
      "tm=\"0\"><p:val><p:strVal val=\"0-#ppt_w/2\"/></p:val></p:tav><p:tav tm=\"100000\"><p:val>"
      "<p:strVal val=\"#ppt_x\"/></p:val></p:tav></p:tavLst></p:anim>";
  // This scales by 150000 in both directions over 1000. Its class is emphasis, not entrance.
  const std::string grow =
      "<p:animScale><p:cBhvr><p:cTn dur=\"1000\"/>TGT</p:cBhvr><p:by x=\"150000\" "
      "y=\"150000\"/></p:animScale>";
  // A click: a fade, with it a fly from the left; a click: a wipe downwards, after it a growth
  // half a second later; an interactive sequence the show does not play.
  std::string main =
      "<p:par><p:cTn fill=\"hold\"><p:stCondLst><p:cond delay=\"indefinite\"/>"
      "</p:stCondLst><p:childTnLst>" +
      effect("0", "entr", "clickEffect", 3, set + filter("fade", "500")) +
      effect("0", "entr", "withEffect", 4, set + fly) +
      "</p:childTnLst></p:cTn></p:par><p:par><p:cTn fill=\"hold\"><p:stCondLst>"
      "<p:cond delay=\"indefinite\"/></p:stCondLst><p:childTnLst>" +
      effect("0", "entr", "clickEffect", 5, set + filter("wipe(down)", "400")) +
      effect("900", "emph", "afterEffect", 6, grow) + "</p:childTnLst></p:cTn></p:par>";
  // The root holds the main sequence with the two click groups, then an interactive sequence with
  // an exit fade on shape 3. The expected list has no exit, so the interactive sequence must not
  // reach the model.
  std::string timing =
      "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst><p:seq "
      "concurrent=\"1\" nextAc=\"seek\"><p:cTn nodeType=\"mainSeq\"><p:childTnLst>" +
      main +
      "</p:childTnLst></p:cTn></p:seq><p:seq><p:cTn nodeType=\"interactiveSeq\"><p:childTnLst>" +
      effect("0", "exit", "clickEffect", 3, filter("fade", "500")) +
      "</p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
  auto parts = unzip(kavu::slides::demo_presentation());
  kavu::core::ZipWriter z;
  for (auto& [name, data] : parts) {
    std::string text = text_of(data);
    // rfind puts the timing just before the last closing sld tag, after everything else on slide
    // 3.
    if (name == "ppt/slides/slide3.xml") text.insert(text.rfind("</p:sld>"), timing);
    z.add(name, text);
  }
  Presentation p = open_ok(z.finish());
  JsonValue m = model_of(p);
  const JsonValue* list = m.get("slides")->array[2].get("animations");
  ASSERT_TRUE(list);
  std::vector<std::string> got;
  // Each animation is flattened to "id cls effect start delay dur dir". Missing numbers show as -1
  // and a missing dir as an empty string, which leaves a trailing space.
  for (const auto& a : list->array)
    got.push_back(std::to_string(static_cast<long long>(a.number_or("id", 0))) + " " +
                  std::string(a.string_or("cls")) + " " + std::string(a.string_or("effect")) + " " +
                  std::string(a.string_or("start")) + " " +
                  std::to_string(static_cast<long long>(a.number_or("delay", -1))) + " " +
                  std::to_string(static_cast<long long>(a.number_or("dur", -1))) + " " +
                  std::string(a.string_or("dir")));
  // Shape 6's delay of 900 comes from its group's condition, not from its own node; nodeType
  // clickEffect, withEffect and afterEffect read back as click, with and after.
  EXPECT_EQ(got, (std::vector<std::string>{"3 entr fade click 0 500 ", "4 entr fly with 0 750 left",
                                           "5 entr wipe click 0 400 down",
                                           "6 emph grow after 900 1000 "}));
  // Slide 2 has no timing, so its model carries no animations key at all.
  EXPECT_FALSE(m.get("slides")->array[1].get("animations"));
}

// A small OpenDocument presentation as an office suite writes one: styles in both parts, a
// master page with a picture behind every page, a title, an outline list, a shape, a line.
Bytes odp_fixture() {
  // Both parts declare the same namespaces, so one prefix list serves the styles part and the
  // content part.
  const char* ns =
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
      " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"";
  // The styles part holds a named "title" presentation style (40pt and a colour), a page layout of
  // 28cm by 15.75cm, and a master page. The master page combines that layout, a drawing-page fill,
  // a 2cm picture frame and a title frame.
  std::string styles =
      std::string("<office:document-styles") + ns +
      "><office:styles><style:style style:name=\"title\" style:family=\"presentation\">"
      "<style:text-properties fo:font-size=\"40pt\" fo:color=\"#112233\"/></style:style>"
      "</office:styles><office:automatic-styles><style:page-layout style:name=\"PM1\">"
      "<style:page-layout-properties fo:page-width=\"28cm\" fo:page-height=\"15.75cm\"/>"
      "</style:page-layout><style:style style:name=\"Mdp1\" style:family=\"drawing-page\">"
      "<style:drawing-page-properties draw:fill=\"solid\" draw:fill-color=\"#ffeedd\"/>"
      "</style:style></office:automatic-styles><office:master-styles>"
      "<style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\" "
      "draw:style-name=\"Mdp1\"><draw:frame svg:x=\"0cm\" svg:y=\"0cm\" "
      "svg:width=\"2cm\" svg:height=\"2cm\"><draw:image xlink:href=\"Pictures/logo.png\"/>"
      "</draw:frame><draw:frame presentation:class=\"title\" svg:x=\"1cm\" svg:y=\"1cm\" "
      "svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box/></draw:frame>"
      "</style:master-page></office:master-styles></office:document-styles>";
  // Automatic styles here give a bold, italic, red span (T1), a centred paragraph (P1), a green
  // shape with no stroke (gr1), and a page style (dp2) that hides background objects. Page p1
  // holds a title, a nested outline using text:s with c="2", and notes. Page p2 uses dp2, holds an
  // ellipse whose text has page-number and date fields, and a line drawn from right to left.
  std::string content =
      std::string("<office:document-content") + ns +
      "><office:automatic-styles><style:style style:name=\"T1\" style:family=\"text\">"
      "<style:text-properties fo:font-weight=\"bold\" fo:font-style=\"italic\" "
      "fo:color=\"#ff0000\"/>"
      "</style:style><style:style style:name=\"P1\" style:family=\"paragraph\">"
      "<style:paragraph-properties fo:text-align=\"center\"/></style:style>"
      "<style:style style:name=\"gr1\" style:family=\"graphic\"><style:graphic-properties "
      "draw:fill=\"solid\" draw:fill-color=\"#00aa00\" draw:stroke=\"none\"/></style:style>"
      "<style:style style:name=\"dp2\" "
      "style:family=\"drawing-page\"><style:drawing-page-properties "
      "presentation:background-objects-visible=\"false\"/></style:style>"
      "</office:automatic-styles><office:body><office:presentation>"
      "<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\">"
      "<draw:frame presentation:style-name=\"title\" presentation:class=\"title\" svg:x=\"1cm\" "
      "svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p "
      "text:style-name=\"P1\">첫 <text:span text:style-name=\"T1\">제목</text:span></text:p>"
      "</draw:text-box></draw:frame>"
      "<draw:frame presentation:class=\"outline\" svg:x=\"1cm\" svg:y=\"5cm\" svg:width=\"20cm\" "
      "svg:height=\"8cm\"><draw:text-box><text:list><text:list-item><text:p>하나<text:s "
      "text:c=\"2\"/>둘</text:p></"
      "text:list-item><text:list-item><text:list><text:list-item><text:p>"
      "안쪽</text:p></text:list-item></text:list></text:list-item></text:list></draw:text-box>"
      "</draw:frame>"
      "<presentation:notes><draw:frame presentation:class=\"notes\"><draw:text-box><text:p>노트 "
      "한 줄</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>"
      "<draw:page draw:name=\"p2\" draw:style-name=\"dp2\" draw:master-page-name=\"Default\">"
      "<draw:custom-shape draw:style-name=\"gr1\" svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"4cm\" "
      "svg:height=\"3cm\"><text:p>원 <text:page-number>2</text:page-number> "
      "<text:date>2026-12-18</text:date></text:p><draw:enhanced-geometry draw:type=\"ellipse\"/>"
      "</draw:custom-shape><draw:line svg:x1=\"10cm\" svg:y1=\"5cm\" svg:x2=\"5cm\" "
      "svg:y2=\"5cm\"/>"
      "</draw:page></office:presentation></office:body></office:document-content>";
  kavu::core::ZipWriter z;
  // The mimetype entry is added first, as ODF packages expect.
  z.add("mimetype", std::string("application/vnd.oasis.opendocument.presentation"));
  z.add("content.xml", content);
  z.add("styles.xml", styles);
  // A 1x1 PNG.
  const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0xDA, 0x63, 0xFC, 0xCF, 0xC0, 0x50, 0x0F, 0x00, 0x04, 0x85, 0x01, 0x80, 0x84, 0xA9,
      0x8C, 0x21, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  z.add("Pictures/logo.png", Bytes(std::begin(png), std::end(png)), false);
  return z.finish();
}

TEST(SlidesOdp, PagesBecomeSlidesWithTextShapesPicturesBackgroundsAndNotes) {
  Presentation p = open_ok(odp_fixture());
  JsonValue m = model_of(p);
  // At 360000 EMU per centimetre, 28cm gives 10080000 and 15.75cm gives 5670000.
  EXPECT_EQ(m.get("size")->number_or("cx", 0), 10080000);
  EXPECT_EQ(m.get("size")->number_or("cy", 0), 5670000);
  auto texts = slide_texts(m);
  ASSERT_EQ(texts.size(), 2u);
  // text:s with c="2" becomes two spaces between the two words. The nested list item becomes a
  // paragraph of its own.
  EXPECT_EQ(texts[0], "첫 제목 | 하나  둘 | 안쪽");
  // The fields read back as their stored text, the page number "2" and the date.
  EXPECT_EQ(texts[1], "원 2 2026-12-18");
  const auto& slides = m.get("slides")->array;
  EXPECT_EQ(slides[0].string_or("notes"), "노트 한 줄");
  // The slide background comes from the master's drawing-page style Mdp1.
  EXPECT_EQ(slides[0].get("bg")->string_or("color"), "#ffeedd");
  // The master's picture lies behind the first page; the second page hides it.
  const auto& first = slides[0].get("shapes")->array;
  // There are three shapes: the master's picture first, behind the others, then the page's title
  // and outline. The master's own title frame adds no shape.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].string_or("kind"), "pic");
  EXPECT_EQ(first[1].get("ph")->string_or("type"), "title");
  const JsonValue& title = first[1].get("text")->get("paras")->array[0];
  // fo:text-align center becomes "ctr".
  EXPECT_EQ(title.string_or("algn"), "ctr");
  const auto& runs = title.get("runs")->array;
  // sz 40 matches the style's 40pt, so sizes are in points. The size and colour come from the
  // named "title" style; bold, italic and red apply only to the span's run.
  EXPECT_EQ(runs[0].number_or("sz", 0), 40);
  EXPECT_EQ(runs[0].string_or("color"), "#112233");
  EXPECT_TRUE(runs[1].get("b"));
  EXPECT_TRUE(runs[1].get("i"));
  EXPECT_EQ(runs[1].string_or("color"), "#ff0000");
  const auto& outline = first[2].get("text")->get("paras")->array;
  EXPECT_TRUE(outline[0].get("bullet"));
  const auto& second = slides[1].get("shapes")->array;
  // Page p2 has only its own two shapes, because dp2 hides background objects and drops the master
  // picture.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].get("geom")->string_or("prst"), "ellipse");
  EXPECT_EQ(second[0].get("fill")->string_or("color"), "#00aa00");
  // The page number and the date stay fields.
  std::vector<std::string> fields;
  for (const auto& r : second[0].get("text")->get("paras")->array[0].get("runs")->array)
    fields.emplace_back(r.string_or("field"));
  // The runs are the text before the number, the page number, a space and the date. Plain runs
  // have no "field", so string_or gives "".
  EXPECT_EQ(fields, (std::vector<std::string>{"", "slidenum", "", "datetime1"}));
  // draw:stroke="none" gives a line value of JSON null.
  EXPECT_TRUE(second[0].get("line")->is_null());
  EXPECT_EQ(second[1].string_or("kind"), "cxn");
  EXPECT_TRUE(second[1].get("flipH"));
  // The line runs from x 10cm to 5cm, so it is flipped horizontally, and its width of 5cm is
  // 1800000.
  EXPECT_EQ(second[1].number_or("cx", 0), 1800000);
  // The report records that the file was converted from odp.
  EXPECT_NE(p.report_json().find("\"converted\":\"odp\""), std::string::npos) << p.report_json();
}

// A text-document mimetype and an unterminated root element must each be refused; no particular
// message is required.
TEST(SlidesOdp, WhatIsNoOpenDocumentPresentationIsRefused) {
  kavu::core::ZipWriter text;
  text.add("mimetype", std::string("application/vnd.oasis.opendocument.text"));
  text.add("content.xml", std::string("<office:document-content/>"));
  kavu::core::ZipWriter broken;
  broken.add("mimetype", std::string("application/vnd.oasis.opendocument.presentation"));
  broken.add("content.xml", std::string("<office:document-content"));
  kavu::core::ZipWriter empty;
  empty.add("mimetype", std::string("application/vnd.oasis.opendocument.presentation"));
  empty.add(
      "content.xml",
      std::string("<office:document-content "
                  "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
                  "<office:body><office:presentation/></office:body></office:document-content>"));
  for (auto* z : {&text, &broken}) {
    auto p = Presentation::open(z->finish());
    EXPECT_FALSE(p.ok());
  }
  // A presentation without pages is no fault: it opens without slides, and is written so.
  Presentation p = open_ok(empty.finish());
  EXPECT_TRUE(model_of(p).get("slides")->array.empty());
  // Saving the page-less presentation as odp and reading it back still gives no slides.
  EXPECT_TRUE(model_of(open_ok(save_ok(p, R"({"format":"odp"})"))).get("slides")->array.empty());
}

TEST(SlidesSave, EditsNamingWhatIsNotThereFailAndChangeNothing) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  // Each edit must fail the save. In order, they name an unknown shape id, an unknown slide part,
  // the same slide twice, truncated JSON, an unknown kind, a media extension that is not accepted,
  // data containing a character outside base64, a copy of a missing shape, a table with no
  // columns, an order naming a missing id, a deletion of a missing shape, and cell edits on a
  // shape that is not a table.
  for (
      const char* edits :
      {R"({"shapes":[{"slide":"ppt/slides/slide1.xml","id":99,"paras":["x"]}]})",
       R"({"slides":[{"part":"ppt/slides/slide9.xml"}]})",
       R"({"slides":[{"part":"ppt/slides/slide1.xml"},{"part":"ppt/slides/slide1.xml"}]})",
       R"({"shapes":[)", R"({"added":[{"slide":"ppt/slides/slide1.xml","id":9,"kind":"blob"}]})",
       R"({"added":[{"slide":"ppt/slides/slide1.xml","id":9,"kind":"pic","media":{"ext":"exe","data":"AAAA"}}]})",
       R"({"added":[{"slide":"ppt/slides/slide1.xml","id":9,"kind":"pic","media":{"ext":"png","data":"*"}}]})",
       R"({"added":[{"slide":"ppt/slides/slide1.xml","id":9,"copy":{"slide":"ppt/slides/slide1.xml","id":77}}]})",
       R"({"added":[{"slide":"ppt/slides/slide1.xml","id":9,"kind":"table","cols":[],"rows":[1]}]})",
       R"({"order":[{"slide":"ppt/slides/slide1.xml","ids":[2,3,77]}]})",
       R"({"deleted":[{"slide":"ppt/slides/slide1.xml","id":77}]})",
       R"({"shapes":[{"slide":"ppt/slides/slide1.xml","id":2,"cells":[{"r":0,"c":0,"paras":["x"]}]}]})"}) {
    kavu::core::Report report;
    EXPECT_FALSE(p.save(edits, report).ok()) << edits;
  }
}

// A table's cells take their own text and formatting; cells no edit names keep theirs, and a
// cell outside the table is refused.
TEST(SlidesSave, TableCellsTakeTextAndFormattingOneByOne) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  // A 2x2 table is added and saved, then reopened, so the cell edits work on a table read back
  // from a file.
  Presentation with_table = open_ok(save_ok(p, R"({"added":[{"slide":"ppt/slides/slide1.xml",
    "id":14,"kind":"table","xfrm":[0,3000000,6000000,740000],"cols":[2000000,2000000],
    "rows":[370000,370000],"cells":[["가","나"],["1","2"]]}]})"));
  // Cells are addressed by zero-based "r" and "c", and take paragraphs in the same forms as shape
  // edits.
  JsonValue m = model_of(open_ok(save_ok(with_table, R"({"shapes":[{"slide":"ppt/slides/slide1.xml",
    "id":14,"cells":[{"r":0,"c":1,"paras":[{"runs":[{"t":"굵은 칸","set":{"b":true,"color":"#c00000"}}]}]},
                     {"r":1,"c":0,"paras":["하나","둘"]}]}]})")));
  const JsonValue& table = *shape_with_id(m.get("slides")->array[0], 14);
  auto cell = [&](int r, int c) {
    return table.get("rows")->array[r].get("cells")->array[c].get("text")->get("paras")->array;
  };
  EXPECT_EQ(para_text(cell(0, 0)[0]), "가");
  EXPECT_EQ(para_text(cell(0, 1)[0]), "굵은 칸");
  EXPECT_TRUE(cell(0, 1)[0].get("runs")->array[0].get("b"));
  EXPECT_EQ(cell(0, 1)[0].get("runs")->array[0].string_or("color"), "#c00000");
  // Cell (1,0) was given two strings, so it now holds two paragraphs.
  ASSERT_EQ(cell(1, 0).size(), 2u);
  EXPECT_EQ(para_text(cell(1, 0)[1]), "둘");
  // No edit names cell (1,1), so it keeps "2".
  EXPECT_EQ(para_text(cell(1, 1)[0]), "2");
  kavu::core::Report report;
  // The table has rows 0 and 1 only, so row 2 lies outside it and the save must fail.
  EXPECT_FALSE(
      with_table
          .save(
              R"({"shapes":[{"slide":"ppt/slides/slide1.xml","id":14,"cells":[{"r":2,"c":0,"paras":["x"]}]}]})",
              report)
          .ok());
}

}  // namespace

// OpenDocument export: written from what the editor shows, read back by our own reader with the
// same slides and text; LibreOffice's reading of it is checked by scripts/slides-corpus-compare.py.
TEST(SlidesOdpExport, PagesCarryTextListsShapesLinesPicturesTablesNotesAndHiddenSlides) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  const char* png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJg"
      "gg==";
  // Four shapes are added to the third slide, and the slides list keeps the order but hides slide
  // 2, so the export must carry a hidden page.
  std::string edits = std::string(R"({"added":[
    {"slide":"ppt/slides/slide3.xml","id":10,"kind":"sp","prst":"ellipse","fill":"#4472c4","line":"#2f528f","xfrm":[0,0,1000000,1000000]},
    {"slide":"ppt/slides/slide3.xml","id":11,"kind":"cxn","arrow":true,"line":"#ff0000","xfrm":[0,0,2000000,0]},
    {"slide":"ppt/slides/slide3.xml","id":12,"kind":"pic","media":{"ext":"png","data":")") +
                      png + R"("},"xfrm":[10,10,500000,500000]},
    {"slide":"ppt/slides/slide3.xml","id":13,"kind":"table","xfrm":[0,3000000,6000000,740000],"cols":[2000000,2000000,2000000],"rows":[370000,370000],
     "cells":[["가","나","다"],["1","2","3"]]}],
    "slides":[{"part":"ppt/slides/slide1.xml"},{"part":"ppt/slides/slide2.xml","hidden":true},{"part":"ppt/slides/slide3.xml"}]})";
  // The model of the same edits saved as pptx is the reference the exported text is compared with.
  JsonValue shown = model_of(open_ok(save_ok(p, edits)));
  for (const char* format : {"odp", "otp"}) {
    SCOPED_TRACE(format);
    std::string with_format = edits;
    // The format key goes in at index 1, just after the opening brace, giving
    // {"format":"odp",...}.
    with_format.insert(1, std::string("\"format\":\"") + format + "\",");
    Bytes odp = save_ok(p, with_format);
    // The package's type comes first and stored, as ODF readers look for it.
    ASSERT_GT(odp.size(), 38u);
    std::string type = std::string(format) == "otp"
                           ? "application/vnd.oasis.opendocument.presentation-template"
                           : "application/vnd.oasis.opendocument.presentation";
    EXPECT_EQ(std::string(odp.begin() + 30, odp.begin() + 38), "mimetype");
    EXPECT_EQ(std::string(odp.begin() + 38, odp.begin() + 38 + static_cast<long>(type.size())),
              type);
    auto parts = unzip(odp);
    std::string content = text_of(parts["content.xml"]);
    // Both XML parts must be well-formed before any searching is done.
    ASSERT_TRUE(kavu::core::parse_xml(content).ok());
    ASSERT_TRUE(kavu::core::parse_xml(text_of(parts["styles.xml"])).ok());
    // Each substring is evidence of one feature: ellipse geometry, the title class, a list, the
    // arrow marker, a table cell, the third cell's text, the hidden page, the notes element and
    // slide 1's notes text.
    for (const char* want :
         {"draw:type=\"ellipse\"", "presentation:class=\"title\"", "<text:list ",
          "draw:marker-end=", "<table:table-cell", ">다<", "presentation:visibility=\"hidden\"",
          "<presentation:notes>", "발표를 시작할 때 인사합니다."})
      EXPECT_NE(content.find(want), std::string::npos) << want;
    auto href = content.find("xlink:href=\"Pictures/");
    ASSERT_NE(href, std::string::npos);
    // 12 is the length of xlink:href=" so pic is the path between the quotes, which must name a
    // stored part of the same size as the added image.
    std::string pic = content.substr(href + 12, content.find('"', href + 12) - href - 12);
    EXPECT_EQ(parts[pic].size(), 70u) << pic;
    // The picture must also be listed in the manifest.
    EXPECT_NE(text_of(parts["META-INF/manifest.xml"]).find(pic), std::string::npos);

    // Our reader finds the same slides and text, the table's too, and the notes.
    JsonValue back = model_of(open_ok(odp));
    // Our own reader must find, slide for slide, the same text as the pptx save, the hidden slide
    // included.
    EXPECT_EQ(slide_texts(back), slide_texts(shown));
    const auto& slides = back.get("slides")->array;
    EXPECT_EQ(slides[0].string_or("notes"), "발표를 시작할 때 인사합니다.");
    const JsonValue* table = nullptr;
    // The table is found by "type" rather than "kind"; if several match, the last one is kept.
    for (const auto& sh : slides[2].get("shapes")->array)
      if (sh.string_or("type") == "table") table = &sh;
    ASSERT_TRUE(table);
    EXPECT_EQ(para_text(table->get("rows")
                            ->array[0]
                            .get("cells")
                            ->array[2]
                            .get("text")
                            ->get("paras")
                            ->array[0]),
              "다");
  }
}

TEST(SlidesOdpExport, AFailedEditFailsTheExportToo) {
  Presentation p = open_ok(kavu::slides::demo_presentation());
  kavu::core::Report report;
  // Slide 1 has no shape 99, so the export fails just as a pptx save would, and no file comes out.
  auto out =
      p.save(R"({"format":"odp","deleted":[{"slide":"ppt/slides/slide1.xml","id":99}]})", report);
  EXPECT_FALSE(out.ok());
}

// What the reader took from an OpenDocument file, the writer keeps: the grounds for saving such a
// file in place when its opening left nothing out.
TEST(SlidesOdpExport, AnOpenedOdpWrittenAgainReadsBackAsItWasRead) {
  std::string odp_type = "application/vnd.oasis.opendocument.presentation";
  Bytes first_odp = odp_fixture();
  std::vector<Bytes> inputs{first_odp};
  const std::filesystem::path corpus = KAVU_CORPUS_DIR;
  // The corpus file is optional: the initialiser opens it, and it is added only if the stream
  // opened.
  if (std::ifstream f(corpus / "odp" / "odfdo-frame_image.odp", std::ios::binary); f)
    inputs.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  for (const Bytes& input : inputs) {
    Presentation p = open_ok(input);
    JsonValue a = model_of(p);
    // The presentation is written as odp, read back, and its model compared with the first
    // reading.
    JsonValue b = model_of(open_ok(save_ok(p, R"({"format":"odp"})")));
    EXPECT_EQ(slide_texts(b), slide_texts(a));
    const auto& sa = a.get("slides")->array;
    const auto& sb = b.get("slides")->array;
    ASSERT_EQ(sa.size(), sb.size());
    for (std::size_t i = 0; i < sa.size(); ++i) {
      EXPECT_EQ(sa[i].string_or("notes"), sb[i].string_or("notes"));
      EXPECT_EQ(sa[i].get("bg")->dump(), sb[i].get("bg")->dump());
      const auto& ha = sa[i].get("shapes")->array;
      const auto& hb = sb[i].get("shapes")->array;
      ASSERT_EQ(ha.size(), hb.size()) << "slide " << i + 1;
      for (std::size_t k = 0; k < ha.size(); ++k) {
        SCOPED_TRACE(ha[k].dump());
        EXPECT_EQ(hb[k].string_or("kind"), ha[k].string_or("kind"));
        for (const char* key : {"x", "y", "cx", "cy"})
          EXPECT_NEAR(hb[k].number_or(key, 0), ha[k].number_or(key, 0), 400) << key;
        for (const char* key : {"geom", "fill", "flipH", "flipV", "ph"}) {
          const JsonValue* va = ha[k].get(key);
          const JsonValue* vb = hb[k].get(key);
          // A key absent on both sides compares as two empty strings, so only a key present on one
          // side fails.
          EXPECT_EQ(va ? va->dump() : "", vb ? vb->dump() : "") << key;
        }
        const JsonValue* ta = ha[k].get("text");
        const JsonValue* tb = hb[k].get("text");
        // Shapes where either side has no text skip the text checks.
        if (!ta || !tb) continue;
        const auto& pa = ta->get("paras")->array;
        const auto& pb = tb->get("paras")->array;
        ASSERT_EQ(pa.size(), pb.size());
        for (std::size_t q = 0; q < pa.size(); ++q) {
          EXPECT_EQ(pb[q].string_or("algn"), pa[q].string_or("algn"));
          // The double negation turns the lookup pointers into bools, so only whether a bullet is
          // present is compared.
          EXPECT_EQ(!!pb[q].get("bullet"), !!pa[q].get("bullet"));
          // Runs are walked by the first reading's count; the sizes must agree to within 0.01.
          for (std::size_t r = 0; r < pa[q].get("runs")->array.size(); ++r) {
            const JsonValue& ra = pa[q].get("runs")->array[r];
            const JsonValue& rb = pb[q].get("runs")->array[r];
            for (const char* key : {"t", "color", "font", "field"})
              EXPECT_EQ(rb.string_or(key), ra.string_or(key)) << key;
            EXPECT_NEAR(rb.number_or("sz", 0), ra.number_or("sz", 0), 0.01);
            EXPECT_EQ(!!rb.get("b"), !!ra.get("b"));
            EXPECT_EQ(!!rb.get("i"), !!ra.get("i"));
          }
        }
      }
    }
  }
}

// Charts are read from the values their parts cache, as a presentation has no cells.
TEST(SlidesModel, ChartsCarryTheirSeriesCategoriesAndValuesFromTheCache) {
  std::ifstream in(std::string(KAVU_CORPUS_DIR) + "/pptx/pptx-cht-datalabels.pptx",
                   std::ios::binary);
  // Without this corpus file the test is skipped, not failed.
  if (!in) GTEST_SKIP() << "corpus not here";
  JsonValue m = model_of(open_ok(Bytes(std::istreambuf_iterator<char>(in), {})));
  struct Case {
    std::size_t slide;
    const char* type;
    std::size_t series;
  };
  // Each case gives a slide index, the expected type of the first group and its series count.
  for (const Case& c : {Case{0, "bar", 3}, Case{3, "doughnut", 1}, Case{4, "pie", 1}}) {
    const JsonValue* chart = nullptr;
    for (const auto& sh : m.get("slides")->array[c.slide].get("shapes")->array)
      if (sh.string_or("type") == "chart") chart = sh.get("chart");
    ASSERT_TRUE(chart) << c.slide;
    // at(0) throws when there are no groups, and the test framework reports that as a failure.
    const JsonValue& group = chart->get("groups")->array.at(0);
    EXPECT_EQ(group.string_or("type"), c.type);
    ASSERT_EQ(group.get("series")->array.size(), c.series);
    // Every chart carries a palette of six colours.
    EXPECT_EQ(chart->get("palette")->array.size(), 6u);
    // Series names, categories and values are checked only for the bar chart on slide 0.
    if (c.slide != 0) continue;
    const JsonValue& s = group.get("series")->array[0];
    EXPECT_EQ(s.string_or("name"), "Series 1");
    std::vector<std::string> cats;
    // Categories are compared as strings and values as numbers, exactly as cached in the chart
    // part.
    for (const auto& v : s.get("cat")->array) cats.push_back(v.string);
    EXPECT_EQ(cats,
              (std::vector<std::string>{"Category 1", "Category 2", "Category 3", "Category 4"}));
    std::vector<double> vals;
    for (const auto& v : s.get("val")->array) vals.push_back(v.number);
    EXPECT_EQ(vals, (std::vector<double>{4.3, 2.5, 3.5, 4.5}));
  }
}

// Outer shadows come from the shape's own effects or from the theme's effect style it names.
TEST(SlidesModel, ShapesAndPicturesCarryTheOuterShadowOfTheirThemeEffectStyle) {
  struct Case {
    const char* file;
    std::size_t slide;
    const char* name;
    double alpha, dist, blur;  // alpha 0: no shadow
  };
  const Case cases[] = {
      {"pptx-shp-shapes.pptx", 0, "Title 3", 0, 0, 0},
      {"pptx-shp-shapes.pptx", 1, "Rectangle 8", 0.35, 23000, 40000},
      {"pptx-shp-shapes.pptx", 1, "Straight Arrow Connector 6", 0.38, 20000, 40000},
      {"oxsdk-O12Typical.pptx", 3, "smallperson.jpg", 0.431, 25400, 63500},
  };
  // Each corpus file is opened once and its model cached for the cases that share it.
  std::map<std::string, JsonValue> models;
  for (const Case& c : cases) {
    if (!models.count(c.file)) {
      std::ifstream in(std::string(KAVU_CORPUS_DIR) + "/pptx/" + c.file, std::ios::binary);
      // GTEST_SKIP here skips the rest of the test, including any remaining cases.
      if (!in) GTEST_SKIP() << "corpus not here";
      models[c.file] = model_of(open_ok(Bytes(std::istreambuf_iterator<char>(in), {})));
    }
    const JsonValue* shape = shape_named(models[c.file].get("slides")->array[c.slide], c.name);
    ASSERT_TRUE(shape) << c.name;
    const JsonValue* shadow = shape->get("shadow");
    // A case with alpha 0 expects no shadow key at all on the shape.
    if (c.alpha == 0) {
      EXPECT_FALSE(shadow) << c.name;
      continue;
    }
    ASSERT_TRUE(shadow) << c.name;
    // Every case with a shadow expects black at direction 90. Alpha is compared within 1e-3, while
    // distance and blur are compared exactly.
    EXPECT_EQ(shadow->string_or("color"), "#000000");
    EXPECT_NEAR(shadow->number_or("alpha", 0), c.alpha, 1e-3) << c.name;
    EXPECT_EQ(shadow->number_or("dist", 0), c.dist) << c.name;
    EXPECT_EQ(shadow->number_or("dir", 0), 90) << c.name;
    EXPECT_EQ(shadow->number_or("blur", 0), c.blur) << c.name;
  }
}
