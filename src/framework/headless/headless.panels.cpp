#include "fw/headless_panels.hpp"

#include <functional>

namespace fw::headless {

namespace {

class Scripted final : public Panels {
 public:
  using State = std::shared_ptr<void>;
  template <class S>
  explicit Scripted(std::shared_ptr<S> state,
                    std::function<std::optional<std::filesystem::path>(const PanelRequest&)> next)
      : keep_(std::move(state)), next_(std::move(next)) {}

  std::optional<std::filesystem::path> show(const PanelRequest& request) override {
    return next_(request);
  }

 private:
  State keep_;
  std::function<std::optional<std::filesystem::path>(const PanelRequest&)> next_;
};

}  // namespace

void ScriptedPanels::answer(std::optional<std::filesystem::path> choice) {
  std::lock_guard lock(state_->mu);
  state_->answers.push_back(std::move(choice));
}

std::vector<ScriptedPanels::Shown> ScriptedPanels::shown() const {
  std::lock_guard lock(state_->mu);
  return state_->shown;
}

std::unique_ptr<Panels> ScriptedPanels::panels() {
  auto state = state_;
  return std::make_unique<Scripted>(state, [state](const PanelRequest& request) {
    std::lock_guard lock(state->mu);
    state->shown.push_back({request, std::this_thread::get_id()});
    if (state->answers.empty()) return std::optional<std::filesystem::path>();
    auto choice = std::move(state->answers.front());
    state->answers.pop_front();
    return choice;
  });
}

}  // namespace fw::headless
