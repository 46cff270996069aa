// Fetching one listed editor file: from the cache folder when a file of the
// listed length is there, otherwise downloaded, checked against the listed
// size and SHA-256, stored under the digest's name and returned.
#pragma once

#include <string_view>

#include "assets/remote_assets.hpp"
#include "assets/remote_manifest.hpp"
#include "fw/basics.hpp"

namespace kavu {

// The file's bytes or an error text. Blocks the calling thread for the
// whole download; a request for a file that another thread is downloading
// waits for it and then reads the cache.
fw::Result<fw::Bytes> fetch_remote_file(RemoteAssets& assets, const RemoteManifest& manifest,
                                        std::string_view path, const RemoteFile& entry);

}  // namespace kavu
