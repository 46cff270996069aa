// The shape of a compiled-in front-end table, shared by the build-time
// generator (tools/embed) and the run-time table.
//
// Everything here is constant data laid out by the generator: the file
// contents as Brotli streams in one blob brought in by the assembler, the keys
// back to back in one text, and a hash-and-displace perfect hash over the keys.
// The hash function below must give the same words at build time and at run
// time, so it reads bytes one by one and never depends on the host's byte
// order; changing it changes every generated table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavu {

struct EmbeddedEntry {
  std::uint32_t key_offset = 0;  // into EmbeddedTableData::keys
  std::uint32_t key_size = 0;
  std::uint64_t stored_offset = 0;  // into EmbeddedTableData::blob
  std::uint64_t stored_size = 0;
  std::uint64_t plain_size = 0;
};

// Moves the keys of one bucket of the key map onto free slots.
struct EmbeddedDisplacement {
  std::uint32_t d0 = 0;
  std::uint32_t d1 = 0;
};

struct EmbeddedPageHashes {
  std::string_view page_key;
  std::span<const std::string_view> hashes;
};

struct EmbeddedTableData {
  std::string_view keys;
  std::span<const std::uint8_t> blob;
  // Indexed by the slot that the key map gives, so a slot is an entry.
  std::span<const EmbeddedEntry> entries;
  std::uint64_t hash_key = 0;
  std::span<const EmbeddedDisplacement> displacements;  // one per bucket
  std::span<const std::string_view> script_hashes;      // ascending byte order
  std::span<const EmbeddedPageHashes> page_hashes;      // ascending by page key
};

// Keys per bucket that the generator aims for; fewer buckets mean a smaller
// map but a longer search for displacements at build time.
inline constexpr std::size_t kEmbeddedKeysPerBucket = 5;

struct EmbeddedKeyHash {
  std::uint32_t bucket_word;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t embedded_mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr EmbeddedKeyHash embedded_key_hash(std::uint64_t hash_key, std::string_view key) {
  std::uint64_t h = hash_key ^ (static_cast<std::uint64_t>(key.size()) * 0x9e3779b97f4a7c15ULL);
  std::size_t i = 0;
  while (i < key.size()) {
    std::uint64_t word = 0;
    std::size_t n = 0;
    for (; n < 8 && i < key.size(); ++n, ++i) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * n);
    }
    h = embedded_mix64(h ^ word) + 0x632be59bd9b4e019ULL;
  }
  const std::uint64_t a = embedded_mix64(h);
  const std::uint64_t b = embedded_mix64(h ^ 0xd6e8feb86659fd93ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

constexpr std::size_t embedded_slot(const EmbeddedKeyHash& h, EmbeddedDisplacement d,
                                    std::size_t slots) {
  const std::uint64_t mixed =
      static_cast<std::uint64_t>(h.f1) + static_cast<std::uint64_t>(d.d0) * h.f2 + d.d1;
  return static_cast<std::size_t>(mixed % slots);
}

// The entry stored under `key`, or null: one hash and one key comparison.
inline const EmbeddedEntry* find_embedded_entry(const EmbeddedTableData& table,
                                                std::string_view key) {
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const EmbeddedKeyHash h = embedded_key_hash(table.hash_key, key);
  const EmbeddedDisplacement d = table.displacements[h.bucket_word % table.displacements.size()];
  const EmbeddedEntry& entry = table.entries[embedded_slot(h, d, table.entries.size())];
  if (entry.key_size != key.size()) return nullptr;
  if (table.keys.substr(entry.key_offset, entry.key_size) != key) return nullptr;
  return &entry;
}

}  // namespace kavu
