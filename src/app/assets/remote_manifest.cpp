#include "assets/remote_manifest.hpp"

namespace kavu {
namespace {

// Only a plain non-negative integer counts as a size: the reader keeps such
// numbers unsigned, while "-0", fractions, exponents and numbers beyond
// 64 bits come out as other kinds of number.
std::optional<RemoteFile> file_entry(const fw::Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto size = value.find("size");
  const auto sha256 = value.find("sha256");
  if (size == value.end() || !size->is_number_unsigned()) return std::nullopt;
  if (sha256 == value.end() || !sha256->is_string()) return std::nullopt;
  return RemoteFile{sha256->get<std::string>(), size->get<std::uint64_t>()};
}

}  // namespace

std::optional<RemoteManifest> load_remote_manifest(fw::AssetProvider& inner) {
  const auto bytes = inner.get(kRemoteManifestKey);
  if (!bytes) return std::nullopt;
  const auto root = fw::Json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  const auto files = root.find("files");
  if (files == root.end() || !files->is_object()) return std::nullopt;

  RemoteManifest manifest;
  // The reader keeps only the last of two members with one name, which is
  // the one that counts.
  for (const auto& [path, value] : files->items()) {
    if (auto entry = file_entry(value)) manifest.files.insert_or_assign(path, std::move(*entry));
  }

  const auto site = root.find("site");
  if (site == root.end() || !site->is_string()) return std::nullopt;
  manifest.site = site->get<std::string>();
  while (manifest.site.ends_with('/')) manifest.site.pop_back();

  const auto build = root.find("build");
  if (build == root.end() || !build->is_string()) return std::nullopt;
  manifest.build = build->get<std::string>();
  return manifest;
}

}  // namespace kavu
