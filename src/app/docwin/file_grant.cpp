#include "docwin/file_grant.hpp"

namespace kavu {

void grant_file(fw::App& app, const std::string& path) {
  if (auto* hook = app.try_state<FileGrant>(); hook && hook->grant) hook->grant(app, path);
}

}  // namespace kavu
