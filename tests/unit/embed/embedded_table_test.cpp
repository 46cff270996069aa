// The compiled-in table, built by the real generator from
// tests/fixtures/embed-tree (see tests/CMakeLists.txt) and checked against
// the files on disk.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include "config/embedded_table.hpp"

namespace kavu {
// The first table is built from the same fixture folder that fixture_files reads; the second is
// built from an empty folder.
const EmbeddedTableData& fixture_embedded_table();
const EmbeddedTableData& empty_fixture_embedded_table();
}  // namespace kavu

namespace {

namespace fs = std::filesystem;
using kavu::EmbeddedAssetTable;

// Reads every byte, including NULs and CRs, since the file is opened in binary mode. A file that
// cannot be opened yields empty bytes.
fw::Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return fw::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every file of the fixture folder by its key, read from disk.
std::map<std::string, fw::Bytes> fixture_files() {
  // Keys are "/" plus the path relative to the fixture root with forward slashes, the same form
  // the table uses. Folders are skipped because only regular files are keyed.
  const fs::path root = KAVU_EMBED_FIXTURE_DIR;
  std::map<std::string, fw::Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files["/" + entry.path().lexically_relative(root).generic_string()] = read_bytes(entry.path());
  }
  return files;
}

// Decodes in one shot into a buffer of size + 1. A stream that decodes to more bytes than expected
// either fills the spare byte or makes the decoder fail, so it can never compare equal to the
// plain file. A failure of any kind gives nullopt.
std::optional<fw::Bytes> brotli_decode(std::span<const std::uint8_t> stream, std::size_t size) {
  fw::Bytes out(size + 1);  // one spare byte, so a longer result shows
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, out.data()) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  out.resize(decoded);
  return out;
}

// Every file on disk must come back byte for byte. The listed keys check that the fixture really
// holds an empty file, a deep path, a non-ASCII name and binary content.
TEST(EmbeddedAssetTable, GetGivesEveryFileExactly) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  const auto files = fixture_files();
  ASSERT_GE(files.size(), 10U);
  for (const auto& [key, bytes] : files) {
    const auto got = table.get(key);
    ASSERT_TRUE(got.has_value()) << key;
    EXPECT_EQ(*got, bytes) << key;
  }
  // The cases that the fixture exists for are really in it.
  for (const char* key : {"/index.html", "/empty.txt", "/nested/deeper/data.json", "/문서/안내.txt",
                          "/nested/bytes.bin"}) {
    EXPECT_TRUE(files.contains(key)) << key;
  }
  // An empty file is present with empty content, which is different from a missing key.
  EXPECT_TRUE(table.get("/empty.txt")->empty());
}

// Lookups are exact byte matches with no normalising. A missing leading slash, a trailing slash or
// space, a change of case, a doubled slash, a shorter name, a folder name, the percent-encoded
// form of the Korean key, "" and "/" all miss.
TEST(EmbeddedAssetTable, KeysMatchByteForByte) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  for (const char* key :
       {"index.html", "/index.html/", "/Index.html", "/INDEX.HTML", "//index.html", "/index.htm",
        "/index.html ", "/scripts", "/scripts/", "/nested/deeper",
        "/%EB%AC%B8%EC%84%9C/%EC%95%88%EB%82%B4.txt", "/missing.js", "", "/"}) {
    EXPECT_FALSE(table.get(key).has_value()) << '"' << key << '"';
  }
}

// Each get decodes into a fresh buffer. Changing one result affects neither the other result nor
// later gets.
TEST(EmbeddedAssetTable, EachGetGivesItsOwnBuffer) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  auto first = table.get("/index.html");
  auto second = table.get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
  (*first)[0] ^= 0xff;  // changing one copy leaves the table untouched
  EXPECT_EQ(*table.get("/index.html"), *second);
}

// iter returns the stored compressed streams, each key exactly once. Each stream must differ from
// the plain file and decode back to it.
TEST(EmbeddedAssetTable, IterLendsEveryStoredStream) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  const auto files = fixture_files();
  const auto entries = table.iter();
  ASSERT_EQ(entries.size(), files.size());

  std::map<std::string, int> seen;
  for (const fw::AssetEntry& entry : entries) {
    const std::string key(entry.key);
    ++seen[key];
    ASSERT_TRUE(files.contains(key)) << key;
    const fw::Bytes& plain = files.at(key);
    ASSERT_FALSE(entry.stored.empty()) << key;
    EXPECT_FALSE(std::ranges::equal(entry.stored, plain)) << key << " is stored plain";
    // The first nibble of a Brotli stream carries the window size; 0xB is 22 bits.
    EXPECT_EQ(entry.stored[0] & 0x0f, 0x0b) << key;
    EXPECT_EQ(brotli_decode(entry.stored, plain.size()), plain) << key;
    // Lent from the table itself, not copied.
    const auto blob = kavu::fixture_embedded_table().blob;
    EXPECT_GE(entry.stored.data(), blob.data());
    EXPECT_LE(entry.stored.data() + entry.stored.size(), blob.data() + blob.size());
  }
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
}

// Every page, including "", gets the same global list. It is sorted and keeps duplicates: three
// scripts share one text after normalising, so the greeting hash appears three times.
TEST(EmbeddedAssetTable, CspHashesAreTheSortedScriptHashes) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  // Found independently: printf "export const greeting = 'hello';\nconsole.log(greeting);\n" |
  // sha256sum, the hex digest turned into bytes and then Base64.
  const std::string greeting = "'sha256-dHtwI+kjAJ1N5ME7esl1yzEHy/Vy7MpYv++SWZHHLpU='";
  // "window.other = 1;\r\r\n": the CR LF pair becomes LF first, then the lone CR.
  const std::string other = "'sha256-h9N+lzG4Bmp3EheH2I6s2qaSrnFQe7uYx1D/EdO2YRg='";

  for (const char* page : {"/index.html", "/writer.html", ""}) {
    const auto hashes = table.csp_hashes(page);
    // lf.js, crlf.js and cr.js hold the same text; the .mjs file is no script here.
    ASSERT_EQ(hashes.size(), 4U) << page;
    std::vector<std::string> texts;
    for (const fw::CspHash& hash : hashes) {
      EXPECT_EQ(hash.kind, fw::CspHash::Kind::Script);
      // 53 characters is "'sha256-" (8) plus 44 Base64 characters for a 32-byte digest, plus the
      // closing quote (1).
      EXPECT_EQ(hash.text.size(), 53U);
      EXPECT_TRUE(hash.text.starts_with("'sha256-")) << hash.text;
      EXPECT_TRUE(hash.text.ends_with("'")) << hash.text;
      texts.push_back(hash.text);
    }
    EXPECT_TRUE(std::ranges::is_sorted(texts));
    EXPECT_EQ(std::ranges::count(texts, greeting), 3);
    EXPECT_EQ(std::ranges::count(texts, other), 1);
  }
}

// Hashes given for one page are added after the four global ones, and only for that page.
TEST(EmbeddedAssetTable, PageHashesFollowTheGlobalOnes) {
  constexpr std::string_view kWriterHashes[] = {"'sha256-page'"};
  const kavu::EmbeddedPageHashes pages[] = {{"/writer.html", kWriterHashes}};
  kavu::EmbeddedTableData data = kavu::fixture_embedded_table();
  // The table data is a copy of the fixture's with page_hashes replaced; the pages array lives
  // until the end of the test.
  data.page_hashes = pages;
  EmbeddedAssetTable table(data);

  const auto writer = table.csp_hashes("/writer.html");
  ASSERT_EQ(writer.size(), 5U);
  EXPECT_EQ(writer.back().text, "'sha256-page'");
  EXPECT_EQ(table.csp_hashes("/index.html").size(), 4U);
}

// One entry is spoilt in five ways on copies of the blob and the entry list. Its get must give
// none instead of wrong bytes, while another entry still decodes.
TEST(EmbeddedAssetTable, BrokenStreamGivesNone) {
  const kavu::EmbeddedTableData& original = kavu::fixture_embedded_table();
  const kavu::EmbeddedEntry* entry = kavu::find_embedded_entry(original, "/index.html");
  ASSERT_NE(entry, nullptr);

  struct Case {
    const char* what;
    std::function<void(fw::Bytes& blob, kavu::EmbeddedEntry& entry)> spoil;
  };
  const Case cases[] = {
      {"flipped bytes",
       [](fw::Bytes& blob, kavu::EmbeddedEntry& e) {
         // Leaves the first two bytes of the stream as they are and changes every later byte.
         for (std::uint64_t i = e.stored_offset + 2; i < e.stored_offset + e.stored_size; ++i) {
           blob[i] ^= 0x5a;
         }
       }},
      {"cut short", [](fw::Bytes&, kavu::EmbeddedEntry& e) { e.stored_size -= 3; }},
      {"plain size too small", [](fw::Bytes&, kavu::EmbeddedEntry& e) { --e.plain_size; }},
      {"plain size too large", [](fw::Bytes&, kavu::EmbeddedEntry& e) { ++e.plain_size; }},
      {"stream outside the blob",
       [](fw::Bytes& blob, kavu::EmbeddedEntry& e) { e.stored_offset = blob.size(); }},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case keep the damage from piling up and leave the real table
    // untouched.
    fw::Bytes blob(original.blob.begin(), original.blob.end());
    std::vector<kavu::EmbeddedEntry> entries(original.entries.begin(), original.entries.end());
    // The entry's index in the original list picks the same entry in the copy.
    kavu::EmbeddedEntry& spoilt =
        entries[static_cast<std::size_t>(entry - original.entries.data())];
    c.spoil(blob, spoilt);
    kavu::EmbeddedTableData data = original;
    data.blob = blob;
    data.entries = entries;
    EmbeddedAssetTable table(data);
    EXPECT_FALSE(table.get("/index.html").has_value()) << c.what;
    EXPECT_TRUE(table.get("/nested/deeper/data.json").has_value()) << c.what;
  }
}

// Four threads share one table for 50 rounds each. Each thread adds only to its own counter, and
// the jthreads join when the inner block ends, before the counters are read.
TEST(EmbeddedAssetTable, ServesManyThreadsAtOnce) {
  EmbeddedAssetTable table(kavu::fixture_embedded_table());
  const auto files = fixture_files();
  std::vector<int> mismatches(4, 0);
  {
    std::vector<std::jthread> threads;
    for (int& bad : mismatches) {
      threads.emplace_back([&table, &files, &bad] {
        for (int round = 0; round < 50; ++round) {
          // A mismatch adds 1, and an absent result never equals the bytes.
          for (const auto& [key, bytes] : files) bad += table.get(key) != bytes;
          bad += table.iter().size() != files.size();
          bad += table.csp_hashes("/index.html").size() != 4;
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(EmbeddedAssetTable, EmptyFolderGivesAnEmptyTable) {
  EmbeddedAssetTable table(kavu::empty_fixture_embedded_table());
  EXPECT_FALSE(table.get("/index.html").has_value());
  EXPECT_FALSE(table.get("").has_value());
  EXPECT_TRUE(table.iter().empty());
  EXPECT_TRUE(table.csp_hashes("/index.html").empty());
}

// The application's own table answers its index page (web/ or whatever
// KAVU_FRONTEND_DIR names always holds one).
TEST(EmbeddedAssetTable, AppTableServesTheIndexPage) {
  // The application table's iter must list exactly as many streams as its data has entries.
  const auto table = kavu::make_embedded_table();
  const auto index = table->get("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_FALSE(index->empty());
  EXPECT_EQ(table->iter().size(), kavu::app_embedded_table().entries.size());
}

}  // namespace
