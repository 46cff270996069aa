// The front end compiled into the executable, served as an asset provider.
//
// The table is constant data (see embedded_table_data.hpp): nothing is read,
// decompressed or indexed at start. Every `get` decompresses the file again
// into a buffer that the caller owns; nothing is cached, so the memory of a
// large file lives only as long as the response that carries it. The table is
// immutable and safe to use from any number of threads.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "config/embedded_table_data.hpp"
#include "fw/assets.hpp"

namespace kavu {

class EmbeddedAssetTable final : public fw::AssetProvider {
 public:
  explicit EmbeddedAssetTable(const EmbeddedTableData& data) : data_(data) {}

  void setup(fw::App& app) override;
  std::optional<fw::Bytes> get(std::string_view key) override;
  // Every entry with its stored (still compressed) bytes, lent from the table.
  std::vector<fw::AssetEntry> iter() override;
  std::vector<fw::CspHash> csp_hashes(std::string_view page_key) override;

 private:
  EmbeddedTableData data_;
};

// The application's own front end, generated at build time from the folder
// that KAVU_FRONTEND_DIR names.
const EmbeddedTableData& app_embedded_table();

// The provider over app_embedded_table(), for the application context.
std::unique_ptr<fw::AssetProvider> make_embedded_table();

}  // namespace kavu
