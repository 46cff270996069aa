// The build-time half of the table's perfect hash: finds a hash key and one
// displacement per bucket so that every key lands on a slot of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/embedded_table_data.hpp"
#include "result.hpp"

namespace kavu::embed {

struct KeyMap {
  std::uint64_t hash_key = 0;
  std::vector<EmbeddedDisplacement> displacements;
  std::vector<std::size_t> slot_of_key;  // parallel to the keys given
};

// Deterministic: the same keys always give the same map. Fails only when no
// tried hash key separates the keys (equal keys, in practice).
Result<KeyMap> build_key_map(std::span<const std::string> keys);

}  // namespace kavu::embed
