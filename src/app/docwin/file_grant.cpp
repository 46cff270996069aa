#include "docwin/file_grant.hpp"

#include "native/native_ops.hpp"

namespace kavu {

void grant_file(fw::App& app, const std::string& path) {
  if (auto* hook = app.try_state<FileGrant>(); hook && hook->grant) return hook->grant(app, path);
  // The plugin's import step describes the file and adds it to `Allowed`; a
  // file it cannot describe is simply not granted.
  (void)import_file_info(app, path);
}

}  // namespace kavu
