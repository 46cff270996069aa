// Remote editor files: a cache hit against a plain read of the same file, one
// download of a 14 MB file from loopback against the curl command, and
// sixteen first requests for one file at once.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

#include "assets/remote_assets.hpp"
#include "assets/remote_fetch.hpp"

namespace {

constexpr std::size_t kBig = 14'126'456;  // the largest listed editor file
constexpr std::string_view kPath = "editors/pdf/fonts/Big.ttf";

std::string sha256_hex(std::string_view bytes) {
  if (sodium_init() < 0) std::abort();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

class TableAssets : public fw::AssetProvider {
 public:
  explicit TableAssets(std::string manifest) : manifest_(std::move(manifest)) {}
  void setup(fw::App&) override {}
  std::optional<fw::Bytes> get(std::string_view key) override {
    if (key != "/kavu-remote.json") return std::nullopt;
    return fw::Bytes(manifest_.begin(), manifest_.end());
  }
  std::vector<fw::AssetEntry> iter() override { return {}; }
  std::vector<fw::CspHash> csp_hashes(std::string_view) override { return {}; }

 private:
  std::string manifest_;
};

// One 14 MB file served from loopback, counting its downloads.
struct Site {
  Site() : body(kBig, '\0') {
    for (std::size_t i = 0; i < body.size(); ++i)
      body[i] = static_cast<char>(i * 2654435761u >> 13);
    sha = sha256_hex(body);
    for (const char* name :
         {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
      ::unsetenv(name);
    }
    server.Get("/v/a4a9fbe748/" + std::string(kPath),
               [this](const httplib::Request&, httplib::Response& res) {
                 ++downloads;
                 res.set_content(body, "application/octet-stream");
               });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    char pattern[] = "/tmp/kavu-remote-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  ~Site() {
    while (!server.is_running()) std::this_thread::yield();
    server.stop();
    thread.join();
    std::filesystem::remove_all(dir);
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string address() const { return site() + "/v/a4a9fbe748/" + std::string(kPath); }
  std::unique_ptr<kavu::RemoteAssets> assets(const std::filesystem::path& cache) const {
    fw::Json json = {{"site", site()},
                     {"build", "a4a9fbe748"},
                     {"files", {{std::string(kPath), {{"size", kBig}, {"sha256", sha}}}}}};
    auto provider =
        std::make_unique<kavu::RemoteAssets>(std::make_unique<TableAssets>(json.dump()));
    provider->set_cache_dir(cache);
    return provider;
  }

  std::string body;
  std::string sha;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::filesystem::path dir;
  std::atomic<int> downloads = 0;
};

Site& site() {
  static Site instance;
  return instance;
}

const std::string kKey = "/v/a4a9fbe748/" + std::string(kPath);

void BM_CacheHit(benchmark::State& state) {
  auto assets = site().assets(site().dir / "hit");
  if (!assets->get(kKey)) state.SkipWithError("first download failed");
  for (auto _ : state) benchmark::DoNotOptimize(assets->get(kKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMillisecond);

void BM_PlainReadOfTheSameFile(benchmark::State& state) {
  auto assets = site().assets(site().dir / "hit");
  if (!assets->get(kKey)) state.SkipWithError("first download failed");
  const auto file = site().dir / "hit" / site().sha;
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(kBig);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_PlainReadOfTheSameFile)->Unit(benchmark::kMillisecond);

// Download, size and digest check, and the write into the cache.
void BM_Download14MB(benchmark::State& state) {
  const auto cache = site().dir / "fresh";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(cache);
    auto assets = site().assets(cache);
    state.ResumeTiming();
    if (!assets->get(kKey)) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Download14MB)->Unit(benchmark::kMillisecond);

void BM_CurlCommand14MB(benchmark::State& state) {
  const std::string command = "curl -s --noproxy '*' -o /dev/null " + site().address();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_CurlCommand14MB)->Unit(benchmark::kMillisecond);

// Time until every one of N first requests (1 and 16) has its bytes; the
// counter shows the downloads per round.
void BM_FirstRequestsAtOnce(benchmark::State& state) {
  const auto cache = site().dir / "sixteen";
  int downloads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(cache);
    auto assets = site().assets(cache);
    const int before = site().downloads;
    const int count = static_cast<int>(state.range(0));
    std::latch start(count + 1);
    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (assets->get(kKey)) ++ok;
      });
    }
    state.ResumeTiming();
    start.arrive_and_wait();
    for (auto& thread : threads) thread.join();
    state.PauseTiming();
    if (ok != count) state.SkipWithError("a request failed");
    downloads += site().downloads - before;
    state.ResumeTiming();
  }
  state.counters["downloads_per_round"] =
      benchmark::Counter(downloads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstRequestsAtOnce)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


