// The real backend: GtkApplication windows with WebKitGTK web views, the
// page scheme and page calls carried over it. Only the program's entry point
// includes this; everything else sees `fw::Backend`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fw/backend.hpp"

namespace fw::gtk {

// `application_id` names the single running instance on the session bus;
// later launches hand their files to it and end. The command line is read
// from /proc/self/cmdline.
std::unique_ptr<Backend> make_backend(std::string application_id);
// The same with the command line given: the first element is the program,
// the rest are files to open (GApplication rejects unknown options).
std::unique_ptr<Backend> make_backend(std::string application_id, std::vector<std::string> argv);

}  // namespace fw::gtk
