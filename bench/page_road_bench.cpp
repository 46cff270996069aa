// The page road around the largest embedded file: what a page request costs
// beyond the decoding itself (address parsing, up to four lookups, the
// content type and the answer's headers). Compare with BM_RawDecodeLargest.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "config/embedded_table.hpp"
#include "fw/app.hpp"
#include "fw/page_road.hpp"

namespace {

void BM_PageRoadLargest(benchmark::State& state) {
  kavu::EmbeddedAssetTable table(kavu::app_embedded_table());
  const auto& data = kavu::app_embedded_table();
  if (data.entries.empty()) return state.SkipWithError("no embedded files");
  const auto& entry = *std::ranges::max_element(data.entries, {}, &kavu::EmbeddedEntry::plain_size);
  const std::string url =
      std::string(fw::kPageOrigin) + std::string(data.keys.substr(entry.key_offset, entry.key_size));
  for (auto _ : state) {
    auto response = fw::serve_page_request(table, url, fw::kPageOrigin);
    if (response.status != 200) state.SkipWithError("the largest file is not served");
    benchmark::DoNotOptimize(response);
  }
  state.SetLabel(url);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry.plain_size));
}
BENCHMARK(BM_PageRoadLargest)->Unit(benchmark::kMillisecond);

}  // namespace
