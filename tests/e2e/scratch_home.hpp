// HOME and the XDG folders of an end-to-end test, pointed at a fresh folder that is removed at
// the end. Construct it before any thread starts: programs the test starts inherit the folders.
#pragma once

#include <filesystem>

namespace kavu::e2e {

class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace kavu::e2e
