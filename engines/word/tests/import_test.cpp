// Documents of other formats converted into Word documents: what each format carries (text in
// its encoding, paragraphs, headings, lists, emphasis, tables, pictures) arrives in the model the
// editor opens, and input that is not of the format is refused with a reason.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "word/word.hpp"

namespace {

using kavu::core::Bytes;
using kavu::core::JsonValue;

// The string's bytes as given, embedded zero bytes included.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The converted document opened as the editor opens it.
JsonValue convert(const Bytes& input, const char* format) {
  // Converts the input, then reopens the Word result. A failure at either step is recorded, and an
  // empty value is returned so the test carries on.
  auto docx = kavu::word::import_document(input, format);
  EXPECT_TRUE(docx.ok()) << (docx ? "" : docx.message());
  if (!docx) return {};
  auto opened = kavu::word::open_docx(*docx);
  EXPECT_TRUE(opened.ok()) << (opened ? "" : opened.message());
  if (!opened) return {};
  return kavu::core::parse_json(opened->model).value();
}

// Joins a paragraph's content items: a br item adds a newline, and every other item adds its s
// field.
std::string text_of(const JsonValue& p) {
  std::string s;
  for (const auto& it : p["c"].array) s += it["t"].str() == "br" ? "\n" : it["s"].str();
  return s;
}

// Keeps only body items of type p, so tables are skipped and these indices can trail body indices.
// In the RTF test, the table is body[5] and texts[5] is body[6].
std::vector<std::string> paragraphs(const JsonValue& model) {
  std::vector<std::string> out;
  for (const auto& b : model["body"].array)
    if (b["t"].str() == "p") out.push_back(text_of(b));
  return out;
}

// A 1x1 PNG.
const std::string kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg"
    "==";

TEST(WordImport, PlainTextInItsOwnEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  };
  // A trailing line end adds no empty paragraph, and empty input still gives one empty paragraph.
  // Cases holding zero bytes pass their length, since a C string would stop at the first zero.
  const std::vector<Case> cases = {
      {"UTF-8 with a mark, CRLF", "\xEF\xBB\xBF가나\r\n다라\r\n", {"가나", "다라"}},
      {"UTF-16LE with a mark", std::string("\xFF\xFE\x00\xAC\n\x00\x41\x00", 8), {"가", "A"}},
      {"UTF-16BE with a mark", std::string("\xFE\xFF\xAC\x00\x00\n\x00\x41", 8), {"가", "A"}},
      {"UTF-16LE without a mark", std::string("H\0i\0\n\0O\0K\0", 10), {"Hi", "OK"}},
      {"Korean (949)", "\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD\n\t\xB5\xCE", {"한글 문서", "\t두"}},
      {"Japanese (932)", "\x83\x65\x83\x58\x83\x67\n", {"テスト"}},
      {"Western (1252)", "caf\xE9\nna\xEFve", {"café", "naïve"}},
      {"empty", "", {""}},
  };
  for (const auto& c : cases) {
    // Each case goes in as plain text, and the case name labels any failure.
    auto model = convert(bytes_of(c.bytes), "txt");
    EXPECT_EQ(paragraphs(model), c.want) << c.name;
  }
}

TEST(WordImport, WebPageStructureAndFormatting) {
  // The title, style and script hold text that must not show up, which is checked at the end. The
  // body covers a heading, emphasis, entities, nested lists, a spanned table, a centred paragraph
  // with a break and a picture, and preformatted text.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>안 "
      "보임</title><style>p{color:red}</style>"
      "<script>document.write('no')</script></head><body>"
      "<h1>제목</h1><p>보통 <b>굵게</b> <em>기울임</em> <u>밑줄</u> <span "
      "style=\"font-weight:bold\">스팬</span> &amp; &#xD55C;</p>"
      "<ul><li>하나</li><li>둘<ol><li>안쪽</li></ol></li></ul>"
      "<table><tr><th>A</th><td "
      "colspan=\"2\">B</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>"
      "<p style=\"text-align:center\">줄<br>바꿈 <img src=\"data:image/png;base64," +
      kPngBase64 + "\" width=\"20\"></p><pre>a  b\nc</pre></body></html>";
  auto model = convert(bytes_of(html), "html");
  const auto& body = model["body"].array;
  ASSERT_GE(body.size(), 7u);
  EXPECT_EQ(paragraphs(model)[0], "제목");
  // h1 becomes a paragraph with paragraph style 1.
  EXPECT_EQ(body[0]["p"]["ps"].str(), "1");
  // Entities arrive decoded: &amp; as & and the hexadecimal reference as its character.
  EXPECT_EQ(text_of(body[1]), "보통 굵게 기울임 밑줄 스팬 & 한");
  std::map<std::string, JsonValue> runs;
  // Runs by their text (a space between two elements may lead the second).
  for (const auto& it : body[1]["c"].array) {
    std::string t = it["s"].str();
    // Example: " 굵게" becomes "굵게"; a run holding only spaces becomes the key "".
    t.erase(0, t.find_first_not_of(' '));
    runs[t] = it["r"];
  }
  EXPECT_TRUE(runs["굵게"]["b"].boolean);
  EXPECT_TRUE(runs["기울임"]["i"].boolean);
  EXPECT_EQ(runs["밑줄"]["u"].str(), "single");
  // Bold set through a style attribute counts the same as b.
  EXPECT_TRUE(runs["스팬"]["b"].boolean);
  // body[2] and body[3] are the two bullet items; the nested ordered item follows its parent as
  // body[4].
  EXPECT_EQ(body[2]["p"]["numId"].num(), 1);  // bulleted
  EXPECT_EQ(body[4]["p"]["numId"].num(), 2);  // numbered, one level in
  EXPECT_EQ(body[4]["p"]["ilvl"].num(), 1);
  EXPECT_EQ(text_of(body[4]), "안쪽");
  ASSERT_EQ(body[5]["t"].str(), "tbl");
  // The colspan cell counts once in its row but spans two, and the grid takes the three columns of
  // the wider second row.
  EXPECT_EQ(body[5]["rows"].array[0]["c"].array.size(), 2u);
  EXPECT_EQ(body[5]["rows"].array[0]["c"].array[1]["span"].num(), 2);
  EXPECT_EQ(body[5]["grid"].array.size(), 3u);
  // The header cell's first paragraph has a bold first run.
  EXPECT_TRUE(body[5]["rows"].array[0]["c"].array[0]["c"].array[0]["c"].array[0]["r"]["b"].boolean);
  EXPECT_EQ(body[6]["p"]["jc"].str(), "center");
  bool picture = false, line_break = false;
  for (const auto& it : body[6]["c"].array) {
    picture |= it["t"].str() == "img";
    // Either a br item or a newline inside text counts as the break.
    line_break |= it["t"].str() == "br" || it["s"].str().find('\n') != std::string::npos;
  }
  EXPECT_TRUE(picture);
  EXPECT_TRUE(line_break);
  // pre keeps the double space; only the first four bytes are compared.
  EXPECT_EQ(text_of(body[7]).substr(0, 4), "a  b");
  // No paragraph may hold the title's text.
  for (const auto& p : paragraphs(model)) EXPECT_EQ(p.find("안 보임"), std::string::npos);
}

TEST(WordImport, RtfTextEncodingsListsTablesAndPictures) {
  std::string png;
  // The same 1x1 PNG in hex, as RTF carries pictures.
  const unsigned char raw[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,
                               0,    0x0D, 0x49, 0x48, 0x44, 0x52, 0,    0,    0, 1,
                               0,    0,    0,    1,    8,    6,    0,    0,    0};
  // Each byte is written as two lowercase hex digits, the form \pict data takes; the buffer holds
  // the two digits and the terminator.
  for (unsigned char c : raw) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", c);
    png += h;
  }
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 "
      "Arial;}{\\f1\\fnil\\fcharset129 Batang;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}"
      "{\\*\\generator Test}{\\info{\\title hidden}}"
      "\\pard\\s1 Title\\par"
      "\\pard\\plain\\f1 \\b \\'c7\\'d1\\b0  \\cf1 red\\cf0  caf\\u233?\\par"
      "{\\listtext 1)\\tab}\\pard\\ls1 one\\par"
      "{\\listtext \\'b7\\tab}\\pard\\ls2 dot\\par"
      "\\pard\\qc centred{\\*\\unknowndest gone}\\line next\\par"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row"
      "\\pard after\\u-10240?\\u-8400?{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}\\par"
      "{\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
      png + "}\\par}";
  auto model = convert(bytes_of(rtf), "rtf");
  const auto& body = model["body"].array;
  auto texts = paragraphs(model);
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Title");
  EXPECT_EQ(body[0]["p"]["ps"].str(), "1");
  EXPECT_EQ(texts[1], "한 red café");
  EXPECT_TRUE(body[1]["c"].array[0]["r"]["b"].boolean);
  // Run 2 is "red", coloured from entry 1 of the colour table.
  EXPECT_EQ(body[1]["c"].array[2]["r"]["color"].str(), "FF0000");
  EXPECT_EQ(texts[2], "one");
  EXPECT_EQ(body[2]["p"]["numId"].num(), 2);
  // The label written in the file sets its level's format.
  EXPECT_EQ(model["numbering"]["2"]["lv"].array[0]["text"].str(), "%1)");
  EXPECT_EQ(model["numbering"]["2"]["lv"].array[0]["fmt"].str(), "decimal");
  EXPECT_EQ(texts[3], "dot");
  // The bullet label gives numId 1, and the "1)" label gave numId 2.
  EXPECT_EQ(body[3]["p"]["numId"].num(), 1);
  EXPECT_EQ(body[4]["p"]["jc"].str(), "center");
  ASSERT_EQ(body[5]["t"].str(), "tbl");
  EXPECT_EQ(body[5]["rows"].array[0]["c"].array.size(), 2u);
  EXPECT_EQ(texts[5], "after\U00010330link");  // a character past U+FFFF from its two halves
  // The picture may land in any paragraph, so every body item is searched.
  bool picture = false;
  for (const auto& b : body)
    for (const auto& it : b["c"].array) picture |= it["t"].str() == "img";
  EXPECT_TRUE(picture);
}

TEST(WordImport, OpenDocumentTextWithStylesListsTablesAndPictures) {
  const std::string ns =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  // The content covers automatic styles (bold text, a centred paragraph, a numbered list) and
  // tracked changes with a deletion and an insertion. It also covers a heading, spaces, a tab, a
  // span, a line break and a note, a list, a spanned table, a framed picture, and change marks
  // inside a paragraph.
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns +
      "><office:automatic-styles><style:style style:name=\"T1\" "
      "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
      "<style:style style:name=\"P1\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\"><style:paragraph-properties "
      "fo:text-align=\"center\"/></style:style>"
      "<text:list-style style:name=\"L1\"><text:list-level-style-number "
      "text:level=\"1\"/></text:list-style></office:automatic-styles>"
      "<office:body><office:text><text:tracked-changes><text:changed-region "
      "text:id=\"c1\"><text:deletion>"
      "<office:change-info><dc:creator>가</dc:creator><dc:date>2024-01-02T03:04:05</dc:date></"
      "office:change-info>"
      "<text:p>지운 글</text:p></text:deletion></text:changed-region>"
      "<text:changed-region "
      "text:id=\"c2\"><text:insertion><office:change-info><dc:creator>나</dc:creator>"
      "</office:change-info></text:insertion></text:changed-region></text:tracked-changes>"
      "<text:h text:outline-level=\"2\">소제목</text:h>"
      "<text:p text:style-name=\"P1\">가<text:s text:c=\"2\"/>나<text:tab/>다<text:span "
      "text:style-name=\"T1\">굵게</text:span><text:line-break/>끝"
      "<text:note><text:note-citation>1</text:note-citation><text:note-body><text:p>각주</text:p></"
      "text:note-body></text:note></text:p>"
      "<text:list "
      "text:style-name=\"L1\"><text:list-item><text:p>첫째</text:p></text:list-item></text:list>"
      "<table:table><table:table-column "
      "table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
      "table:number-columns-spanned=\"2\"><text:p>합친 "
      "칸</text:p></table:table-cell><table:covered-table-cell/></table:table-row>"
      "<table:table-row><table:table-cell><text:p>1</text:p></"
      "table:table-cell><table:table-cell><text:p>2</text:p></table:table-cell></table:table-row></"
      "table:table>"
      "<text:p><draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:image "
      "xlink:href=\"Pictures/p.png\"/></draw:frame></text:p>"
      "<text:p>앞<text:change text:change-id=\"c1\"/><text:change-start text:change-id=\"c2\"/>넣은"
      "<text:change-end text:change-id=\"c2\"/> 끝</text:p>"
      "</office:text></office:body></office:document-content>";
  kavu::core::ZipWriter zip;
  zip.add("mimetype", std::string_view("application/vnd.oasis.opendocument.text"));
  zip.add("content.xml", content);
  std::string b64 = kPngBase64;
  // The PNG's bytes for the package.
  Bytes png;
  // Decodes base64 by hand: each character adds six bits, and bits counts those beyond the next
  // whole byte. Starting at -8, the second character brings it to 4, so the top eight of twelve
  // bits are emitted and four stay pending. '=' maps to -1 and is skipped.
  int val = 0, bits = -8;
  for (char c : b64) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) continue;
    val = (val << 6) | d;
    bits += 6;
    if (bits >= 0) png.push_back(static_cast<std::uint8_t>((val >> bits) & 0xFF)), bits -= 8;
  }
  zip.add("Pictures/p.png", png, false);
  // The package holds only a mimetype, content.xml and the picture.
  auto model = convert(zip.finish(), "odt");
  const auto& body = model["body"].array;
  auto texts = paragraphs(model);
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(texts[0], "소제목");
  // Outline level 2 gives paragraph style 2.
  EXPECT_EQ(body[0]["p"]["ps"].str(), "2");
  // The note is a footnote now: its mark in the text, its body in the notes.
  EXPECT_EQ(texts[1], "가  나\t다굵게\n끝");
  // text:s with c=2 gave two spaces and the citation added no text; the note mark is the
  // paragraph's last item.
  EXPECT_EQ(body[1]["c"].array.back()["t"].str(), "note");
  EXPECT_EQ(text_of(model["notes"]["fn"]["1"].array[0]), "각주");
  EXPECT_EQ(body[1]["p"]["jc"].str(), "center");
  EXPECT_EQ(texts[2], "첫째");
  // L1 numbers its level, so the item gets numId 2.
  EXPECT_EQ(body[2]["p"]["numId"].num(), 2);
  ASSERT_EQ(body[3]["t"].str(), "tbl");
  // The cell spanning two columns carries span 2; the covered cell after it is not checked here.
  EXPECT_EQ(body[3]["rows"].array[0]["c"].array[0]["span"].num(), 2);
  bool picture = false;
  for (const auto& it : body[4]["c"].array) picture |= it["t"].str() == "img";
  EXPECT_TRUE(picture);
  // Tracked changes: the deletion and the insertion as Word's, in their places.
  ASSERT_GE(body.size(), 6u);
  std::vector<std::string> kinds;
  // Items of type keep are labelled kind:text and others by text alone. The deletion appears where
  // its change mark stood, and the insertion between its start and end marks.
  for (const auto& it : body[5]["c"].array)
    kinds.push_back(it["t"].str() == "keep" ? it["kind"].str() + ":" + it["s"].str()
                                            : it["s"].str());
  EXPECT_EQ(kinds, (std::vector<std::string>{"앞", "del:지운 글", "ins:넣은", " 끝"}));
}

TEST(WordImport, InputOfAnotherKindIsRefusedWithAReason) {
  struct Case {
    const char* format;
    std::string bytes;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"rtf", "hello", "not an RTF document"},
      {"odt", "PK but not a zip", "not an OpenDocument package"},
      {"pdf", "%PDF-1.4", "no conversion for this format"},
  };
  // Each refusal must give its reason somewhere in the message.
  for (const auto& c : cases) {
    auto r = kavu::word::import_document(bytes_of(c.bytes), c.format);
    ASSERT_FALSE(r.ok()) << c.format;
    EXPECT_NE(r.message().find(c.says), std::string::npos) << r.message();
  }
  // A package whose mimetype says text but that lacks content.xml is refused, and the message
  // names the missing part.
  kavu::core::ZipWriter zip;
  zip.add("mimetype", std::string_view("application/vnd.oasis.opendocument.text"));
  auto r = kavu::word::import_document(zip.finish(), "odt");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("content.xml"), std::string::npos);
}

// Header, footer and footnotes of the converted document: the first body paragraph's note
// mark, the note's text, and the header and footer parts of the one section.
void expect_parts(const JsonValue& model, const std::string& header, const std::string& footer,
                  const std::string& note) {
  // The last section's default header and footer name their parts, and each part's paragraphs are
  // joined.
  const auto& sect = model["sections"].array.back();
  auto part_text = [&](const char* kind) {
    const auto& path = sect[kind]["default"].str();
    std::string s;
    for (const auto& b : model["parts"][path].array) s += text_of(b);
    return s;
  };
  EXPECT_EQ(part_text("hdr"), header);
  EXPECT_EQ(part_text("ftr"), footer);
  // The footnote mark may sit in any body paragraph.
  bool mark = false;
  for (const auto& b : model["body"].array)
    for (const auto& it : b["c"].array) mark |= it["t"].str() == "note" && it["kind"].str() == "fn";
  EXPECT_TRUE(mark);
  std::string n;
  // Footnote 1's paragraphs are joined into one string.
  for (const auto& b : model["notes"]["fn"]["1"].array) n += text_of(b);
  EXPECT_EQ(n, note);
}

TEST(WordImport, HeadersFootersAndFootnotesComeAlong) {
  struct Case {
    const char* format;
    std::string input;
  };
  const std::string ns =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";
  kavu::core::ZipWriter odt;
  odt.add("mimetype", std::string_view("application/vnd.oasis.opendocument.text"));
  // One paragraph holds both a footnote and an endnote; styles.xml gives the Standard master page
  // a header and a footer.
  odt.add("content.xml", "<office:document-content " + ns +
                             "><office:body><office:text><text:p>본문<text:note "
                             "text:note-class=\"footnote\"><text:note-citation>1</"
                             "text:note-citation><text:note-body><text:p>각주 "
                             "글</text:p></text:note-body></text:note><text:note "
                             "text:note-class=\"endnote\"><text:note-citation>i</"
                             "text:note-citation><text:note-body><text:p>미주 글</text:p></"
                             "text:note-body></text:note></text:p></office:text></"
                             "office:body></office:document-content>");
  odt.add("styles.xml", "<office:document-styles " + ns +
                            "><office:master-styles><style:master-page "
                            "style:name=\"Standard\"><style:header><text:p>머리말 "
                            "글</text:p></style:header><style:footer><text:p>꼬리말 "
                            "글</text:p></style:footer></style:master-page></"
                            "office:master-styles></office:document-styles>");
  const Bytes odt_bytes = odt.finish();
  // The odt case holds no text, since a ZIP package cannot be a string literal; its bytes are
  // swapped in below.
  const Case cases[] = {
      {"rtf",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header \\pard Head\\par}{\\footer \\pard Foot\\par}"
       "{\\headerf \\pard First only\\par}\\pard Body{\\super\\chftn}{\\footnote "
       "\\pard{\\super\\chftn} Note\\par} "
       "end\\par}"},
      {"odt", ""},
      {"hml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><HWPML Version=\"2.8\"><HEAD/><BODY><SECTION "
       "Id=\"0\">"
       "<P><TEXT><HEADER ApplyPageType=\"Both\"><PARALIST><P><TEXT><CHAR>머리말 "
       "글</CHAR></TEXT></P></PARALIST></HEADER>"
       "<FOOTER ApplyPageType=\"Odd\"><PARALIST><P><TEXT><CHAR>홀수 "
       "쪽만</CHAR></TEXT></P></PARALIST></FOOTER>"
       "<FOOTER><PARALIST><P><TEXT><CHAR>꼬리말 글</CHAR></TEXT></P></PARALIST></FOOTER>"
       "<CHAR>본문</CHAR><FOOTNOTE><PARALIST><P><TEXT><CHAR>각주 "
       "글</CHAR></TEXT></P></PARALIST></FOOTNOTE></TEXT></P>"
       "</SECTION></BODY></HWPML>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Bytes input = bytes_of(c.input);
    if (std::string(c.format) == "odt") input = odt_bytes;
    auto model = convert(input, c.format);
    if (std::string(c.format) == "rtf") {
      // \headerf is a first-page header, not the default. The space after each footnote group is
      // body text, hence " Note" and "Body end".
      expect_parts(model, "Head", "Foot", " Note");
      EXPECT_EQ(paragraphs(model)[0], "Body end");
    } else {
      // In HML, the header for both page kinds and the footer with no page type are the defaults,
      // not the odd-page footer.
      expect_parts(model, "머리말 글", "꼬리말 글", "각주 글");
      if (std::string(c.format) == "odt")  // an endnote stays an endnote
        EXPECT_EQ(text_of(model["notes"]["en"]["1"].array[0]), "미주 글");
      EXPECT_EQ(paragraphs(model)[0], "본문");
    }
  }
}

TEST(WordImport, HmlShapesTablesAndPictures) {
  // Head shapes are referred to by Id: CHARSHAPE 1 is bold, italic, underlined, taller and
  // coloured, PARASHAPE 1 is a centred outline heading, and PARASHAPE 2 is a bullet. The body adds
  // a table with a cell spanning two rows, a picture with its data in the tail, and an empty
  // paragraph.
  std::string hml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><HWPML "
      "Version=\"2.8\"><HEAD><MAPPINGTABLE>"
      "<CHARSHAPELIST><CHARSHAPE Id=\"0\" Height=\"1000\" TextColor=\"0\"/>"
      "<CHARSHAPE Id=\"1\" Height=\"1600\" TextColor=\"255\"><BOLD/><ITALIC/><UNDERLINE "
      "Type=\"Bottom\"/></CHARSHAPE></CHARSHAPELIST>"
      "<PARASHAPELIST><PARASHAPE Id=\"0\" Align=\"Justify\"/><PARASHAPE Id=\"1\" Align=\"Center\" "
      "Heading=\"Outline\" Level=\"1\"/>"
      "<PARASHAPE Id=\"2\" Heading=\"Bullet\" Level=\"0\"/></PARASHAPELIST>"
      "<STYLELIST><STYLE Id=\"0\" Name=\"바탕글\" ParaShape=\"0\" "
      "CharShape=\"0\"/></STYLELIST></MAPPINGTABLE></HEAD>"
      "<BODY><SECTION Id=\"0\">"
      "<P ParaShape=\"1\" Style=\"0\"><TEXT CharShape=\"1\"><CHAR>제목</CHAR></TEXT></P>"
      "<P ParaShape=\"0\" Style=\"0\"><TEXT "
      "CharShape=\"0\"><CHAR>가<TAB/>나<LINEBREAK/>다</CHAR></TEXT></P>"
      "<P ParaShape=\"2\"><TEXT CharShape=\"0\"><CHAR>항목</CHAR></TEXT></P>"
      "<P><TEXT><TABLE ColCount=\"2\" RowCount=\"2\"><ROW><CELL ColAddr=\"0\" RowAddr=\"0\" "
      "ColSpan=\"1\" "
      "RowSpan=\"2\"><PARALIST><P><TEXT><CHAR>세로</CHAR></TEXT></P></PARALIST></CELL>"
      "<CELL ColAddr=\"1\" "
      "RowAddr=\"0\"><PARALIST><P><TEXT><CHAR>B</CHAR></TEXT></P></PARALIST></CELL></ROW>"
      "<ROW><CELL ColAddr=\"1\" "
      "RowAddr=\"1\"><PARALIST><P><TEXT><CHAR>D</CHAR></TEXT></P></PARALIST></CELL></ROW></TABLE></"
      "TEXT></P>"
      "<P><TEXT><PICTURE><SHAPEOBJECT><SIZE Width=\"7500\" Height=\"3750\"/></SHAPEOBJECT><IMAGE "
      "BinItem=\"1\"/></PICTURE></TEXT></P>"
      "<P><TEXT><CHAR/></TEXT></P>"
      "</SECTION></BODY><TAIL><BINDATASTORAGE><BINDATA Id=\"1\" Encoding=\"Base64\">" +
      kPngBase64 + "</BINDATA></BINDATASTORAGE></TAIL></HWPML>";
  auto model = convert(bytes_of(hml), "hml");
  const auto& body = model["body"].array;
  auto texts = paragraphs(model);
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(texts[0], "제목");
  EXPECT_EQ(body[0]["p"]["ps"].str(), "2");  // outline level 1: the second heading
  EXPECT_EQ(body[0]["p"]["jc"].str(), "center");
  const auto& r = body[0]["c"].array[0]["r"];
  EXPECT_TRUE(r["b"].boolean && r["i"].boolean);
  // TextColor 255 arrives as FF0000.
  EXPECT_EQ(r["color"].str(), "FF0000");
  // Height 1600 arrives as sz 32, one fiftieth of it.
  EXPECT_EQ(r["sz"].num(), 32);
  EXPECT_EQ(texts[1], "가\t나\n다");
  // Justify becomes both.
  EXPECT_EQ(body[1]["p"]["jc"].str(), "both");
  // A Bullet heading gives numId 1.
  EXPECT_EQ(body[2]["p"]["numId"].num(), 1);
  ASSERT_EQ(body[3]["t"].str(), "tbl");
  const auto& rows = body[3]["rows"].array;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["c"].array.size(), 2u);  // the merged-over cell keeps the column
  bool picture = false;
  for (const auto& it : body[4]["c"].array)
    picture |= it["t"].str() == "img" && it["cx"].num() == 952500;
  EXPECT_TRUE(picture);
  EXPECT_EQ(texts.back(), "");  // an empty paragraph stays
  // Not HML: refused by name.
  auto refused = kavu::word::import_document(bytes_of("<html><body>x</body></html>"), "hml");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("not an HML document"), std::string::npos);
}

}  // namespace
