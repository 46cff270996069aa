// Pictures the editor added or resized, and page set-up, written into a saved docx: new media
// parts with their relationships and content types, the drawing markup of a new inline picture,
// a resized picture's extents, and new page size and margins on every section.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "word/package.hpp"

namespace kavu::word {

struct AddedPictures {
  std::map<std::string, std::string> rel_of;     // picture part -> relationship id of the body
  std::map<std::string, core::Bytes> parts;      // new media parts
  std::map<std::string, std::string> rewritten;  // relationships / content types, rewritten
};

// `media` is {part name: base64 bytes}; `used` the picture parts new inline pictures refer to.
core::Result<AddedPictures> add_pictures(const Package& pkg, const core::JsonValue& media,
                                         const std::map<std::string, bool>& used);
std::string picture_markup(std::string_view rel_id, double cx, double cy, int id);
// The drawing's extents (wp:extent and the picture's a:ext) set to the new size.
std::string resized_markup(std::string_view drawing, double cx, double cy);
// Every section's w:pgSz and w:pgMar given the size, orientation and margins of `page`.
std::string page_setup(std::string_view document, const core::JsonValue& page);

}  // namespace kavu::word
