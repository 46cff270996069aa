// The stream an answer of the page scheme is read from.
#pragma once

#include <gio/gio.h>

namespace fw::gtk {

// Reads `bytes` (referenced, not copied) in pieces small enough for WebKit to
// hand each one to the web process inside a single message.
GInputStream* body_stream(GBytes* bytes);

}  // namespace fw::gtk
