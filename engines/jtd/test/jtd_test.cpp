// The JTD engine on test files of our own making (jtd_files.hpp): reading, the LHA wrapper and
// its -lh5- decoder, hostile input, and writing jtd and docx back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <random>
#include <string>

#include "core/cfb.hpp"
#include "core/zip.hpp"
#include "jtd/document.hpp"
#include "jtd/lha.hpp"
#include "jtd/pages.hpp"
#include "jtd/write.hpp"
#include "jtd_files.hpp"

namespace kavu::jtd {
namespace {

using namespace testing;

std::string plain(const Document& d) {
  std::string s;
  for (const auto& p : d.paragraphs) {
    if (p.page_break_before) s += "<page>";
    for (const auto& it : p.items) {
      switch (it.kind) {
        case Item::kText:
          s += it.text;
          break;
        case Item::kLineBreak:
          s += "<br>";
          break;
        case Item::kTab:
          s += "<tab>";
          break;
        case Item::kPicture:
          s += "<pic " + it.picture + ">";
          break;
        case Item::kKeep:
          s += "<keep " + it.label + (it.text.empty() ? "" : " " + it.text) + ">";
          break;
      }
    }
    s += "\n";
  }
  return s;
}

Bytes sample_jtd() { return sample_document(); }

TEST(JtdRead, ParagraphsBreaksAttributesPicturesAndPlaceholders) {
  auto doc = read_document(sample_jtd());
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_EQ(plain(*doc),
            "見出し 제목\n"
            "一行目<br>二行目<tab>赤 plain\n"
            "<page>絵:<pic Pictures/P1> / <keep picture>\n"
            "前<keep 0x0777><keep inline ルビ><keep U+0003>後\n");
  const auto& p0 = doc->paragraphs[0];
  EXPECT_EQ(p0.align, 1);
  EXPECT_TRUE(p0.items[0].attr.bold);
  EXPECT_EQ(p0.items[0].attr.half_points, 28);
  const auto& red = doc->paragraphs[1].items[4];
  EXPECT_EQ(red.text, "赤");
  EXPECT_TRUE(red.attr.italic && red.attr.underline && !red.attr.bold);
  EXPECT_EQ(red.attr.color, 0xC00000u);
  EXPECT_EQ(doc->paragraphs[1].items[5].attr, CharAttr{});
  EXPECT_EQ(doc->pictures.at("Pictures/P1"), tiny_png());
  EXPECT_EQ(doc->paragraphs[1].align, 0) << "alignment belongs to its own paragraph";
  std::string json = document_json(*doc);
  EXPECT_NE(json.find("\"mime\":\"image/png\""), std::string::npos);
  EXPECT_NE(json.find("\"picture\""), std::string::npos) << "the unreadable picture is reported";
}

TEST(JtdRead, TruncatedTextShowsWhatWasReadAndSaysSo) {
  Bytes text = Body().text("全部").para().text("途中").stream();
  text.push_back(0x30);  // half a unit
  auto doc = read_document(make_jtd(text));
  ASSERT_TRUE(doc) << doc.message();
  EXPECT_EQ(plain(*doc), "全部\n途中\n");
  EXPECT_NE(doc->report.to_json().find("damaged"), std::string::npos);
}

TEST(Lh5, PackedDataComesBackExactly) {
  std::mt19937 rng(7);
  Bytes random(70000);  // more codes than one block holds
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  Bytes text;
  for (int i = 0; i < 3000; ++i)
    text.insert(text.end(), {'J', 'T', 'D', static_cast<std::uint8_t>('0' + i % 10)});
  Bytes long_runs(70000, 'z');  // matches at the longest length
  const std::vector<std::pair<const char*, Bytes>> cases = {{"one byte", {'a'}},
                                                            {"text", text},
                                                            {"random", random},
                                                            {"long runs", long_runs},
                                                            {"compound file", sample_jtd()}};
  for (const auto& [name, data] : cases) {
    auto out = lh5_decode(lh5_pack(data), data.size());
    ASSERT_TRUE(out) << name << ": " << out.message();
    EXPECT_EQ(*out, data) << name;
  }
}

TEST(Lh5, MatchesBeforeTheStartReadTheSpaceFilledWindow) {
  // Literal 'A', then a 3-byte match 2 back: a space from the initial window, 'A', that space.
  Bytes packed;
  std::uint32_t acc = 0;
  unsigned fill = 0;
  auto put = [&](std::uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++fill == 8) packed.push_back(static_cast<std::uint8_t>(acc)), acc = 0, fill = 0;
    }
  };
  put(2, 16), put(0, 5), put(11, 5), put(510, 9), put(14, 4);
  for (int k = 0; k < 14; ++k) put(4, 3);
  put('A', 9), put(256, 9),
      put(1, 4);  // offset 1 -> distance 2, reaching one byte before the start
  put(0, 8);
  if (fill) packed.push_back(static_cast<std::uint8_t>(acc << (8 - fill)));
  auto out = lh5_decode(packed, 4);
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(std::string(out->begin(), out->end()), "A A ");
}

TEST(Lha, EveryHeaderLevelAndBothMethodsUnpack) {
  Bytes inner = sample_jtd();
  for (int level : {0, 1, 2}) {
    for (bool compress : {false, true}) {
      auto out = unpack_lha(lha_archive(inner, level, compress));
      ASSERT_TRUE(out) << "level " << level << " compress " << compress << ": " << out.message();
      EXPECT_EQ(*out, inner);
    }
  }
  auto m = read_lha_member(lha_archive(inner, 2, true, "文書.jtd"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->method, "-lh5-");
  EXPECT_EQ(m->name, "文書.jtd");
}

TEST(JtdRead, CompressedDocumentsInBothWrappersReadAsTheirInnerDocument) {
  Bytes inner = sample_jtd();
  std::string expected = plain(*read_document(inner));
  Bytes bare = lha_archive(inner, 1, true);
  Bytes in_cfb = make_cfb({{"JSCompDocument", lha_archive(inner, 2, true)}});
  for (const Bytes& file : {bare, in_cfb}) {
    auto doc = read_document(file);
    ASSERT_TRUE(doc) << doc.message();
    EXPECT_TRUE(doc->compressed);
    EXPECT_EQ(plain(*doc), expected);
  }
}

TEST(JtdRead, HostileAndDamagedInputFailsWithAMessage) {
  Bytes inner = sample_jtd();
  Bytes archive = lha_archive(inner, 0, true);
  Bytes bad_crc = archive;
  bad_crc[22 + 7] ^= 0x55;  // the CRC field after the 7-byte name
  Bytes cut = archive;
  cut.resize(cut.size() / 2);
  Bytes huge = lha_archive({'x'}, 0, false);
  huge[11] = huge[12] = huge[13] = huge[14] = 0xFF;  // declared 4 GiB
  huge[2 + 3] = '5';                                 // claim -lh5-
  Bytes bad_text = Body().text("x").stream();
  bad_text[11] = 0x7F;  // header size past the stream
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"not a document",
       {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CRC mismatch", bad_crc},
      {"cut archive", cut},
      {"declared size too large", huge},
      {"no text stream", make_cfb({{"Other", {1, 2}}})},
      {"text header past the stream", make_jtd(bad_text)},
      {"compressed wrapper without a compound file", lha_archive({'n', 'o', 'p', 'e'}, 0, true)},
  };
  for (const auto& [name, data] : cases) {
    auto doc = read_document(data);
    EXPECT_FALSE(doc) << name;
    if (!doc) {
      EXPECT_FALSE(doc.message().empty()) << name;
    }
  }
}

TEST(JtdWrite, EditsAreWrittenOnTheOriginalsStreamsAndReadBack) {
  Bytes original = sample_jtd();
  auto doc = read_document(original);
  ASSERT_TRUE(doc);
  // The tokens of the original the edit keeps: the picture, the unknown segment, the inline text.
  std::size_t pic = doc->paragraphs[2].items[1].token;
  std::size_t seg = doc->paragraphs[3].items[1].token;
  std::size_t inl = doc->paragraphs[3].items[2].token;
  Bytes edit = Body()
                   .align(2)
                   .attr(1)
                   .text("編集した 見出し")
                   .para()
                   .text("絵:")
                   .keep(static_cast<std::uint32_t>(pic))
                   .para()
                   .keep(static_cast<std::uint32_t>(seg))
                   .keep(static_cast<std::uint32_t>(inl))
                   .text("後")
                   .para()
                   .stream();
  auto saved = write_jtd(original, edit);
  ASSERT_TRUE(saved) << saved.message();
  auto back = read_document(*saved);
  ASSERT_TRUE(back) << back.message();
  EXPECT_EQ(plain(*back),
            "編集した 見出し\n絵:<pic Pictures/P1>\n<keep 0x0777><keep inline ルビ>後\n");
  EXPECT_EQ(back->paragraphs[0].align, 2);
  EXPECT_TRUE(back->paragraphs[0].items[0].attr.bold);
  // Streams the engine does not read are kept byte for byte, the text header too.
  auto before = core::CfbReader::open(original);
  auto after = core::CfbReader::open(*saved);
  ASSERT_TRUE(before && after);
  for (const char* s : {"DocumentViewStyles", "Pictures/P1", "Pictures/Odd"})
    EXPECT_EQ(*after->read(s), *before->read(s)) << s;
  EXPECT_EQ(back->text.header, (Bytes{0xAA, 0xBB, 0xCC}));
  bool kept = false;
  for (const auto& t : back->text.tokens)
    kept |= t.kind == Token::kSegment && t.code == 0x0777 && t.payload == Bytes{1, 2, 3};
  EXPECT_TRUE(kept) << "the unknown segment is written back byte for byte";
}

TEST(JtdWrite, ACompressedOriginalIsSavedAsAPlainCompoundFile) {
  Bytes original = lha_archive(sample_jtd(), 2, true);
  auto saved = write_jtd(original, Body().text("短い").para().stream());
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_TRUE(core::CfbReader::is_cfb(*saved));
  auto back = read_document(*saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(plain(*back), "短い\n");
  EXPECT_FALSE(back->compressed);
}

TEST(JtdWrite, ANewDocumentHoldsItsTextStreamAlone) {
  auto saved = write_jtd({}, Body().text("新しい").para().stream());
  ASSERT_TRUE(saved) << saved.message();
  auto back = read_document(*saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(plain(*back), "新しい\n");
}

TEST(JtdWrite, EditsThatKeepWhatTheOriginalLacksAreRefused) {
  Bytes original = sample_jtd();
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"index past the tokens", Body().keep(100000).stream()},
      {"index of a text token", Body().keep(0 + 2).stream()},
      {"malformed keep", Body().segment(0xFF00, {1}).stream()},
      {"cut edit",
       [] {
         Bytes b = Body().text("x").stream();
         b.pop_back();
         return b;
       }()},
  };
  for (const auto& [name, edit] : cases) EXPECT_FALSE(write_jtd(original, edit)) << name;
}

TEST(JtdDocx, TheWordDocumentHoldsTextFormattingAndPictures) {
  Bytes original = sample_jtd();
  auto doc = read_document(original);
  ASSERT_TRUE(doc);
  std::size_t pic = doc->paragraphs[2].items[1].token;
  Bytes edit = Body()
                   .align(1)
                   .attr(1, 28, 0x0000FF)
                   .text("題 & <名>")
                   .para()
                   .text("a")
                   .br()
                   .text("b")
                   .keep(static_cast<std::uint32_t>(pic))
                   .para()
                   .stream();
  auto docx = write_docx(original, edit);
  ASSERT_TRUE(docx) << docx.message();
  auto zip = core::ZipReader::open(*docx, {});
  ASSERT_TRUE(zip) << zip.message();
  std::string xml;
  bool media = false;
  for (const auto& e : zip->entries()) {
    if (e.name == "word/document.xml") {
      auto b = zip->read(e);
      xml.assign(b->begin(), b->end());
    }
    if (e.name.rfind("word/media/", 0) == 0) media = true;
  }
  EXPECT_TRUE(media);
  for (const char* want : {"題 &amp; &lt;名&gt;", "<w:b/>", "w:val=\"28\"", "w:val=\"0000FF\"",
                           "<w:jc w:val=\"center\"/>", "<w:br/>", "r:embed=\"rIdPic1\""})
    EXPECT_NE(xml.find(want), std::string::npos) << want;
}

// A generated hostile corpus: the sample document and its compressed forms with bytes flipped,
// replaced and cut. Every input either reads (and then saves) or fails with a message; the
// sanitizer build catches anything worse.
TEST(JtdHostile, DamagedFilesReadOrFailWithoutHarm) {
  std::mt19937 rng(2026);
  const std::vector<Bytes> bases = {
      sample_document(), lha_archive(sample_document(), 0, true),
      lha_archive(sample_document(), 2, true),
      make_cfb({{"JSCompDocument", lha_archive(sample_document(), 1, true)}})};
  int read = 0, refused = 0;
  for (const Bytes& base : bases) {
    for (int round = 0; round < 300; ++round) {
      Bytes b = base;
      switch (round % 3) {
        case 0:
          for (int k = 0; k < 1 + round % 7; ++k)
            b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
          break;
        default:
          b.resize(rng() % b.size());
      }
      auto doc = read_document(b);
      if (!doc) {
        EXPECT_FALSE(doc.message().empty());
        ++refused;
        continue;
      }
      ++read;
      (void)document_json(*doc);
      Bytes edit = Body().text("x").para().stream();
      (void)write_jtd(b, edit);
      (void)write_docx(b, edit);
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// Rounds of the running-text fixture (about 50 pages).
constexpr int kFlowRounds = 100;

Bytes png_of(std::uint32_t w, std::uint32_t h) {
  Bytes png = tiny_png();
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
  }
  return png;
}

std::size_t pages_of(const Bytes& file) {
  auto doc = read_document(file);
  EXPECT_TRUE(doc) << doc.message();
  return doc ? laid_out_pages(*doc) : 0;
}

// The studio's sheet holds 39 lines of 43 CJK characters (602 x 931 px of text, 14 px type on
// 23.8 px lines); a paragraph that would cross the lower margin starts the next sheet.
TEST(JtdPages, PagesAreCountedAsTheStudioLaysThemOut) {
  auto lines = [](int n, const std::string& line) {
    Body b;
    for (int i = 0; i < n; ++i) b.text(line).para();
    return make_jtd(b.stream());
  };
  auto sized = [](int n) {
    Body b;
    b.attr(0, 28);
    for (int i = 0; i < n; ++i) b.text("a").para();
    return make_jtd(b.stream());
  };
  std::string row;
  for (int i = 0; i < 43; ++i) row += "字";
  std::string block;
  for (int i = 0; i < 39 * 3; ++i) block += row;
  const std::vector<std::pair<std::string, std::pair<Bytes, std::size_t>>> cases = {
      {"empty", {make_jtd(Body().stream()), 1}},
      {"39 lines fill a sheet", {lines(39, row), 1}},
      {"the 40th starts the next", {lines(40, row), 2}},
      {"44 characters take two lines", {lines(20, row + "字"), 2}},
      {"a paragraph longer than a sheet runs on",
       {make_jtd(Body().text(block).para().stream()), 3}},
      // A word of 300 letters is wider than three lines and breaks over four (95.2 px).
      {"9 paragraphs of one long word fit", {lines(9, std::string(300, 'x')), 1}},
      {"the 10th does not", {lines(10, std::string(300, 'x')), 2}},
      {"page breaks", {paged_document(1200), 1200}},
      // Each of its paragraphs is as tall as Chromium draws it in the studio (the page test
      // compares the whole document).
      {"running text of every kind", {flowing_document(kFlowRounds), 50}},
      {"14 pt lines: 29 fit", {sized(29), 1}},
      {"14 pt lines: the 30th starts the next", {sized(30), 2}},
      {"pictures taller than the rest of a sheet move on",
       {make_jtd(Body().picture("P").para().picture("P").para().picture("P").para().stream(),
                 {{"P", png_of(300, 800)}}),
        3}},
      {"wide pictures are scaled to the column",
       {make_jtd(Body().picture("P").para().picture("P").para().stream(),
                 {{"P", png_of(1204, 800)}}),
        1}},
  };
  for (const auto& [name, c] : cases) EXPECT_EQ(pages_of(c.first), c.second) << name;
  // A document over the 1,000-page allowance says so in what the page receives.
  auto doc = read_document(paged_document(1200));
  ASSERT_TRUE(doc);
  EXPECT_NE(document_json(*doc).find("\"pages\":1200,"), std::string::npos);
}

TEST(JtdPages, PictureSizesComeFromTheirHeaders) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0x64, 0x00};
  Bytes bmp(56, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[18] = 0x10, bmp[22] = 0xF0, bmp[23] = bmp[24] = bmp[25] = 0xFF;
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC2, 0x00,
                0x0B, 0x08, 0x01, 0x90, 0x02, 0x58, 0x03, 0x00, 0x00, 0x00};
  Bytes cut_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  const std::vector<std::pair<Bytes, Size>> cases = {
      {png_of(640, 480), Size{{640, 480}}},
      {gif, Size{{300, 100}}},
      {bmp, Size{{16, 16}}},  // a negative height: stored top-down
      {jpeg, Size{{600, 400}}},
      {cut_jpeg, std::nullopt},
      {{'W', 'M', 'F', 0}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(image_size(cases[i].first), cases[i].second) << i;
}

// The editor's page tests and the fuzz targets' seeds are files from this writer; they are
// committed, and must stay what the writer makes (KAVU_JTD_WRITE_FIXTURES=1 writes them anew).
TEST(JtdFixtures, TheCommittedTestFilesAreWhatTheWriterMakes) {
  const std::string pages = KAVU_JTD_FIXTURES;
  const std::string seeds = KAVU_JTD_SEEDS;
  Bytes text = Body().text("LH5 の 圧縮 압축 ").text("LH5 の 圧縮 압축 ").para().stream();
  const std::vector<std::pair<std::string, Bytes>> files = {
      {pages + "/sample.jtd", sample_document()},
      {pages + "/sample.jtdc", lha_archive(sample_document(), 1, true, "sample.jtd")},
      {pages + "/paged.jtdc", lha_archive(paged_document(1200), 1, true, "paged.jtd")},
      {pages + "/flowing.jtdc", lha_archive(flowing_document(kFlowRounds), 1, true, "flowing.jtd")},
      {seeds + "/engines_jtd_lha/level0-lh5.lzh", lha_archive(text, 0, true)},
      {seeds + "/engines_jtd_lha/level2-lh0.lzh", lha_archive(text, 2, false)},
      {seeds + "/engines_jtd_text/sample.txt", sample_text()},
      {seeds + "/engines_jtd_document/sample.jtd", sample_document()},
      {seeds + "/engines_jtd_document/sample.jtdc", lha_archive(sample_document(), 2, true)},
      {seeds + "/engines_jtd_document/wrapped.jttc",
       make_cfb({{"JSCompDocument", lha_archive(make_jtd(text), 1, true)}})},
  };
  for (const auto& [path, bytes] : files) {
    if (std::getenv("KAVU_JTD_WRITE_FIXTURES")) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    Bytes on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, bytes) << path;
  }
}

}  // namespace
}  // namespace kavu::jtd
