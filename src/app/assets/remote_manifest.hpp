// The list of editor files that are published on the maker's web server
// instead of being compiled in: each by path, with its length and SHA-256.
// The list itself travels in the embedded table as "/kavu-remote.json".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "fw/assets.hpp"

namespace kavu {

struct RemoteFile {
  std::string sha256;  // as listed; also the name of its cache file
  std::uint64_t size = 0;
};

struct RemoteManifest {
  std::string site;   // scheme and host, without trailing "/"
  std::string build;  // remote keys are "v/" + build + "/" + path
  std::unordered_map<std::string, RemoteFile> files;
};

inline constexpr std::string_view kRemoteManifestKey = "/kavu-remote.json";

// Reads the manifest from `inner` (never the network). A manifest that cannot
// be read, or whose "site" or "build" is not a string, gives none; a listed
// file with a bad entry is left out and the others stay.
std::optional<RemoteManifest> load_remote_manifest(fw::AssetProvider& inner);

}  // namespace kavu
