// What the end-to-end runs share: a private home for the run's per-user
// files, starting helper programs, and the test application's context.
#pragma once

#include <string>
#include <vector>

#include "fw/context.hpp"
#include "scratch_home.hpp"

namespace kavu::e2e {

// Runs a program found on PATH with an argument list (no shell), waits for
// it and gives its exit status (-1 when it could not run or was killed).
int run_program(const std::vector<std::string>& args);

// The test application's context over the fixture pages; `allowed` lists the
// plugin commands the window "main" may call.
fw::Context test_context(const std::vector<std::string>& allowed);

}  // namespace kavu::e2e
