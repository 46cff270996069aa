/*
 * Keeps the recent-documents list as a JSON array in one file, which is rewritten whole on each
 * change. recent_put and recent_remove load the current list with load_recent, edit it in memory,
 * and pass it to save_recent. save_recent writes a temporary file with write_owned_bytes and
 * renames it over the list's file. Entries are matched only by their text "uri", through has_uri.
 */
#include "core/recent.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/temp_files.hpp"

namespace kavu {

namespace fs = std::filesystem;

namespace {

bool has_uri(const fw::Json& entry, const std::string& uri) {
  // Entries that are not objects, or whose uri is missing or not text, never match, so both
  // recent_put and recent_remove keep them.
  if (!entry.is_object()) return false;
  auto it = entry.find("uri");
  return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == uri;
}

}  // namespace

fw::Status write_owned_bytes(const fs::path& path, std::string bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // errno is read straight after each failing call, and copied before close, so close cannot
  // overwrite the reported error.
  if (fd < 0) return fw::fail(to_error_text(std::error_code(errno, std::system_category())));
  std::size_t done = 0;
  // Loops because write may store only part of the buffer, or be interrupted by EINTR.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fw::fail(to_error_text(std::error_code(error, std::system_category())));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    return fw::fail(to_error_text(std::error_code(errno, std::system_category())));
  return {};
}

fw::Result<fs::path> recent_path(const fw::App& app) {
  auto data = app.data_dir();
  if (!data) return fw::fail(data.error());
  std::error_code error;
  // Creating the data folder here lets the first save succeed when the folder does not exist yet.
  fs::create_directories(*data, error);
  if (error) return fw::fail(to_error_text(error));
  return *data / "recent.json";
}

std::vector<fw::Json> load_recent(const fw::App& app) {
  auto path = recent_path(app);
  if (!path) return {};
  auto bytes = read_file_bytes(*path);
  if (!bytes) return {};
  // Parsing without exceptions yields a discarded value for bad JSON. Every read or parse failure
  // gives an empty list, so the next save replaces a damaged file.
  fw::Json list = fw::Json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return {};
  return list.get<std::vector<fw::Json>>();
}

fw::Status save_recent(const fw::App& app, const std::vector<fw::Json>& list) {
  auto path = recent_path(app);
  if (!path) return fw::fail(path.error());
  // nlohmann keeps object members sorted by key, and dump() without an
  // indent writes no white space at all.
  std::string text = fw::Json(list).dump(-1, ' ', false, fw::Json::error_handler_t::replace);
  fs::path temporary = *path;
  // "recent.json" becomes "recent.json.tmp".
  temporary.replace_extension("json.tmp");
  if (auto written = write_owned_bytes(temporary, std::move(text)); !written) return written;
  std::error_code error;
  fs::rename(temporary, *path, error);
  return to_error_text(error, static_cast<bool>(error));
}

fw::Json recent_list(const fw::App& app) { return fw::Json(load_recent(app)); }

fw::Status recent_put(const fw::App& app, fw::Json entry) {
  auto uri = entry.is_object() ? entry.find("uri") : entry.end();
  if (!entry.is_object() || uri == entry.end() || !uri->is_string())
    return fw::fail("uri 가 없습니다");
  const std::string key = uri->get<std::string>();
  std::vector<fw::Json> list = load_recent(app);
  // Every older entry with the same uri is dropped before the new one goes to the front. A full
  // list of 40 with a new uri grows to 41, and the resize drops the oldest entry.
  std::erase_if(list, [&key](const fw::Json& old) { return has_uri(old, key); });
  list.insert(list.begin(), std::move(entry));
  if (list.size() > kRecentLimit) list.resize(kRecentLimit);
  return save_recent(app, list);
}

fw::Status recent_remove(const fw::App& app, const std::string& uri) {
  std::vector<fw::Json> list = load_recent(app);
  // A uri that is not in the list still rewrites the file, with the list unchanged.
  std::erase_if(list, [&uri](const fw::Json& old) { return has_uri(old, uri); });
  return save_recent(app, list);
}

}  // namespace kavu
