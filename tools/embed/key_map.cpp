/*
 * Builds a perfect hash by hash-and-displace. Each key is hashed once and grouped into a bucket,
 * and buckets are placed largest first by searching for a displacement pair that sends all of a
 * bucket's keys to free, distinct slots among n. If some bucket cannot be placed, build_key_map
 * moves to the next hash key in a fixed sequence, so the result depends only on the keys.
 */
#include "key_map.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

namespace kavu::embed {
namespace {

constexpr std::uint64_t kFirstHashKey = 0x4b4156555f454d42ULL;
constexpr int kHashKeysToTry = 64;

std::optional<KeyMap> try_hash_key(std::span<const std::string> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // The division rounds up: if four keys went to each bucket, ten keys would give three buckets.
  const std::size_t bucket_count = (n + kEmbeddedKeysPerBucket - 1) / kEmbeddedKeysPerBucket;

  std::vector<EmbeddedKeyHash> hashes;
  hashes.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(embedded_key_hash(hash_key, keys[i]));
    buckets[hashes.back().bucket_word % bucket_count].push_back(i);
  }

  // Crowded buckets first, while most slots are still free.
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps equal-sized buckets in index order, which keeps the outcome
  // deterministic.
  std::ranges::stable_sort(order, std::greater{}, [&](std::size_t b) { return buckets[b].size(); });

  KeyMap map{hash_key, std::vector<EmbeddedDisplacement>(bucket_count),
             std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  // Slots tried for the current displacement carry the current generation, so
  // two keys of one bucket cannot claim the same slot.
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> slots;

  for (std::size_t b : order) {
    const std::vector<std::size_t>& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    // Both halves of the displacement stay below n, giving at most n squared tries per bucket; the
    // caller checks that n fits in 32 bits, so the casts cannot truncate.
    for (std::uint64_t d0 = 0; d0 < n && !placed; ++d0) {
      for (std::uint64_t d1 = 0; d1 < n && !placed; ++d1) {
        const EmbeddedDisplacement d{static_cast<std::uint32_t>(d0),
                                     static_cast<std::uint32_t>(d1)};
        // Bumping the generation instead of clearing tried makes each trial cost only the bucket's
        // size.
        ++generation;
        slots.clear();
        for (std::size_t key : bucket) {
          const std::size_t slot = embedded_slot(hashes[key], d, n);
          if (taken[slot] || tried[slot] == generation) break;
          tried[slot] = generation;
          slots.push_back(slot);
        }
        if (slots.size() != bucket.size()) continue;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
          taken[slots[i]] = true;
          map.slot_of_key[bucket[i]] = slots[i];
        }
        map.displacements[b] = d;
        placed = true;
      }
    }
    // Slots taken by earlier buckets are not released; the whole attempt is abandoned so the
    // caller can try a new hash key.
    if (!placed) return std::nullopt;
  }
  return map;
}

}  // namespace

Result<KeyMap> build_key_map(std::span<const std::string> keys) {
  // With no keys the map is empty, with hash key zero and no displacements.
  if (keys.empty()) return KeyMap{};
  if (keys.size() > UINT32_MAX) return fail("too many files for one table");
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::ranges::sort(sorted);
  // Equal keys would collide under every hash key, so they are reported here by name instead of
  // exhausting all the tries.
  if (const auto twice = std::ranges::adjacent_find(sorted); twice != sorted.end()) {
    return fail("the key " + std::string(*twice) + " appears twice");
  }
  std::uint64_t hash_key = kFirstHashKey;
  for (int attempt = 0; attempt < kHashKeysToTry; ++attempt) {
    if (auto map = try_hash_key(keys, hash_key)) return std::move(*map);
    hash_key = embedded_mix64(hash_key + 1);
  }
  return fail("no perfect hash found for the keys (are two keys equal?)");
}

}  // namespace kavu::embed
