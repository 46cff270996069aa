// The remote files of the real front-end build, end to end: the manifest
// compiled into the application's table against the files the build staged,
// and a page request for the welcome document answered by a download from a
// loopback server that publishes the staged folder as the site would. A build
// without a site compiles those files in and stages them all the same, with
// the list a site build would compile in; these tests then publish that.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assets/remote_assets.hpp"
#include "config/embedded_table.hpp"
#include "fw/page_road.hpp"
#include "remote_support.hpp"

namespace {

using namespace remote_test;

#ifdef KAVU_REMOTE_STAGE_DIR

const std::filesystem::path kStaged = std::filesystem::path(KAVU_REMOTE_STAGE_DIR) / "v" / kBuild;
const std::filesystem::path kBuiltTree =
    std::filesystem::path(KAVU_FRONTEND_TREE_DIR) / "v" / kBuild;
constexpr std::string_view kWelcome = "editors/pdf/welcome.1085cd9890.pdf";

fw::Json compiled_manifest() {
  const auto bytes = kavu::make_embedded_table()->get(kavu::kRemoteManifestKey);
  if (!bytes) return nullptr;
  return fw::Json::parse(bytes->begin(), bytes->end(), nullptr, false);
}

// A build without a site compiles the first-use files in; one with a site publishes them.
constexpr bool kCompiledIn = std::string_view(KAVU_REMOTE_SITE_SETTING).empty();

// The list of first-use files that a site build carries: this build's own, or
// the one a site build of this tree would have compiled in.
fw::Json published_manifest() {
  if (!kCompiledIn) return compiled_manifest();
  const std::string text =
      read_file(std::filesystem::path(KAVU_REMOTE_STAGE_DIR) / "kavu-remote.json");
  return fw::Json::parse(text, nullptr, false);
}

// The application's own table as a site build has it: the published manifest,
// naming the loopback server, and none of the files it lists.
class LoopbackSiteTable final : public fw::AssetProvider {
 public:
  explicit LoopbackSiteTable(std::string site) : table_(kavu::make_embedded_table()) {
    fw::Json manifest = published_manifest();
    for (const auto& [path, entry] : manifest["files"].items()) {
      listed_.push_back("/v/" + std::string(kBuild) + "/" + path);
    }
    manifest["site"] = std::move(site);
    manifest_ = manifest.dump();
  }
  void setup(fw::App& app) override { table_->setup(app); }
  std::optional<fw::Bytes> get(std::string_view key) override {
    if (key == kavu::kRemoteManifestKey) return fw::Bytes(manifest_.begin(), manifest_.end());
    if (std::ranges::find(listed_, key) != listed_.end()) return std::nullopt;
    return table_->get(key);
  }
  std::vector<fw::AssetEntry> iter() override { return table_->iter(); }
  std::vector<fw::CspHash> csp_hashes(std::string_view key) override {
    return table_->csp_hashes(key);
  }

 private:
  std::unique_ptr<fw::AssetProvider> table_;
  std::string manifest_;
  std::vector<std::string> listed_;
};

TEST(BuiltTreeRemote, WithoutASiteTheFirstUseFilesAreServedFromTheTableWithNoNetwork) {
  if (!kCompiledIn) GTEST_SKIP() << "this build publishes its first-use files on a site";
  const fw::Json manifest = compiled_manifest();
  ASSERT_TRUE(manifest.is_object());
  EXPECT_TRUE(manifest["files"].empty());

  // No cache folder: any fetch would fail at once, so what answers comes from the table.
  kavu::RemoteAssets assets(kavu::make_embedded_table());
  for (const std::string_view path :
       {kWelcome, std::string_view("editors/pdf/ocr/lang/kor.traineddata"),
        std::string_view("editors/pdf/ocr/lang/eng.traineddata"),
        std::string_view("editors/pdf/ocr/worker.min.js"),
        std::string_view("editors/pdf/fonts/manifest.json")}) {
    const auto served = fw::serve_page_request(
        assets, "kavu://app/v/" + std::string(kBuild) + "/" + std::string(path), "kavu://app");
    EXPECT_EQ(served.status, 200) << path;
    // The built file itself, not the index page that stands in for a missing one.
    const std::string built = read_file(kBuiltTree / path);
    ASSERT_FALSE(built.empty()) << path;
    EXPECT_EQ(sha256_hex(text_of(served.body)), sha256_hex(built)) << path;
  }
}

// Every first-use file of every editor is either published (listed, not in the
// table) or compiled in (in the table, byte for byte, and listed nowhere).
TEST(BuiltTreeRemote, EveryStagedFileIsListedAndEitherPublishedOrCompiledIn) {
  const fw::Json compiled = compiled_manifest();
  ASSERT_TRUE(compiled.is_object());
  EXPECT_EQ(compiled["build"], kBuild);
  const fw::Json published = published_manifest();
  ASSERT_TRUE(published.is_object());
  ASSERT_TRUE(published["files"].contains(kWelcome));
  if (kCompiledIn) {
    EXPECT_TRUE(compiled["files"].empty());
  } else {
    std::string site = KAVU_REMOTE_SITE_SETTING;
    while (site.ends_with('/')) site.pop_back();
    EXPECT_EQ(compiled["site"], site);
  }

  const auto table = kavu::make_embedded_table();
  std::size_t staged = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kStaged)) {
    if (entry.is_regular_file()) ++staged;
  }
  EXPECT_EQ(staged, published["files"].size());
  for (const auto& [path, listed] : published["files"].items()) {
    const std::string bytes = read_file(kStaged / path);
    EXPECT_EQ(listed["size"], bytes.size()) << path;
    EXPECT_EQ(listed["sha256"], sha256_hex(bytes)) << path;
    const auto embedded = table->get("/v/" + std::string(kBuild) + "/" + path);
    if (kCompiledIn) {
      ASSERT_TRUE(embedded.has_value()) << path;
      EXPECT_EQ(sha256_hex(text_of(*embedded)), listed["sha256"]) << path;
    } else {
      EXPECT_FALSE(embedded.has_value()) << path;
    }
  }
}

TEST(BuiltTreeRemote, TheWelcomeDocumentIsDownloadedVerifiedCachedAndThenServedFromTheCache) {
  ProxyEnv env;
  TempDir data;
  LoopbackServer server([](httplib::Server& s) { s.set_mount_point("/", KAVU_REMOTE_STAGE_DIR); });
  const std::string url = "kavu://app/v/" + std::string(kBuild) + "/" + std::string(kWelcome);
  const std::string target = "/v/" + std::string(kBuild) + "/" + std::string(kWelcome);
  const std::string digest = published_manifest()["files"][kWelcome]["sha256"];

  {
    kavu::RemoteAssets assets(std::make_unique<LoopbackSiteTable>(server.site()));
    assets.set_cache_dir(data.path() / "remote");
    const auto served = fw::serve_page_request(assets, url, "kavu://app");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type, "application/pdf");
    const std::string body = text_of(served.body);
    EXPECT_EQ(body.substr(0, 5), "%PDF-");
    EXPECT_EQ(sha256_hex(body), digest);
    EXPECT_EQ(read_file(data.path() / "remote" / digest), body);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "remote" / (digest + ".part")));
    EXPECT_EQ(server.hits(target), 1);

    // A compiled-in file of the same editor never asks the server.
    const auto entry = fw::serve_page_request(
        assets, "kavu://app/v/a4a9fbe748/editors/pdf/pdf.embed.js", "kavu://app");
    EXPECT_EQ(entry.content_type, "text/javascript");
    EXPECT_EQ(server.total_hits(), 1);
  }

  // After a restart the cache answers.
  kavu::RemoteAssets again(std::make_unique<LoopbackSiteTable>(server.site()));
  again.set_cache_dir(data.path() / "remote");
  const auto cached = fw::serve_page_request(again, url, "kavu://app");
  EXPECT_EQ(sha256_hex(text_of(cached.body)), digest);
  EXPECT_EQ(server.total_hits(), 1);
}

#else

TEST(BuiltTreeRemote, NeedsTheFrontEndBuiltByThisTree) {
  GTEST_SKIP() << "the front end was not built here (KAVU_FRONTEND_PREBUILT)";
}

#endif

}  // namespace
