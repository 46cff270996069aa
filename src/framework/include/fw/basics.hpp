// Small vocabulary shared by every part of the framework layer: byte buffers,
// JSON values and results that carry an error text instead of throwing.
//
// Failures that a page or a caller should see travel as values (`Result`);
// exceptions are kept for program faults (a missing managed state, a broken
// invariant), which end the running task or, on the main thread, the process.
#pragma once

#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fw {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// JSON that is already written and travels as it stands, for values whose
// member order is part of their form (a `Json` object sorts its members).
struct JsonText {
  std::string text;
};

// The compact text of `value`; invalid UTF-8 in strings is replaced.
inline JsonText to_json_text(const Json& value) {
  return {value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

// A program fault: something the code guarantees cannot happen did.
struct Fault : std::logic_error {
  using std::logic_error::logic_error;
};

}  // namespace fw
