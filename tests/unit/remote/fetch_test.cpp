/*
 * Tests the download of listed remote files against a loopback HTTP server. The manifest gives a
 * site, a build and a size and SHA-256 digest per path. A file is fetched from the site, checked
 * against both, and stored in the cache folder under its digest. A cached file of the listed
 * length is then served without the network. Each listed test file shows one outcome: a redirect
 * limit, gzip decoding, a wrong length or digest, a 404, a body that breaks off, or concurrent
 * requests.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "assets/remote_assets.hpp"
#include "assets/remote_fetch.hpp"
#include "remote_support.hpp"

namespace {

using namespace remote_test;

// The listed size of most test files; the failure cases are built around it.
constexpr std::size_t kSize = 4000;

// A window size of 15 + 16 makes zlib write a gzip wrapper. deflateBound sizes the buffer so a
// single Z_FINISH call completes, and the buffer is then cut to total_out.
std::string gzip(std::string_view plain) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, plain.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One served file, and what the manifest says about it.
struct Listed {
  std::string path;
  std::string body;    // what the server sends
  std::string sha256;  // as listed
  std::uint64_t size;  // as listed
};

// Lists the true digest and size of the body, so the download succeeds.
Listed exact(std::string path, char seed, std::size_t size = kSize) {
  std::string body = content(size, seed);
  return {std::move(path), body, sha256_hex(body), size};
}

// Files of the test site, each showing one way a download can go.
std::vector<Listed> site_files() {
  // The changed body has its middle bit flipped after its digest is taken: same length, different
  // content. The upper case lists the true digest in capitals, and the failures test expects it
  // rejected.
  const std::string good = content(kSize, 'g');
  std::string changed = content(kSize, 'c');
  const std::string changed_sha = sha256_hex(changed);
  changed[kSize / 2] ^= 1;
  std::string upper = sha256_hex(content(kSize, 'u'));
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {
      exact("editors/pdf/fonts/Font.otf", 'f'),
      exact("other.bin", 'o'),
      exact("slow.bin", 's'),
      exact("gzip.bin", 'z', 200000),
      exact("ten.bin", 't'),
      exact("eleven.bin", 'e'),
      {"one-more.bin", content(kSize + 1, '1'), sha256_hex(content(kSize, '1')), kSize},
      {"far-longer.bin", content(kSize * 50, 'l'), sha256_hex(content(kSize, 'l')), kSize},
      {"short.bin", content(kSize - 10, 'h'), sha256_hex(content(kSize, 'h')), kSize},
      {"changed.bin", changed, changed_sha, kSize},
      {"upper.bin", content(kSize, 'u'), upper, kSize},
      {"missing.bin", "", sha256_hex("nothing"), 7},
      {"broken.bin", content(kSize, 'b'), sha256_hex(content(kSize, 'b')), kSize},
      {"dots.bin", content(kSize, 'd'), "..", kSize},
  };
}

// Files map each path to its listed size and sha256; the site decides where downloads are
// requested.
std::string manifest_json(const std::string& site, const std::vector<Listed>& files) {
  fw::Json json = {{"site", site}, {"build", kBuild}, {"files", fw::Json::object()}};
  for (const auto& file : files) {
    json["files"][file.path] = {{"size", file.size}, {"sha256", file.sha256}};
  }
  return json.dump();
}

// Each file is served under "/v/<build>/<path>". "missing.bin" gets no route, so the server
// answers 404.
void add_routes(httplib::Server& server, const std::vector<Listed>& files) {
  const std::string prefix = "/v/" + std::string(kBuild) + "/";
  for (const auto& file : files) {
    const std::string target = prefix + file.path;
    const std::string body = file.body;
    if (file.path == "missing.bin") continue;  // the server's own 404
    // Traced: "ten.bin" redirects to hop 9, which counts down to hop 0, for 1 + 9 = 10 redirects.
    // "eleven.bin" starts at hop 10, making 11, one past the client's limit.
    if (file.path == "ten.bin" || file.path == "eleven.bin") {
      const int hops = file.path == "ten.bin" ? 9 : 10;
      server.Get(target, [hops, name = file.path](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/hop/" + name + "/" + std::to_string(hops));
      });
      continue;
    }
    server.Get(target, [body, path = file.path](const httplib::Request&, httplib::Response& res) {
      // The delay keeps a download in flight long enough for concurrent requests to overlap it.
      if (path == "slow.bin") std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (path == "gzip.bin") {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzip(body), "application/octet-stream");
        return;
      }
      if (path == "broken.bin") {
        // Promises the whole body, sends half and hangs up.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   sink.write(body.data(), body.size() / 2);
                                   return false;
                                 });
        return;
      }
      res.set_content(body, "application/octet-stream");
    });
  }
  // A chain of redirects that ends in the named file's body.
  std::map<std::string, std::string> ends;
  for (const auto& file : files) ends[file.path] = file.body;
  // Each hop redirects to the next lower count, and count 0 sends the named file's body.
  server.Get(R"(/hop/([^/]+)/(\d+))", [ends](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const int left = std::stoi(req.matches[2]);
    if (left > 0) {
      res.set_redirect("/hop/" + name + "/" + std::to_string(left - 1), 302);
    } else {
      res.set_content(ends.at(name), "application/octet-stream");
    }
  });
}

class RemoteFetch : public ::testing::Test {
 protected:
  // files_ is declared before server_, so it is built first; the route lambda reads it.
  RemoteFetch()
      : files_(site_files()), server_([this](httplib::Server& s) { add_routes(s, files_); }) {}

  // The table holds only the index page and the manifest, so every listed file must come from the
  // cache or the network. `site` overrides the server's address, and `with_cache` false leaves no
  // cache folder set.
  std::unique_ptr<kavu::RemoteAssets> assets(std::optional<std::string> site = std::nullopt,
                                             bool with_cache = true) {
    auto table = std::make_unique<TableAssets>(std::map<std::string, std::string, std::less<>>{
        {"/index.html", "<!DOCTYPE html><html></html>"},
        {"/kavu-remote.json", manifest_json(site.value_or(server_.site()), files_)}});
    auto provider = std::make_unique<kavu::RemoteAssets>(std::move(table));
    if (with_cache) provider->set_cache_dir(cache_dir());
    return provider;
  }

  // Throws rather than returning an empty file, so a misspelled test path fails loudly.
  const Listed& file(std::string_view path) const {
    for (const auto& f : files_) {
      if (f.path == path) return f;
    }
    throw std::logic_error("no such test file");
  }
  static std::string key(std::string_view path) {
    return "/v/" + std::string(kBuild) + "/" + std::string(path);
  }
  std::string address(std::string_view path) const { return server_.site() + key(path); }
  // Counts only requests to the exact /v/ key; redirect hops are counted under their own targets.
  int hits(std::string_view path) const { return server_.hits(key(path)); }

  // Calls the fetch directly, without get, so the test can read its error text. `at` throws if the
  // path is not listed.
  fw::Result<fw::Bytes> fetch(kavu::RemoteAssets& provider, std::string_view path) {
    const auto& manifest = provider.manifest();
    EXPECT_TRUE(manifest);
    const auto& entry = manifest->files.at(std::string(path));
    return kavu::fetch_remote_file(provider, *manifest, path, entry);
  }

  std::filesystem::path cache_dir() const { return data_.path() / "remote"; }
  // The error_code turns a cache folder that does not exist yet into an empty list; sorting makes
  // the list comparable.
  std::vector<std::string> cache_names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(cache_dir(), ignored)) {
      names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ProxyEnv env_;
  TempDir data_;
  std::vector<Listed> files_;
  LoopbackServer server_;
};

// The key with extra leading slashes finds the same file. Across both providers the server is hit
// once in total.
TEST_F(RemoteFetch, DownloadsOnceThenServesTheCacheAlsoAfterARestart) {
  const auto& font = file("editors/pdf/fonts/Font.otf");
  {
    auto provider = assets();
    const auto first = provider->get(key(font.path));
    ASSERT_TRUE(first);
    EXPECT_EQ(text_of(*first), font.body);
    EXPECT_EQ(cache_names(), std::vector<std::string>{font.sha256}) << "no .part stays";
    EXPECT_EQ(read_file(cache_dir() / font.sha256), font.body);

    const auto second = provider->get("///" + key(font.path).substr(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(text_of(*second), font.body);
  }
  auto restarted = assets();
  const auto again = restarted->get(key(font.path));
  ASSERT_TRUE(again);
  EXPECT_EQ(text_of(*again), font.body);
  EXPECT_EQ(hits(font.path), 1);
  EXPECT_EQ(server_.total_hits(), 1);
}

// A length match alone is trusted: the stored content differs from the listed digest, yet it is
// served and the server is never asked.
TEST_F(RemoteFetch, ACachedFileOfTheListedLengthIsServedUncheckedWithoutTheNetwork) {
  const auto& font = file("editors/pdf/fonts/Font.otf");
  std::filesystem::create_directories(cache_dir());
  const std::string stored = content(kSize, 'X');  // right length, other content
  write_file(cache_dir() / font.sha256, stored);

  auto provider = assets();
  const auto bytes = provider->get(key(font.path));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), stored);
  EXPECT_EQ(server_.total_hits(), 0);
}

// One byte short of the listed length, so the cached file is ignored, fetched once and
// overwritten.
TEST_F(RemoteFetch, ACacheFileOfAnotherLengthIsDownloadedAgainAndReplaced) {
  const auto& font = file("editors/pdf/fonts/Font.otf");
  std::filesystem::create_directories(cache_dir());
  write_file(cache_dir() / font.sha256, font.body.substr(0, kSize - 1));

  auto provider = assets();
  const auto bytes = provider->get(key(font.path));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), font.body);
  EXPECT_EQ(read_file(cache_dir() / font.sha256), font.body);
  EXPECT_EQ(hits(font.path), 1);
}

// Traced: "far-longer.bin" sends 200000 bytes, yet the text reports 4001. The download stops at
// the first byte past the listed size. "short.bin" reports its real 3990.
TEST_F(RemoteFetch, FailuresGiveTheirTextsAndCacheNothing) {
  const std::string too_long =
      ": 크기가 다릅니다(" + std::to_string(kSize + 1) + " ≠ " + std::to_string(kSize) + ")";
  struct Case {
    std::string path;
    std::string error;  // whole text, or a prefix when `prefix_only`
    bool prefix_only = false;
  };
  const std::vector<Case> cases = {
      {"missing.bin", address("missing.bin") + ": The requested URL returned error: 404", false},
      {"eleven.bin", address("eleven.bin") + ": Maximum (10) redirects followed", false},
      {"one-more.bin", "one-more.bin" + too_long},
      {"far-longer.bin", "far-longer.bin" + too_long},
      {"short.bin", "short.bin: 크기가 다릅니다(" + std::to_string(kSize - 10) + " ≠ " +
                        std::to_string(kSize) + ")"},
      {"changed.bin", "changed.bin: 내용 확인(SHA-256)이 맞지 않습니다"},
      {"upper.bin", "upper.bin: 내용 확인(SHA-256)이 맞지 않습니다"},
  };
  auto provider = assets();
  for (const auto& c : cases) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const auto result = fetch(*provider, c.path);
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error(), c.error) << c.path;
      EXPECT_FALSE(provider->get(key(c.path))) << c.path;
    }
    // Nothing remembers a failure: every request asks the server again.
    EXPECT_EQ(hits(c.path), 4) << c.path;
  }
  EXPECT_EQ(cache_names(), std::vector<std::string>{});
}

// Traced: half of 4000 is sent, so 2000 bytes are reported as remaining.
TEST_F(RemoteFetch, ABodyThatBreaksOffGivesTheClientsOwnText) {
  auto provider = assets();
  const auto result = fetch(*provider, "broken.bin");
  ASSERT_FALSE(result);
  // Not prefixed by the address: the request was answered, its body broke off.
  EXPECT_EQ(result.error(),
            "transfer closed with " + std::to_string(kSize / 2) + " bytes remaining to read");
  EXPECT_EQ(cache_names(), std::vector<std::string>{});
}

// The gzip body is decoded before the checks, so its 200000 plain bytes must match the listed size
// and digest.
TEST_F(RemoteFetch, FollowsTenRedirectsAndDecodesGzip) {
  auto provider = assets();
  for (const char* path : {"ten.bin", "gzip.bin"}) {
    const auto bytes = fetch(*provider, path);
    ASSERT_TRUE(bytes) << path << ": " << bytes.error();
    EXPECT_EQ(text_of(*bytes), file(path).body) << path;
    EXPECT_EQ(read_file(cache_dir() / file(path).sha256), file(path).body) << path;
  }
  EXPECT_EQ(server_.hits("/hop/ten.bin/0"), 1);
}

// Several trailing slashes on the site still give a single "/v/..." request, and no other path is
// hit.
TEST_F(RemoteFetch, ASiteEndingInSlashesGivesOneSlashBeforeV) {
  auto provider = assets(server_.site() + "//");
  ASSERT_TRUE(provider->get(key("other.bin")));
  EXPECT_EQ(server_.all_hits(), (std::map<std::string, int>{{key("other.bin"), 1}}));
}

// With no cache folder, the fetch fails before any request is sent.
TEST_F(RemoteFetch, WithoutACacheFolderNothingIsFetched) {
  auto provider = assets(std::nullopt, /*with_cache=*/false);
  const auto result = fetch(*provider, "other.bin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "받은 파일 폴더를 아직 모릅니다");
  EXPECT_FALSE(provider->get(key("other.bin")));
  EXPECT_EQ(server_.total_hits(), 0);
}

TEST_F(RemoteFetch, ADigestThatIsNoPlainFileNameNeverLeavesTheCacheFolder) {
  // ".." would name the data folder itself; a file of the listed length
  // placed where it points must not be served.
  write_file(data_.path() / "dots.bin", content(kSize, 'd'));
  // The ".." digest is refused before any request, and the error is the digest-mismatch text.
  auto provider = assets();
  const auto result = fetch(*provider, "dots.bin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "dots.bin: 내용 확인(SHA-256)이 맞지 않습니다");
  EXPECT_EQ(server_.total_hits(), 0);
}

// A file sits where the cache folder's parent should be, so creating the folder fails and its
// system text is passed through.
TEST_F(RemoteFetch, ACacheFolderThatCannotBeMadeGivesTheSystemsText) {
  write_file(data_.path() / "blocked", "a file where a folder should be");
  auto table = std::make_unique<TableAssets>(std::map<std::string, std::string, std::less<>>{
      {"/kavu-remote.json", manifest_json(server_.site(), files_)}});
  kavu::RemoteAssets provider(std::move(table));
  provider.set_cache_dir(data_.path() / "blocked" / "remote");
  const auto result = fetch(provider, "other.bin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
}

// The latch releases all 16 threads together, and the slow route keeps the first download running.
// One hit means the others waited for it.
TEST_F(RemoteFetch, SixteenConcurrentRequestsShareOneDownload) {
  const auto& slow = file("slow.bin");
  auto provider = assets();
  std::latch start(16);
  std::vector<std::optional<fw::Bytes>> results(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = provider->get(key(slow.path));
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_EQ(text_of(*result), slow.body);
  }
  EXPECT_EQ(hits(slow.path), 1);
}

// Different keys do not wait on each other; each finished download leaves its own digest-named
// file, three in all.
TEST_F(RemoteFetch, DifferentFilesDownloadSideBySide) {
  auto provider = assets();
  std::vector<std::thread> threads;
  std::vector<std::optional<fw::Bytes>> results(3);
  const char* paths[] = {"slow.bin", "other.bin", "editors/pdf/fonts/Font.otf"};
  for (std::size_t i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] { results[i] = provider->get(key(paths[i])); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(results[i]) << paths[i];
    EXPECT_EQ(text_of(*results[i]), file(paths[i]).body);
  }
  EXPECT_EQ(cache_names().size(), 3u);
}

}  // namespace
