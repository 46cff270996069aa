// The pages' scratch area and the guarded read. Pages write the bytes they
// produce (an exported document) into "out/<unix-ms>/<name>" in the cache
// folder and hand the path on to the native plugin; they read back only
// files inside the cache folder or files that the plugin has granted.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fw/app.hpp"
#include "fw/basics.hpp"

namespace kavu {

// "{description} (os error {n})" for a failure of the operating system.
std::string to_error_text(const std::error_code& error);
// The outcome of an operation that yields nothing, as a page sees it.
fw::Status to_error_text(const std::error_code& error, bool failed);

// A path text holding a zero byte cannot reach the system: it would be cut
// short there and name another file. Such a path fails with this message.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
fw::Status check_path_text(std::string_view path);

// The whole file, or the system's error.
std::expected<fw::Bytes, std::error_code> read_file_bytes(const std::filesystem::path& path);

// The file name cleaned for the scratch area: reserved and control
// characters become "_", white space is trimmed, leading dots dropped, at
// most 120 scalar values, "document" when nothing is left.
std::string clean_temp_name(std::string_view name);

fw::Result<std::string> write_temp_file(const fw::App& app, std::string_view name,
                                        const fw::Bytes& content);
fw::Result<fw::Bytes> read_temp(const fw::App& app, const std::string& path);

inline constexpr std::string_view kOutsideTemp = "앱 임시 폴더 밖의 파일은 읽지 않습니다";

// Whether `path` is `folder` or lies inside it, component by component.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace kavu
