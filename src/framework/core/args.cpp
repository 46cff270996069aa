#include "fw/args.hpp"

#include <string>

namespace fw::args {

namespace {

// "{}" holes filled in order (the compiler here predates <format>).
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  std::size_t at = 0;
  for (const auto value : values) {
    const std::size_t hole = pattern.find("{}", at);
    if (hole == std::string_view::npos) break;
    out.append(pattern.substr(at, hole - at)).append(value);
    at = hole + 2;
  }
  return out.append(pattern.substr(at));
}

constexpr std::string_view kString = "a string";
constexpr std::string_view kBoolean = "a boolean";
constexpr std::string_view kSequence = "a sequence";

std::string invalid(const Invoke& call, std::string_view key, const std::string& cause) {
  return fill("invalid args `{}` for command `{}`: {}", {key, call.command, cause});
}

// The member, none when it is missing (or the call has no object at all).
// A raw-byte call fails before any member is looked at.
Result<const Json*> member(const Invoke& call, std::string_view key) {
  const Json* body = std::get_if<Json>(&call.body);
  if (body == nullptr) {
    return fail(invalid(call, key,
                        fill("command {} expected a value for key {} but the IPC call "
                             "used a bytes payload",
                             {call.command, key})));
  }
  if (!body->is_object()) return nullptr;
  auto it = body->find(key);
  return it == body->end() ? nullptr : &*it;
}

std::string missing(const Invoke& call, std::string_view key) {
  return invalid(call, key, fill("command {} missing required key {}", {call.command, key}));
}

Result<std::vector<std::string>> texts_of(const Invoke& call, std::string_view key,
                                          const Json& value) {
  if (!value.is_array()) return fail(invalid(call, key, type_error(value, kSequence)));
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return fail(invalid(call, key, type_error(element, kString)));
    list.push_back(element.get<std::string>());
  }
  return list;
}

}  // namespace

std::string type_error(const Json& found, std::string_view expected) {
  std::string what;
  switch (found.type()) {
    case Json::value_t::null:
      what = "null";
      break;
    case Json::value_t::boolean:
      what = fill("boolean `{}`", {found.get<bool>() ? "true" : "false"});
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      what = fill("integer `{}`", {found.dump()});
      break;
    case Json::value_t::number_float:
      what = fill("floating point `{}`", {found.dump()});
      break;
    case Json::value_t::string:
      what = fill("string {}", {found.dump()});
      break;
    case Json::value_t::array:
      what = "sequence";
      break;
    case Json::value_t::object:
      what = "map";
      break;
    default:
      what = "value";
      break;
  }
  return fill("invalid type: {}, expected {}", {what, expected});
}

Result<std::string> required_text(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr) return fail(missing(call, key));
  if (!(*found)->is_string()) return fail(invalid(call, key, type_error(**found, kString)));
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<std::string>();
  if (!(*found)->is_string()) return fail(invalid(call, key, type_error(**found, kString)));
  return std::optional<std::string>((*found)->get<std::string>());
}

Result<bool> optional_bool(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr || (*found)->is_null()) return false;
  if (!(*found)->is_boolean()) return fail(invalid(call, key, type_error(**found, kBoolean)));
  return (*found)->get<bool>();
}

Result<bool> required_bool(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr) return fail(missing(call, key));
  if (!(*found)->is_boolean()) return fail(invalid(call, key, type_error(**found, kBoolean)));
  return (*found)->get<bool>();
}

Result<std::optional<std::vector<std::string>>> optional_texts(const Invoke& call,
                                                               std::string_view key) {
  using Texts = std::optional<std::vector<std::string>>;
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr || (*found)->is_null()) return Texts();
  auto list = texts_of(call, key, **found);
  if (!list) return fail(list.error());
  return Texts(std::move(*list));
}

Result<std::vector<std::string>> required_texts(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr) return fail(missing(call, key));
  return texts_of(call, key, **found);
}

Result<Json> any_value(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return fail(found.error());
  if (*found == nullptr) return fail(missing(call, key));
  return **found;
}

}  // namespace fw::args
