// Assembles an application: managed state, one window-event listener,
// plugins (set up in the order added), a setup step and the command handler.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "fw/app.hpp"
#include "fw/backend.hpp"
#include "fw/invoke.hpp"
#include "fw/panels.hpp"
#include "fw/plugin.hpp"

namespace fw {

using SetupHandler = std::function<Status(App&)>;
using InvokeHandler = std::function<bool(App&, Invoke&)>;

struct BuildError {
  std::string description;
};

class Builder {
 public:
  explicit Builder(std::unique_ptr<Backend> backend);
  ~Builder();
  Builder(Builder&&) noexcept;

  // A second value of the same type is a program fault.
  template <class T>
  Builder& manage(T value) {
    if (!state_->manage(std::move(value)))
      throw Fault("state already managed for type " + type_name(typeid(T)));
    return *this;
  }
  Builder& on_window_event(WindowEventHandler handler);
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupHandler handler);
  Builder& invoke_handler(InvokeHandler handler);
  // The backend's open and save panels (see panels.hpp).
  Builder& panels(std::unique_ptr<Panels> panels);

  // Starts the backend, the runtime and the plugins' setup hooks.
  std::expected<App, BuildError> build(Context context);

 private:
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<StateStore> state_;
  WindowEventHandler window_handler_;
  std::vector<Plugin> plugins_;
  SetupHandler setup_;
  InvokeHandler invoke_;
  std::unique_ptr<Panels> panels_;
};

}  // namespace fw
