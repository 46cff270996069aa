#pragma once

#include <functional>
#include <string>

#include "fw/basics.hpp"
#include "fw/invoke.hpp"

namespace fw {

class App;

// A plugin owns a set of commands, called by pages as "plugin:<name>|<cmd>".
struct Plugin {
  std::string name;
  // Called on the main thread; returns whether it took the call.
  std::function<bool(App&, Invoke&)> invoke_handler;
  // Called once while the application is built, in the order plugins were added.
  std::function<Status(App&)> setup;
};

}  // namespace fw
