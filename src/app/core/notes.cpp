/*
 * Maps note paths from pages onto files under the "notes" folder of the data folder, and reads,
 * writes, lists and removes them there. Every operation first turns the note path into a file path
 * with note_path. That function splits the path on "/" through for_each_part and accepts only
 * parts that allowed_part passes. names_a_note uses the same split to tell a real note from the
 * root. Writes go through write_via_temp, which fills a hidden file beside the target with
 * write_all_synced and then renames it over the target.
 */
#include "core/notes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include "core/fmt.hpp"

#include "core/payload.hpp"
#include "core/temp_files.hpp"

namespace kavu {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPartLimit = 80;

// Accepts only ASCII letters, digits, ".", "_" and "-", so no part can hold a separator. "." and
// ".." are refused outright, while names such as "..." or ".a" pass as plain names.
bool allowed_part(std::string_view part) {
  if (part == "." || part == ".." || part.size() > kPartLimit) return false;
  return std::ranges::all_of(part, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Calls `visit` on each non-empty part between slashes, so leading, trailing and doubled slashes
// vanish: "a//b/" visits "a" and "b", and "" or "/" visits nothing. The `<=` bound lets the part
// after the last slash be visited.
template <class F>
void for_each_part(std::string_view note, F visit) {
  std::size_t start = 0;
  while (start <= note.size()) {
    std::size_t end = note.find('/', start);
    if (end == std::string_view::npos) end = note.size();
    if (end > start) visit(note.substr(start, end - start));
    start = end + 1;
  }
}

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

fw::Status write_all_synced(const fs::path& path, const fw::Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fw::fail(to_error_text(last_error()));
  // errno is read before close, which could overwrite it, so the reported error is the one from
  // write or fsync.
  const auto fail_closing = [fd] {
    const std::error_code error = last_error();
    ::close(fd);
    return fw::fail(to_error_text(error));
  };
  std::size_t done = 0;
  // Loops because write may store only part of the buffer, or be interrupted by a signal (EINTR)
  // before writing anything.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_closing();
    }
    done += static_cast<std::size_t>(n);
  }
  int synced;
  // fsync is retried on EINTR. The data reaches the disk before the caller renames the file, so
  // the renamed file never has missing content.
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return fail_closing();
  if (::close(fd) != 0) return fw::fail(to_error_text(last_error()));
  return {};
}

}  // namespace

bool names_a_note(std::string_view note) {
  bool any = false;
  for_each_part(note, [&any](std::string_view) { any = true; });
  return any;
}

fw::Result<fs::path> note_path(const fw::App& app, std::string_view note) {
  auto data = app.data_dir();
  if (!data) return fw::fail(data.error());
  fs::path path = *data / "notes";
  bool valid = true;
  // Once a part fails, no later part is appended. An empty note yields the "notes" folder itself.
  for_each_part(note, [&](std::string_view part) {
    if (!allowed_part(part)) valid = false;
    if (valid) path /= part;
  });
  if (!valid) return fw::fail(fmt("노트 경로가 올바르지 않습니다: {}", note));
  return path;
}

fw::Status write_via_temp(const fs::path& target, const fw::Bytes& bytes) {
  const fs::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) return fw::fail("노트 경로가 올바르지 않습니다");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fw::fail(to_error_text(error));
  const std::string name = target.filename().native();
  if (!is_utf8(name)) return fw::fail("노트 경로가 올바르지 않습니다");
  // The temporary file sits in the target's own folder, so the rename stays within one file system
  // and replaces the target in one step. Its leading dot keeps it out of note_list.
  const fs::path temporary = parent / ("." + name + ".tmp");
  if (auto written = write_all_synced(temporary, bytes); !written) return written;
  fs::rename(temporary, target, error);
  return to_error_text(error, static_cast<bool>(error));
}

fw::Result<fw::Bytes> note_read(const fw::App& app, std::string_view note) {
  auto path = note_path(app, note);
  if (!path) return fw::fail(path.error());
  auto bytes = read_file_bytes(*path);
  if (!bytes) {
    // A missing file is reported with the fixed kNoteNotFound text, which callers can compare,
    // instead of the system message.
    if (bytes.error() == std::errc::no_such_file_or_directory)
      return fw::fail(std::string(kNoteNotFound));
    return fw::fail(to_error_text(bytes.error()));
  }
  return std::move(*bytes);
}

fw::Result<std::optional<std::string>> note_read_text(const fw::App& app, std::string_view note) {
  auto path = note_path(app, note);
  if (!path) return fw::fail(path.error());
  auto bytes = read_file_bytes(*path);
  if (!bytes) {
    // Unlike note_read, a missing file is not a failure here but an empty result.
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>();
    return fw::fail(to_error_text(bytes.error()));
  }
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return fw::fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

fw::Status note_write(const fw::App& app, std::string_view note, const fw::Bytes& bytes) {
  auto path = note_path(app, note);
  if (!path) return fw::fail(path.error());
  // A path without parts is the root folder itself: writing there would
  // replace the whole store by a file (or fail), so it is refused like the
  // removal of the whole store.
  if (!names_a_note(note)) return fw::fail(std::string(kNoteRootWrite));
  return write_via_temp(*path, bytes);
}

fw::Result<fw::Json> note_list(const fw::App& app, std::string_view note) {
  auto path = note_path(app, note);
  if (!path) return fw::fail(path.error());
  std::vector<std::string> names;
  // A path that cannot be opened as a folder, because it is missing or is a file, lists as empty
  // instead of failing.
  if (DIR* dir = ::opendir(path->c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      // Skipping names that start with a dot drops "." and "..", and also the hidden temporary
      // files of writes still in progress.
      if (name.empty() || name.front() == '.' || !is_utf8(name)) continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::ranges::sort(names);
  return fw::Json(names);
}

fw::Status note_remove(const fw::App& app, std::string_view note) {
  // Checked before the path is built, so an empty or slash-only note never reaches the removal
  // below.
  if (!names_a_note(note)) return fw::fail("노트 저장소 전체는 지우지 않습니다");
  auto path = note_path(app, note);
  if (!path) return fw::fail(path.error());
  std::error_code error;
  // The is_directory error is dropped because a missing path simply reads as not a folder. unlink
  // then fails with ENOENT, which the final check treats as already removed, so removing an absent
  // note succeeds.
  const bool folder = fs::is_directory(*path, error);
  error.clear();
  if (folder) {
    fs::remove_all(*path, error);
  } else if (::unlink(path->c_str()) != 0) {
    error = last_error();
  }
  if (error && error != std::errc::no_such_file_or_directory) return fw::fail(to_error_text(error));
  return {};
}

}  // namespace kavu
