// Path texts as the window registry compares them. Two texts name the same
// document when their comparison forms are equal: the canonical path when the
// file exists, then lower-cased with Unicode's full mapping, so that a symbolic
// link or a difference in letter case does not open a document twice.
#pragma once

#include <string>
#include <string_view>

namespace kavu {

// The bytes as UTF-8, each maximal invalid subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode's full, locale-independent lower-case mapping of valid UTF-8,
// final sigma included.
std::string unicode_lower(std::string_view text);

// The comparison form of a path text.
std::string normalize_path(std::string_view text);

}  // namespace kavu
