// The recent-documents list: "recent.json" in the data folder, newest first,
// at most 40 entries after a put. Entries are the pages' own JSON values; only
// their text `uri` is read, as the entry's identity.
#pragma once

#include <filesystem>
#include <vector>

#include "fw/app.hpp"
#include "fw/basics.hpp"

namespace kavu {

inline constexpr std::size_t kRecentLimit = 40;

// The path of "recent.json"; the data folder is created first.
fw::Result<std::filesystem::path> recent_path(const fw::App& app);
// The list; a missing or damaged file reads as an empty one.
std::vector<fw::Json> load_recent(const fw::App& app);
// Compact JSON with sorted keys, through "recent.json.tmp" and a rename.
fw::Status save_recent(const fw::App& app, const std::vector<fw::Json>& list);

// Writes `bytes` to `path` in one operation (created or truncated).
fw::Status write_owned_bytes(const std::filesystem::path& path, std::string bytes);

fw::Json recent_list(const fw::App& app);
fw::Status recent_put(const fw::App& app, fw::Json entry);
fw::Status recent_remove(const fw::App& app, const std::string& uri);

}  // namespace kavu
