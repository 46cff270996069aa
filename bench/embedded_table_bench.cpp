// What `get` costs over the bare decoder for the largest file of the
// application's front end: the lookup, the buffer and the size checks.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "config/embedded_table.hpp"

namespace {

const kavu::EmbeddedEntry& largest_entry() {
  static const kavu::EmbeddedEntry none{};
  const auto& entries = kavu::app_embedded_table().entries;
  if (entries.empty()) return none;
  return *std::ranges::max_element(entries, {}, &kavu::EmbeddedEntry::plain_size);
}

std::string key_of(const kavu::EmbeddedEntry& entry) {
  return std::string(kavu::app_embedded_table().keys.substr(entry.key_offset, entry.key_size));
}

void BM_EmbeddedGetLargest(benchmark::State& state) {
  kavu::EmbeddedAssetTable table(kavu::app_embedded_table());
  const kavu::EmbeddedEntry& entry = largest_entry();
  const std::string key = key_of(entry);
  for (auto _ : state) {
    auto bytes = table.get(key);
    if (!bytes) state.SkipWithError("the largest file does not decode");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(key);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry.plain_size));
}
BENCHMARK(BM_EmbeddedGetLargest)->Unit(benchmark::kMillisecond);

// The decoder alone, into a buffer that is allocated once.
void BM_RawDecodeLargest(benchmark::State& state) {
  const kavu::EmbeddedEntry& entry = largest_entry();
  const auto stored =
      kavu::app_embedded_table().blob.subspan(entry.stored_offset, entry.stored_size);
  fw::Bytes plain(std::max<std::uint64_t>(entry.plain_size, 1));
  for (auto _ : state) {
    std::size_t size = plain.size();
    if (BrotliDecoderDecompress(stored.size(), stored.data(), &size, plain.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("the largest file does not decode");
    }
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(key_of(entry));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry.plain_size));
}
BENCHMARK(BM_RawDecodeLargest)->Unit(benchmark::kMillisecond);

}  // namespace
