// Panels for tests: each panel shown takes the next scripted answer (a path,
// or none for a cancel) and is recorded with the thread it ran on, so tests
// can check what was asked and that it was asked on the main thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fw/panels.hpp"

namespace fw::headless {

class ScriptedPanels {
 public:
  struct Shown {
    PanelRequest request;
    std::thread::id thread;
  };

  // Queues the answer of the next panel; with nothing queued a panel cancels.
  void answer(std::optional<std::filesystem::path> choice);
  std::vector<Shown> shown() const;

  // The panels to hand to the builder; they report to this script.
  std::unique_ptr<Panels> panels();

 private:
  struct State {
    mutable std::mutex mu;
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<Shown> shown;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fw::headless
