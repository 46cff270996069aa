#include "fw/semver.hpp"

#include <algorithm>
#include <charconv>

namespace fw {
namespace {

bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::unexpected<std::string> invalid(std::string_view text, std::string_view reason) {
  std::string message = "invalid semver \"";
  message += text;
  message += "\": ";
  message += reason;
  return fail(std::move(message));
}

// A numeric part of the version core: "0" or digits without a leading zero,
// within 64 bits.
Result<std::uint64_t> parse_number(std::string_view whole, std::string_view part,
                                   std::string_view name) {
  if (part.empty()) return invalid(whole, std::string(name) + " version is empty");
  if (!all_digits(part)) return invalid(whole, std::string(name) + " version is not a number");
  if (part.size() > 1 && part.front() == '0') {
    return invalid(whole, std::string(name) + " version has a leading zero");
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) {
    return invalid(whole, std::string(name) + " version is too large");
  }
  return value;
}

// Dot-separated identifiers of the pre-release or the build metadata. Only
// numeric pre-release identifiers are held to "no leading zero".
Result<std::vector<std::string>> parse_identifiers(std::string_view whole, std::string_view part,
                                                   bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view id =
        part.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return invalid(whole, std::string(what) + " has an empty identifier");
    if (!std::ranges::all_of(id, identifier_char)) {
      return invalid(whole, std::string(what) + " identifier \"" + std::string(id) +
                                "\" has a character other than [0-9A-Za-z-]");
    }
    if (pre_release && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return invalid(
          whole, "numeric pre-release identifier \"" + std::string(id) + "\" has a leading zero");
    }
    identifiers.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return identifiers;
}

// Numeric identifiers compare as numbers (by length first, as they have no
// leading zeros and may exceed 64 bits), and sort before alphanumeric ones.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += '.';
    out += ids[i];
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty()) return invalid(text, "empty text");
  std::string_view rest = text;
  SemVer version;

  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(text, rest.substr(plus + 1), false);
    if (!build) return std::unexpected(std::move(build.error()));
    version.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(text, rest.substr(dash + 1), true);
    if (!pre) return std::unexpected(std::move(pre.error()));
    version.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }

  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos) {
      return invalid(text, "expected MAJOR.MINOR.PATCH");
    }
    if (i == 2 && dot != std::string_view::npos) {
      return invalid(text, "expected MAJOR.MINOR.PATCH");
    }
    parts[i] = rest.substr(0, dot);
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  auto major = parse_number(text, parts[0], "major");
  if (!major) return std::unexpected(std::move(major.error()));
  auto minor = parse_number(text, parts[1], "minor");
  if (!minor) return std::unexpected(std::move(minor.error()));
  auto patch = parse_number(text, parts[2], "patch");
  if (!patch) return std::unexpected(std::move(patch.error()));
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_joined(out, '-', pre);
  append_joined(out, '+', build);
  return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A pre-release sorts before its release.
  if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
  const std::size_t common = std::min(pre.size(), other.pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(pre[i], other.pre[i]); c != 0) return c;
  }
  return pre.size() <=> other.pre.size();
}

}  // namespace fw
