#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/basics.hpp"

namespace kavu {

// The file-association table as JSON text: 52 rows of ext, product, family,
// keep, other and productName.
extern const std::string_view kAssocTable;

// The row's `ext` when it is a JSON string.
std::optional<std::string> ext_of(const fw::Json& row);
// The extensions of `table` in order; empty when the text does not parse as
// an array.
fw::Json assoc_exts(std::string_view table = kAssocTable);

}  // namespace kavu
