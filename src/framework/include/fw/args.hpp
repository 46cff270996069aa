// Readers of a page call's named arguments. Each reads one member of the
// arguments object and, when it cannot, gives the framework's rejection text
// "invalid args `<key>` for command `<command>`: <cause>", so a command
// rejects with the reader's error as it stands. A JSON value that is not an
// object reads as an object without members; a raw-byte call has no members
// at all and fails every reader with the bytes error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/basics.hpp"
#include "fw/invoke.hpp"

namespace fw::args {

Result<std::string> required_text(const Invoke& call, std::string_view key);
Result<std::optional<std::string>> optional_text(const Invoke& call, std::string_view key);
// A missing or null member reads as false.
Result<bool> optional_bool(const Invoke& call, std::string_view key);
Result<bool> required_bool(const Invoke& call, std::string_view key);
Result<std::optional<std::vector<std::string>>> optional_texts(const Invoke& call,
                                                               std::string_view key);
Result<std::vector<std::string>> required_texts(const Invoke& call, std::string_view key);
// Any JSON value, null included; only a missing member fails.
Result<Json> any_value(const Invoke& call, std::string_view key);

// How the JSON reader describes a value of the wrong type, e.g.
// "invalid type: integer `3`, expected a string".
std::string type_error(const Json& found, std::string_view expected);

}  // namespace fw::args
