// Headers and footers the editor added to a section that had none of their kind.
#pragma once

#include <map>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "word/package.hpp"
#include "word/pictures.hpp"

namespace kavu::word {

using core::JsonValue;

// One part written again: the blocks of its container (the body of the main part, the root of
// a header or footer) from the edits, everything around them as it was.
// `pictures`: the pictures this save adds, which new picture items refer to.
core::Result<std::string> rewrite_part(std::string_view xml, const JsonValue& blocks, bool main,
                                       const AddedPictures* pictures = nullptr);

// `added`: [{kind: "hdr"|"ftr", type: "default"|"first"|"even", sect: index, body: [blocks]}].
// The new parts and every part they change (the main part, its relationships, the content types,
// the settings) go into `rewritten`, starting from what is already there.
core::Status add_header_footers(const Package& pkg, const JsonValue& added,
                                std::map<std::string, std::string>& rewritten);

}  // namespace kavu::word
