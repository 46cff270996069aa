// The operations behind the native plugin's commands and the file helpers
// they share with the rest of the application.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fw/app.hpp"
#include "fw/basics.hpp"

namespace kavu {

inline constexpr std::string_view kMissingUri = "uri 가 없습니다";
inline constexpr std::string_view kMissingPath = "path 가 없습니다";
inline constexpr std::string_view kCancelled = "cancelled";

// Describes a file and grants its canonical path in `Allowed`: path, name,
// size, mime, writable and ms.
fw::Result<fw::Json> import_file_info(const fw::App& app, const std::string& path);

// A "file://" address as a path, percent escapes decoded; other texts pass.
std::string file_uri_to_path(std::string_view text);
std::string display_path(const std::filesystem::path& path);
// The MIME type for a file name, or the empty text.
std::string mime_for_name(std::string_view name);

fw::Result<fw::Json> import_uri(const fw::App& app, const fw::Json& payload);
fw::Result<fw::Json> export_to_uri(const fw::App& app, const fw::Json& payload);
fw::Result<fw::Json> save_as(const fw::App& app, const fw::Json& payload);
fw::Result<fw::Json> pick_file(const fw::App& app, const fw::Json& payload);
fw::Result<fw::Json> reveal(const fw::App& app, const fw::Json& payload);
fw::Result<fw::Json> open_url(const fw::App& app, const fw::Json& payload);

std::vector<std::string> parse_accept_extensions(std::string_view accept);
// The focused window, else "main", else none.
std::optional<std::string> dialog_parent_window(const fw::App& app);

// --- the desktop's hand-offs (desktop_*.cpp) ---

// Starts `argv` (found through PATH) without a shell and without waiting;
// the child is reaped so it never lingers as a zombie.
fw::Status spawn_detached(const std::vector<std::string>& argv);
// Shows a file selected in the file manager; falls back to opening its folder.
fw::Status show_in_file_manager(const std::filesystem::path& file);
// Opens a folder or an address with the desktop's default handler.
fw::Status open_with_default(const std::string& target);

}  // namespace kavu
