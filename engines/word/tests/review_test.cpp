// Tracked changes and comments: what the engine reads for the editor, and what a decided change
// leaves in the saved document.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "word/word.hpp"

namespace {

using kavu::core::Bytes;
using kavu::core::JsonValue;
using kavu::core::parse_json;

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

Bytes package(const std::string& body, bool with_comments = false) {
  kavu::core::ZipWriter zip;
  zip.add(
      "[Content_Types].xml",
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
  zip.add(
      "word/_rels/document.xml.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rC" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/><Relationship Id="rX" Type="http://schemas.microsoft.com/office/2011/relationships/commentsExtended" Target="commentsExtended.xml"/></Relationships>)");
  if (with_comments) {
    // Two comments. The second one's paragraph lists the first one's paragraph id as its
    // paraIdParent in commentsExtended.xml, which is what makes it a reply to comment 0.
    zip.add(
        "word/comments.xml",
        std::string("<w:comments xmlns:w=\"") + kW +
            R"(" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml"><w:comment w:id="0" w:author="김민지" w:date="2026-12-01T09:30:00Z" w:initials="김"><w:p w14:paraId="11111111"><w:r><w:t>확인해 주세요</w:t></w:r></w:p></w:comment><w:comment w:id="1" w:author="Ann" w:date="2026-12-02T10:00:00Z"><w:p w14:paraId="22222222"><w:r><w:t>Done.</w:t></w:r></w:p></w:comment></w:comments>)");
    zip.add(
        "word/commentsExtended.xml",
        R"(<w15:commentsEx xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml"><w15:commentEx w15:paraId="11111111" w15:done="0"/><w15:commentEx w15:paraId="22222222" w15:paraIdParent="11111111" w15:done="0"/></w15:commentsEx>)");
  }
  zip.add("word/document.xml",
          std::string("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body +
              R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)");
  return zip.finish();
}

// Returns the named part as text. It returns an empty string when the archive does not open or no
// entry has that name, so a part that is absent compares equal to an empty one.
std::string part(const Bytes& docx, const std::string& name) {
  auto zip = kavu::core::ZipReader::open(docx);
  if (!zip) return {};
  for (const auto& e : zip->entries()) {
    if (e.name == name) {
      auto b = zip->read(e).value();
      return {b.begin(), b.end()};
    }
  }
  return {};
}

// The failure is recorded but not fatal. An unopenable package or unparsable model gives a default
// JsonValue, and the test's own checks then fail on it.
JsonValue model_of(const Bytes& docx) {
  auto opened = kavu::word::open_docx(docx);
  EXPECT_TRUE(opened.ok()) << (opened ? "" : opened.message());
  auto m = parse_json(opened ? opened->model : "{}");
  return m ? *m : JsonValue{};
}

// The paragraph as the editor sends it after the decision, given the paragraph as read.
using Decide = std::function<void(JsonValue& p)>;

// The inline item list with item `i` replaced by the items it holds (an accepted insertion or
// a rejected deletion), or removed.
void unwrap(JsonValue& p, std::size_t i, bool keep_content) {
  auto& c = p.object["c"].array;
  // Copies the held items before erasing `c[i]`, because the erase destroys them. Example: c =
  // [kept, ins{c:[run]}] with i = 1 gives [kept, run] when keep_content is set, and [kept] when it
  // is not.
  std::vector<JsonValue> inner = keep_content ? c[i]["c"].array : std::vector<JsonValue>{};
  c.erase(c.begin() + static_cast<long>(i));
  c.insert(c.begin() + static_cast<long>(i), inner.begin(), inner.end());
}

// The editor's mark that a change was decided.
void set(JsonValue& item, const char* key) {
  // Sets the type before the flag so that the value is written as a JSON boolean true.
  item.object[key].type = JsonValue::Type::kBool;
  item.object[key].boolean = true;
}

// Each case reads a two-paragraph document, applies the editor's decision to the first paragraph
// only, and saves with the second paragraph kept by element number. It then checks substrings of
// the saved document.xml.
TEST(WordReview, DecidedChangesLeaveTheirResultAndNoRecord) {
  const std::string ins =
      R"(<w:ins w:id="1" w:author="Ann" w:date="2026-12-01T00:00:00Z"><w:r><w:rPr><w:b/></w:rPr><w:t>new </w:t></w:r></w:ins>)";
  const std::string del =
      R"(<w:del w:id="2" w:author="Bo"><w:r><w:rPr><w:i/></w:rPr><w:delText>old </w:delText></w:r><w:r><w:delInstrText xml:space="preserve"> PAGE </w:delInstrText></w:r></w:del>)";
  const std::string fmt =
      R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="3" w:author="Ann"><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr><w:t>styled</w:t></w:r>)";
  const std::string keep = R"(<w:r><w:t>kept</w:t></w:r>)";
  struct Case {
    const char* name;
    std::string paragraph;
    Decide decide;
    // Substrings that the saved document.xml must contain, and substrings it must not contain.
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"insertion accepted",
       "<w:p>" + keep + ins + "</w:p>",
       [](JsonValue& p) { unwrap(p, 1, true); },
       {"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">new </w:t></w:r>", "kept"},
       {"<w:ins"}},
      {"insertion rejected",
       "<w:p>" + keep + ins + "</w:p>",
       [](JsonValue& p) { unwrap(p, 1, false); },
       {"kept"},
       {"<w:ins", "new"}},
      {"deletion rejected: its text and field code are ordinary again",
       "<w:p>" + del + "</w:p>",
       [](JsonValue& p) { unwrap(p, 0, true); },
       {"<w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">old </w:t>",
        "<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>"},
       {"<w:del", "delText", "delInstrText"}},
      {"deletion accepted",
       "<w:p>" + keep + del + "</w:p>",
       [](JsonValue& p) { unwrap(p, 1, false); },
       {"kept"},
       {"<w:del", "old"}},
      {"formatting change accepted",
       "<w:p>" + fmt + "</w:p>",
       [](JsonValue& p) { set(p.object["c"].array[0], "fx"); },
       {"<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">styled</w:t>"},
       {"rPrChange"}},
      {"formatting change rejected",
       "<w:p>" + fmt + "</w:p>",
       [](JsonValue& p) {
         // Rejecting means restoring the properties recorded under fc.old as the run's properties.
         // The fx mark then tells the save that the change record can go.
         auto& run = p.object["c"].array[0];
         run.object["r"] = run["fc"]["old"];
         set(run, "fx");
       },
       {"<w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">styled</w:t>"},
       {"rPrChange", "<w:b/>"}},
      {"paragraph mark's insertion accepted",
       R"(<w:p><w:pPr><w:jc w:val="center"/><w:rPr><w:ins w:id="4" w:author="Ann"/><w:sz w:val="30"/></w:rPr></w:pPr>)" +
           keep + "</w:p>",
       [](JsonValue& p) { set(p, "mx"); },
       {R"(<w:pPr><w:jc w:val="center"/><w:rPr><w:sz w:val="30"/></w:rPr></w:pPr>)"},
       {"<w:ins"}},
      {"paragraph formatting change rejected",
       R"(<w:p><w:pPr><w:jc w:val="center"/><w:pPrChange w:id="5" w:author="Bo"><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange></w:pPr>)" +
           keep + "</w:p>",
       [](JsonValue& p) {
         // Rejecting means the paragraph's properties become those recorded under fc.old, here
         // right alignment instead of centred.
         p.object["p"] = p["fc"]["old"];
         set(p, "fx");
       },
       {R"(<w:pPr><w:jc w:val="right"/></w:pPr>)"},
       {"pPrChange", "center"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trailing "other" paragraph is the control. It is never edited and must come back byte
    // for byte.
    auto original = package(c.paragraph + R"(<w:p><w:r><w:t>other</w:t></w:r></w:p>)");
    auto m = model_of(original);
    JsonValue p = m["body"].array[0];
    c.decide(p);
    // The edits list paragraph 0 in full and paragraph 1 only by its element number "k".
    auto saved = kavu::word::save_docx(original, R"({"body":[)" + p.dump() + R"(,{"keep":)" +
                                                     m["body"].array[1]["k"].dump() + "}]}");
    ASSERT_TRUE(saved.ok()) << saved.message();
    auto xml = part(*saved, "word/document.xml");
    for (const auto& s : c.present) EXPECT_NE(xml.find(s), std::string::npos) << s << "\n" << xml;
    for (const auto& s : c.absent) EXPECT_EQ(xml.find(s), std::string::npos) << s << "\n" << xml;
    // This holds for every case: a kept block is copied verbatim, whatever the decision did to its
    // neighbour.
    EXPECT_NE(xml.find("<w:p><w:r><w:t>other</w:t></w:r></w:p>"), std::string::npos);
  }
}

TEST(WordReview, ChangesAndCommentsAreReadWithTheirAuthorsAndReplies) {
  // Holds a deletion on the paragraph mark, a comment range around one run, a run holding the
  // comment reference, and an insertion that itself holds a deletion.
  auto docx = package(
      R"(<w:p><w:pPr><w:rPr><w:del w:id="9" w:author="Bo" w:date="2026-12-03T08:00:00Z"/></w:rPr></w:pPr><w:commentRangeStart w:id="0"/><w:r><w:t>글</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r><w:ins w:id="1" w:author="Ann" w:date="2026-12-01T00:00:00Z"><w:r><w:t>A</w:t></w:r><w:del w:id="2" w:author="Bo"><w:r><w:delText>B</w:delText></w:r></w:del></w:ins></w:p>)",
      true);
  auto m = model_of(docx);
  const auto& p = m["body"].array[0];
  // The paragraph mark's change is read into "pm", separately from the inline items.
  EXPECT_EQ(p["pm"]["t"].str(), "del");
  EXPECT_EQ(p["pm"]["au"].str(), "Bo");
  const auto& items = p["c"].array;
  // Five items: range start, the run, range end, the reference run, and the insertion. Deleted
  // text nested inside the insertion does not count at this level.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["kind"].str(), "commentRangeStart");
  EXPECT_EQ(items[0]["id"].str(), "0");
  EXPECT_EQ(items[3]["kind"].str(), "commentReference");
  EXPECT_EQ(items[3]["id"].str(), "0");
  const auto& ins = items[4];
  EXPECT_EQ(ins["kind"].str(), "ins");
  EXPECT_EQ(ins["au"].str(), "Ann");
  EXPECT_EQ(ins["dt"].str(), "2026-12-01T00:00:00Z");
  ASSERT_EQ(ins["c"].array.size(), 2u);  // its run, and the deletion inside it
  EXPECT_EQ(ins["c"].array[0]["s"].str(), "A");
  EXPECT_EQ(ins["c"].array[1]["kind"].str(), "del");
  EXPECT_EQ(ins["c"].array[1]["c"].array[0]["s"].str(), "B");
  // Read out with the deleted text inside it.
  EXPECT_EQ(kavu::word::docx_text(docx).value(), "글AB\n");

  // Comments come from comments.xml in document order, each with its author and initials.
  const auto& comments = m["comments"].array;
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0]["au"].str(), "김민지");
  EXPECT_EQ(comments[0]["ini"].str(), "김");
  EXPECT_EQ(comments[0]["c"].array[0]["c"].array[0]["s"].str(), "확인해 주세요");
  // Only a reply has "parent". It is found by matching paraIdParent to the paragraph id of comment
  // 0.
  EXPECT_FALSE(comments[0].has("parent"));
  EXPECT_EQ(comments[1]["parent"].str(), "0");  // a reply
  // Unchanged, the comments and their extension go back byte for byte.
  auto saved = kavu::word::save_docx(docx, "{}");
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(part(*saved, "word/comments.xml"), part(docx, "word/comments.xml"));
  EXPECT_EQ(part(*saved, "word/commentsExtended.xml"), part(docx, "word/commentsExtended.xml"));
}

}  // namespace
