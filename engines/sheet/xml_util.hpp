// The spreadsheet engine reads its parts with core's Office Open XML helpers.
#pragma once

#include "core/ooxml_util.hpp"

namespace kavu::sheet {

using core::ooxml::attr_local;
using core::ooxml::attr_of;
using core::ooxml::first_child;
using core::ooxml::for_each_element;
using core::ooxml::kMcNs;
using core::ooxml::to_bool;
using core::ooxml::to_double;
using core::ooxml::to_int;

}  // namespace kavu::sheet
