// Writes a generated table: the blob of Brotli streams, the C++ index that
// brings the blob in with the assembler's .incbin (a C array of tens of
// megabytes would cost the compiler minutes and gigabytes), and the depfile
// that tells the build which files and folders the table was made from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "key_map.hpp"
#include "result.hpp"

namespace kavu::embed {

struct StoredFile {
  std::string key;
  std::vector<std::uint8_t> stored;
  std::uint64_t plain_size = 0;
};

struct TableOutputs {
  std::string name;  // C identifier; gives kavu::<name>_embedded_table()
  std::filesystem::path source;
  std::filesystem::path blob;
  std::filesystem::path depfile;  // empty: none
};

// `files` in ascending key order; `map` built over their keys in that order.
Result<void> write_table(std::span<const StoredFile> files, const KeyMap& map,
                         std::span<const std::string> script_hashes, const TableOutputs& outputs);

// The index source for a blob that lies at `blob_path`.
std::string table_source(std::string_view name, const std::filesystem::path& blob_path,
                         std::span<const StoredFile> files, const KeyMap& map,
                         std::span<const std::string> script_hashes);

Result<std::string> depfile_text(const std::filesystem::path& target,
                                 std::span<const std::filesystem::path> inputs);

bool is_identifier(std::string_view name);

}  // namespace kavu::embed
