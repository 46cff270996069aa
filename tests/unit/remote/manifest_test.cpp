/*
 * Checks which manifest texts the remote loader accepts and how it normalizes them, then checks
 * that a RemoteAssets instance reads the manifest lazily and only once. Each JSON case is stored
 * under /kavu-remote.json in a fresh in-memory table and loaded. describe then flattens the result
 * into one string, so a whole manifest compares with a single EXPECT_EQ, and a refused manifest
 * becomes "none". The last test wraps the table in a counter to see how often that key is fetched
 * across threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "assets/remote_assets.hpp"
#include "assets/remote_manifest.hpp"
#include "remote_support.hpp"

namespace {

using remote_test::TableAssets;

// A manifest as one comparable line: site|build|path=sha:size,… in path order.
std::string describe(const std::optional<kavu::RemoteManifest>& manifest) {
  // An empty optional means the loader refused the text, and printing it as "none" lets refusals
  // compare like any other case.
  if (!manifest) return "none";
  std::vector<std::string> files;
  for (const auto& [path, file] : manifest->files) {
    files.push_back(path + "=" + file.sha256 + ":" + std::to_string(file.size));
  }
  // Sorting makes the line independent of the map's iteration order; in the plain case
  // "f/a.otf=aa:12" and "b=bb:0" sort with b first.
  std::sort(files.begin(), files.end());
  std::string line = manifest->site + "|" + manifest->build + "|";
  // The comma goes only between entries, so an empty files object leaves the line ending in a bare
  // "|", as in "s|b|".
  for (std::size_t i = 0; i < files.size(); ++i) line += (i ? "," : "") + files[i];
  return line;
}

// The text is the only entry of a table built per call, so no case inherits state from the one
// before.
std::string load(std::string_view json) {
  TableAssets table(
      std::map<std::string, std::string, std::less<>>{{"/kavu-remote.json", std::string(json)}});
  return describe(kavu::load_remote_manifest(table));
}

TEST(RemoteManifest, AcceptanceRules) {
  struct Case {
    const char* what;
    const char* json;
    const char* expected;
  };
  // Each row names the behaviour in what, which is streamed into the failure message. Sizes must
  // be plain non-negative integer literals that fit 64 bits: 1.0, -0, 1e3 and 2^64 are all
  // refused. An entry with any bad field is dropped on its own while the rest of the manifest
  // survives.
  const Case cases[] = {
      {"a plain manifest",
       R"({"site":"https://x.example","build":"a4a9fbe748",
           "files":{"f/a.otf":{"size":12,"sha256":"aa"},"b":{"size":0,"sha256":"bb"}}})",
       "https://x.example|a4a9fbe748|b=bb:0,f/a.otf=aa:12"},
      {"white space after the value", "{\"site\":\"s\",\"build\":\"b\",\"files\":{}} \n\t ",
       "s|b|"},
      {"every trailing slash of site removed",
       R"({"site":"https://x.example//","build":"b","files":{}})", "https://x.example|b|"},
      {"a site of slashes only", R"({"site":"///","build":"b","files":{}})", "|b|"},
      {"unknown members ignored at both levels",
       R"({"x":1,"site":"s","build":"b","files":{"a":{"size":1,"sha256":"aa","mode":"x"}}})",
       "s|b|a=aa:1"},
      {"the largest 64-bit size",
       R"({"site":"s","build":"b","files":{"a":{"size":18446744073709551615,"sha256":"aa"}}})",
       "s|b|a=aa:18446744073709551615"},
      {"bad sizes and digests are skipped, the rest stays",
       R"({"site":"s","build":"b","files":{
           "frac":{"size":1.5,"sha256":"x"},"neg":{"size":-1,"sha256":"x"},
           "text":{"size":"100","sha256":"x"},"exp":{"size":1e3,"sha256":"x"},
           "point":{"size":1.0,"sha256":"x"},"minus0":{"size":-0,"sha256":"x"},
           "huge":{"size":18446744073709551616,"sha256":"x"},"nosize":{"sha256":"x"},
           "nullsize":{"size":null,"sha256":"x"},"numsha":{"size":1,"sha256":1},
           "nosha":{"size":1},"notobj":[1,"x"],"str":"x",
           "ok":{"size":7,"sha256":"cc"}}})",
       "s|b|ok=cc:7"},
      {"the later of two names counts",
       R"({"site":"s","build":"b","files":{"a":{"size":1,"sha256":"aa"},"a":{"size":2,"sha256":"bb"}}})",
       "s|b|a=bb:2"},
      {"an empty files object", R"({"site":"s","build":"b","files":{}})", "s|b|"},
      {"build a number", R"({"site":"s","build":1,"files":{}})", "none"},
      {"no site", R"({"build":"b","files":{"a":{"size":1,"sha256":"aa"}}})", "none"},
      {"site null", R"({"site":null,"build":"b","files":{}})", "none"},
      {"no build", R"({"site":"s","files":{}})", "none"},
      {"no files", R"({"site":"s","build":"b"})", "none"},
      {"files an array", R"({"site":"s","build":"b","files":[]})", "none"},
      {"not an object", R"([{"site":"s","build":"b","files":{}}])", "none"},
      {"text after the value", R"({"site":"s","build":"b","files":{}} x)", "none"},
      {"two values", R"({"site":"s","build":"b","files":{}}{})", "none"},
      {"broken JSON", R"({"site":"s","build":"b","files":{)", "none"},
      {"empty", "", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.json), c.expected) << c.what;
}

// A table that lacks the manifest key gives no manifest, the same result as unreadable text.
TEST(RemoteManifest, MissingFromTheTableGivesNone) {
  TableAssets table(
      std::map<std::string, std::string, std::less<>>{{"/index.html", "<html></html>"}});
  EXPECT_FALSE(kavu::load_remote_manifest(table));
}

// Counts how often the manifest is asked for.
class CountingTable : public TableAssets {
 public:
  using TableAssets::TableAssets;
  // Counts only reads of the manifest key, then defers to the table so the answers are unchanged.
  std::optional<fw::Bytes> get(std::string_view key) override {
    if (key == "/kavu-remote.json") ++manifest_reads;
    return TableAssets::get(key);
  }
  // Atomic because the eight threads below may trigger the read at the same time.
  std::atomic<int> manifest_reads = 0;
};

// Runs once with a valid manifest and once with unparsable text, showing that a failed load is
// remembered too and not retried.
TEST(RemoteAssetsManifest, ReadOnceOnTheFirstMissAndKeptEvenWhenNone) {
  for (const char* json : {R"({"site":"s","build":"b","files":{}})", "not json"}) {
    auto table = std::make_unique<CountingTable>(std::map<std::string, std::string, std::less<>>{
        {"/index.html", "<html></html>"}, {"/kavu-remote.json", json}});
    auto& counter = *table;
    kavu::RemoteAssets assets(std::move(table));

    // A key the embedded table holds is answered from it without consulting the manifest.
    EXPECT_TRUE(assets.get("/index.html"));
    EXPECT_EQ(counter.manifest_reads, 0) << "an embedded file never reads the manifest";

    // Eight concurrent misses race to be first; a count of one after the joins shows that the load
    // happened once and the other threads shared its result.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&assets] { EXPECT_FALSE(assets.get("/v/b/missing")); });
    }
    for (auto& thread : threads) thread.join();
    // A later miss on a different path, after the threads finish, still does not read the manifest
    // again.
    EXPECT_FALSE(assets.get("/v/b/other"));
    EXPECT_EQ(counter.manifest_reads, 1) << json;
  }
}

}  // namespace
