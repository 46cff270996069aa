#include "docwin/path_text.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace kavu {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Second byte ranges per lead byte (Unicode table 3-7); later continuation
// bytes are always 0x80..0xBF.
struct Lead {
  int continuation;
  unsigned char low;
  unsigned char high;
};

bool lead_of(unsigned char b, Lead& lead) {
  if (b >= 0xC2 && b <= 0xDF)
    lead = {1, 0x80, 0xBF};
  else if (b == 0xE0)
    lead = {2, 0xA0, 0xBF};
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    lead = {2, 0x80, 0xBF};
  else if (b == 0xED)
    lead = {2, 0x80, 0x9F};
  else if (b == 0xF0)
    lead = {3, 0x90, 0xBF};
  else if (b >= 0xF1 && b <= 0xF3)
    lead = {3, 0x80, 0xBF};
  else if (b == 0xF4)
    lead = {3, 0x80, 0x8F};
  else
    return false;
  return true;
}

bool is_cased(gunichar c) {
  return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c);
}

// Characters that the final-sigma rule looks through: marks, format
// characters, modifiers and the in-word punctuation of word breaking.
bool is_case_ignorable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      break;
  }
  switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
      return true;
    default:
      return false;
  }
}

constexpr gunichar kCapitalSigma = 0x03A3;

bool is_final_sigma(const std::vector<gunichar>& chars, std::size_t at) {
  std::size_t i = at;
  bool cased_before = false;
  while (i > 0) {
    const gunichar c = chars[--i];
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = at + 1; j < chars.size(); ++j) {
    if (is_case_ignorable(chars[j])) continue;
    return !is_cased(chars[j]);
  }
  return true;
}

void append_utf8(std::string& out, gunichar c) {
  char buffer[6];
  const int n = g_unichar_to_utf8(c, buffer);
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    Lead lead{};
    if (!lead_of(b, lead)) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < lead.continuation; ++k, ++j) {
      const unsigned char low = k == 0 ? lead.low : 0x80;
      const unsigned char high = k == 0 ? lead.high : 0xBF;
      if (j >= bytes.size() || static_cast<unsigned char>(bytes[j]) < low ||
          static_cast<unsigned char>(bytes[j]) > high) {
        complete = false;
        break;
      }
    }
    if (complete)
      out.append(bytes.substr(i, j - i));
    else
      out += kReplacement;
    i = j;
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::vector<gunichar> chars;
  chars.reserve(valid.size());
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p))
    chars.push_back(g_utf8_get_char(p));
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const gunichar c = chars[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    } else if (c == 0x0130) {
      // The one unconditional mapping that grows: capital I with dot above.
      out += "i\xCC\x87";
    } else if (c == kCapitalSigma) {
      append_utf8(out, is_final_sigma(chars, i) ? 0x03C2 : 0x03C3);
    } else {
      append_utf8(out, g_unichar_tolower(c));
    }
  }
  return out;
}

std::string normalize_path(std::string_view text) {
  std::string form(text);
  // A NUL would cut the path short and name another file.
  if (form.find('\0') == std::string::npos && !form.empty()) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(std::filesystem::path(form), error);
    if (!error) form = utf8_lossy(canonical.native());
  }
  return unicode_lower(form);
}

}  // namespace kavu
