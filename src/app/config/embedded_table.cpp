#include "config/embedded_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace kavu {

void EmbeddedAssetTable::setup(fw::App& /*app*/) {}

std::optional<fw::Bytes> EmbeddedAssetTable::get(std::string_view key) {
  const EmbeddedEntry* entry = find_embedded_entry(data_, key);
  if (entry == nullptr) return std::nullopt;
  if (entry->stored_offset > data_.blob.size() ||
      entry->stored_size > data_.blob.size() - entry->stored_offset) {
    return std::nullopt;
  }
  const auto stored = data_.blob.subspan(entry->stored_offset, entry->stored_size);

  // The index knows the plain size, so the buffer is allocated once at its
  // final size. A stream that decodes to more or fewer bytes than recorded is
  // as broken as one that fails to decode.
  fw::Bytes plain(entry->plain_size);
  std::uint8_t spare = 0;
  std::size_t decoded = plain.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(stored.size(), stored.data(), &decoded,
                                                             plain.empty() ? &spare : plain.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != plain.size()) return std::nullopt;
  return plain;
}

std::vector<fw::AssetEntry> EmbeddedAssetTable::iter() {
  std::vector<fw::AssetEntry> all;
  all.reserve(data_.entries.size());
  for (const EmbeddedEntry& entry : data_.entries) {
    all.push_back({data_.keys.substr(entry.key_offset, entry.key_size),
                   data_.blob.subspan(entry.stored_offset, entry.stored_size)});
  }
  return all;
}

std::vector<fw::CspHash> EmbeddedAssetTable::csp_hashes(std::string_view page_key) {
  std::vector<fw::CspHash> hashes;
  const auto page =
      std::ranges::lower_bound(data_.page_hashes, page_key, {}, &EmbeddedPageHashes::page_key);
  const bool has_page = page != data_.page_hashes.end() && page->page_key == page_key;
  hashes.reserve(data_.script_hashes.size() + (has_page ? page->hashes.size() : 0));
  for (std::string_view text : data_.script_hashes) {
    hashes.push_back({fw::CspHash::Kind::Script, std::string(text)});
  }
  if (has_page) {
    for (std::string_view text : page->hashes) {
      hashes.push_back({fw::CspHash::Kind::Script, std::string(text)});
    }
  }
  return hashes;
}

}  // namespace kavu
