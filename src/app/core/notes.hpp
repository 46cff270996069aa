// The notes store: a private file tree under "notes" in the data folder.
// Every note path from a page is checked part by part before any file
// operation, so no note path can name anything outside the root; every
// write goes through a hidden temporary file, a full flush and a rename,
// so a reader (or a crash) sees the old or the new content, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/basics.hpp"

namespace kavu {

// The file path inside the root for a note path; creates nothing.
fw::Result<std::filesystem::path> note_path(const fw::App& app, std::string_view note);
// Whether the note path has at least one non-empty part.
bool names_a_note(std::string_view note);

fw::Status write_via_temp(const std::filesystem::path& target, const fw::Bytes& bytes);

fw::Result<fw::Bytes> note_read(const fw::App& app, std::string_view note);
fw::Result<std::optional<std::string>> note_read_text(const fw::App& app, std::string_view note);
fw::Status note_write(const fw::App& app, std::string_view note, const fw::Bytes& bytes);
fw::Result<fw::Json> note_list(const fw::App& app, std::string_view note);
fw::Status note_remove(const fw::App& app, std::string_view note);

inline constexpr std::string_view kNoteNotFound = "not-found";
inline constexpr std::string_view kNoteRootWrite = "노트 저장소 자체에는 쓸 수 없습니다";

}  // namespace kavu
