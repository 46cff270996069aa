// What the end-to-end runs share: a private home for the run's per-user
// files, starting helper programs, and the test application's context.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fw/context.hpp"

namespace kavu::e2e {

// Points the XDG data and cache folders at a fresh folder, removed at the end.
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

// Runs a program found on PATH with an argument list (no shell), waits for
// it and gives its exit status (-1 when it could not run or was killed).
int run_program(const std::vector<std::string>& args);

// The test application's context over the fixture pages; `allowed` lists the
// plugin commands the window "main" may call.
fw::Context test_context(const std::vector<std::string>& allowed);

}  // namespace kavu::e2e
