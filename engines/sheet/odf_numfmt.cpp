// Excel format codes as ODF data styles ([ODF 1.2] Part 1, 16.27): numbers, percentages,
// scientific, fractions, currencies, dates, times and text, with a second section for negative
// values as a mapped style. Conditions and a third (zero) section have no counterpart kept here:
// the first two sections carry the meaning almost every file gives them.
#include <cctype>
#include <string>
#include <vector>

#include "core/xml.hpp"
#include "sheet/ods_writer.hpp"

namespace kavu::sheet {
namespace {

// Splits a format code into its sections at each ";" outside quotes and brackets, so
// "0.00;[Red]-0.00" gives "0.00" and "[Red]-0.00". A backslash outside quotes is copied with the
// character it escapes, so "\;" does not split. The vector starts with one empty section, so the
// result is never empty and callers may read [0] even for an empty code.
std::vector<std::string> sections(std::string_view code) {
  std::vector<std::string> out(1);
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '\\' && i + 1 < code.size() && !quoted) {
      out.back() += code.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '[') ++bracket;
    if (!quoted && c == ']') --bracket;
    if (c == ';' && !quoted && bracket == 0) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Byte-wise tolower, used to match keywords such as "general", "am/pm" and bracket contents
// regardless of case.
std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// What section_style builds from one section and what element turns into one ODF data style
// element.
struct Style {
  std::string
      family;  // number-style, percentage-style, currency-style, date-style, time-style, text-style
  std::string body;   // the elements inside
  std::string color;  // "#rrggbb" from [Red] …
  // Set by a bracketed [h], [m] or [s]; element then adds truncate-on-overflow="false" to a time
  // style.
  bool elapsed = false;
};

// Empty text writes nothing, so flush can run before every element without leaving empty
// number:text elements.
void text_element(std::string& body, std::string_view text) {
  if (text.empty()) return;
  body += "<number:text>";
  core::xml_escape(body, text, false);
  body += "</number:text>";
}

// One section of a code as the elements of a data style.
Style section_style(std::string_view code) {
  // The section is read twice. The flags from the first pass fix the family before any element is
  // written. The second pass emits elements in order, collecting literal text in pending and
  // flushing it before each element so the text lands between the right elements.
  Style st;
  std::string pending;  // literal text not yet written
  // Set either by a "[$...]" bracket or by a plain currency sign; at the end it turns a number
  // style into a currency style.
  std::string currency;
  bool date = false, time = false, percent = false, text = false;
  // First pass over the tokens: what kind of style this is.
  {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
      char c = code[i];
      // Quoted literal text is skipped, so the "d" and "y" in a quoted "days" do not make a date.
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\\') {
        ++i;
        continue;
      }
      // Bracket contents are skipped except the elapsed units; colors, currencies and conditions
      // set no flag.
      if (c == '[') {
        auto end = code.find(']', i);
        if (end == std::string_view::npos) break;
        auto inside = lower(code.substr(i + 1, end - i - 1));
        if (inside == "h" || inside == "hh" || inside == "m" || inside == "mm" || inside == "s" ||
            inside == "ss")
          time = true;
        i = end;
        continue;
      }
      char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == 'y' || l == 'd') date = true;
      if (l == 'h' || l == 's') time = true;
      if (l == 'm' && i + 4 < code.size() + 1 && lower(code.substr(i, 5)) == "am/pm") time = true;
      if (c == '%') percent = true;
      if (c == '@') text = true;
    }
    // "m" alone stays a month unless hours or seconds are around.
    for (std::size_t i = 0; !date && !time && i < code.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(code[i])) == 'm' &&
          code.find('0') == std::string_view::npos && code.find('#') == std::string_view::npos)
        date = true;
  }
  // Date wins over time, time over text and text over percent, so "yyyy-mm-dd hh:mm" becomes a
  // date style that still holds hour and minute elements.
  st.family = date      ? "date-style"
              : time    ? "time-style"
              : text    ? "text-style"
              : percent ? "percentage-style"
                        : "number-style";
  auto flush = [&] {
    text_element(st.body, pending);
    pending.clear();
  };
  // Set by an hours element and cleared by seconds, minutes or month, so an "m" right after "h"
  // reads as minutes.
  bool after_hours = false;
  for (std::size_t i = 0; i < code.size();) {
    char c = code[i];
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Quoted text goes to pending without its quotes; an unclosed quote takes the rest of the
    // section.
    if (c == '"') {
      auto end = code.find('"', i + 1);
      if (end == std::string_view::npos) end = code.size();
      pending += code.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (c == '\\' && i + 1 < code.size()) {
      pending += code[i + 1];
      i += 2;
      continue;
    }
    if (c == '_' && i + 1 < code.size()) {  // a space as wide as the next character
      pending += ' ';
      i += 2;
      continue;
    }
    // The fill character after "*" is dropped along with the star.
    if (c == '*' && i + 1 < code.size()) {  // fill character: no counterpart
      i += 2;
      continue;
    }
    // Bracket contents: one of the eight color names sets st.color. After "$", the text up to the
    // first "-" becomes the currency symbol, so "[$CHF]" gives "CHF". The elapsed units write
    // hours, minutes or seconds. Anything else, such as a condition, is dropped, and an unclosed
    // bracket ends the section.
    if (c == '[') {
      auto end = code.find(']', i);
      if (end == std::string_view::npos) break;
      std::string inside(code.substr(i + 1, end - i - 1));
      auto li = lower(inside);
      static const std::pair<const char*, const char*> kColors[] = {
          {"red", "#ff0000"},   {"blue", "#0000ff"},   {"green", "#00ff00"},   {"black", "#000000"},
          {"white", "#ffffff"}, {"yellow", "#ffff00"}, {"magenta", "#ff00ff"}, {"cyan", "#00ffff"}};
      for (auto [name, rgb] : kColors)
        if (li == name) st.color = rgb;
      if (!inside.empty() && inside[0] == '$') {
        auto dash = inside.find('-');
        currency = inside.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
        if (!currency.empty()) {
          flush();
          st.body += "<number:currency-symbol>";
          core::xml_escape(st.body, currency, false);
          st.body += "</number:currency-symbol>";
        }
      } else if (li == "h" || li == "hh") {
        flush();
        st.elapsed = true;
        st.body += li == "hh" ? "<number:hours number:style=\"long\"/>" : "<number:hours/>";
        after_hours = true;
      } else if (li == "m" || li == "mm") {
        flush();
        st.elapsed = true;
        st.body += li == "mm" ? "<number:minutes number:style=\"long\"/>" : "<number:minutes/>";
      } else if (li == "s" || li == "ss") {
        flush();
        st.elapsed = true;
        st.body += li == "ss" ? "<number:seconds number:style=\"long\"/>" : "<number:seconds/>";
      }
      i = end + 1;
      continue;
    }
    // In a date or time style, a run of one letter is one unit and its length n picks the form:
    // "yyyy" gives a long year and "yy" a short one; "dddd" gives a long weekday, "ddd" a short
    // weekday, and "dd" or "d" the day of the month. Runs that are no unit, such as "/" or ":",
    // become literal text.
    if (date || time) {
      std::size_t j = i;
      while (j < code.size() && std::tolower(static_cast<unsigned char>(code[j])) == l) ++j;
      std::size_t n = j - i;
      if (l == 'y') {
        flush();
        st.body += n > 2 ? "<number:year number:style=\"long\"/>" : "<number:year/>";
      } else if (l == 'd') {
        flush();
        if (n >= 4)
          st.body += "<number:day-of-week number:style=\"long\"/>";
        else if (n == 3)
          st.body += "<number:day-of-week/>";
        else
          st.body += n == 2 ? "<number:day number:style=\"long\"/>" : "<number:day/>";
      } else if (l == 'h') {
        flush();
        st.body += n >= 2 ? "<number:hours number:style=\"long\"/>" : "<number:hours/>";
        after_hours = true;
      } else if (l == 's') {
        flush();
        st.body += n >= 2 ? "<number:seconds number:style=\"long\"" : "<number:seconds";
        // Zeros after a point following seconds become decimal places, so "ss.00" gives
        // decimal-places="2", and they are consumed so they are not read again as text.
        std::size_t places = 0;
        if (j < code.size() && code[j] == '.') {
          std::size_t k = j + 1;
          while (k < code.size() && code[k] == '0') ++k;
          places = k - j - 1;
          j = k;
        }
        if (places) st.body += " number:decimal-places=\"" + std::to_string(places) + "\"";
        st.body += "/>";
        after_hours = false;
      } else if (l == 'm') {
        // Minutes after hours or before seconds; a month otherwise.
        std::size_t k = j;
        while (k < code.size() && !std::isalpha(static_cast<unsigned char>(code[k]))) ++k;
        // "hh:mm" and "mm:ss" give minutes; "mm/dd" gives a month, because the next letter is d.
        // Runs of three or more are always months: "mmm" is the short name and "mmmm" the long
        // one.
        bool minutes = after_hours || (k < code.size() &&
                                       std::tolower(static_cast<unsigned char>(code[k])) == 's');
        flush();
        if (minutes && n <= 2)
          st.body += n == 2 ? "<number:minutes number:style=\"long\"/>" : "<number:minutes/>";
        else if (n >= 4)
          st.body += "<number:month number:style=\"long\" number:textual=\"true\"/>";
        else if (n == 3)
          st.body += "<number:month number:textual=\"true\"/>";
        else
          st.body += n == 2 ? "<number:month number:style=\"long\"/>" : "<number:month/>";
        after_hours = false;
      } else if (l == 'a' && lower(code.substr(i, 5)) == "am/pm") {
        flush();
        st.body += "<number:am-pm/>";
        j = i + 5;
      } else if (l == 'a' && lower(code.substr(i, 3)) == "a/p") {
        flush();
        st.body += "<number:am-pm/>";
        j = i + 3;
      } else if (l == 'g' && lower(code.substr(i, 7)) == "general") {
        // "General" inside a date or time section writes nothing.
        j = i + 7;
      } else {
        pending += code.substr(i, j - i);
      }
      i = j;
      continue;
    }
    if (c == '@') {
      flush();
      st.body += "<number:text-content/>";
      ++i;
      continue;
    }
    // "General" in a number section becomes a plain number with at least one integer digit.
    if (l == 'g' && lower(code.substr(i, 7)) == "general") {
      flush();
      st.body += "<number:number number:min-integer-digits=\"1\"/>";
      i += 7;
      continue;
    }
    // A number run starts at 0, # or ?, or at a "." followed by 0 or #, so ".00" gives two places
    // and no minimum integer digits.
    if (c == '0' || c == '#' || c == '?' ||
        (c == '.' && i + 1 < code.size() && (code[i + 1] == '0' || code[i + 1] == '#'))) {
      // The number itself: integer digits, grouping, decimals, exponent or fraction.
      std::size_t j = i;
      // Only "0" before the point counts toward min_int: "#,##0.00" gives min_int 1, places 2 and
      // grouping.
      std::size_t min_int = 0, places = 0, exp_digits = 0, num = 0, den = 0;
      bool grouping = false, in_dec = false, sci = false, frac = false;
      std::string den_fixed;
      std::size_t scale = 0;
      while (j < code.size()) {
        char d = code[j];
        if (d == '0' || d == '#' || d == '?') {
          // Once a fixed denominator has been read, any further placeholder ends the number.
          if (frac && !den_fixed.empty()) break;
          if (frac)
            ++den;
          else if (sci)
            ++exp_digits;
          else if (in_dec)
            ++places;
          else if (d == '0')
            ++min_int;
          ++j;
        } else if (d == ',' && !in_dec && !sci && !frac) {
          // A comma between digits groups thousands; trailing commas scale by 1000.
          if (j + 1 < code.size() &&
              (code[j + 1] == '0' || code[j + 1] == '#' || code[j + 1] == '?'))
            grouping = true;
          else
            ++scale;
          ++j;
        } else if (d == '.' && !in_dec && !sci && !frac) {
          in_dec = true;
          ++j;
        } else if ((d == 'E' || d == 'e') && j + 1 < code.size() &&
                   (code[j + 1] == '+' || code[j + 1] == '-')) {
          // After E+ or E-, placeholders count as exponent digits: "0.00E+00" gives places 2,
          // min_int 1 and min-exponent-digits 2. Two is also used when no digits follow.
          sci = true;
          j += 2;
        } else if (d == ' ' && j + 1 < code.size() &&
                   (code[j + 1] == '?' || code[j + 1] == '#' || code[j + 1] == '0') &&
                   code.find('/', j) != std::string_view::npos && !frac && !in_dec) {
          // "# ?/?": the integer part, then the fraction.
          num = 0;
          ++j;
          std::size_t k = j;
          while (k < code.size() && (code[k] == '?' || code[k] == '#' || code[k] == '0'))
            ++k, ++num;
          if (k < code.size() && code[k] == '/') {
            frac = true;
            j = k + 1;
            while (j < code.size() && std::isdigit(static_cast<unsigned char>(code[j])))
              den_fixed += code[j++];
          } else {
            break;
          }
        } else {
          break;
        }
      }
      flush();
      if (sci) {
        st.body += "<number:scientific-number number:decimal-places=\"" + std::to_string(places) +
                   "\" number:min-integer-digits=\"" + std::to_string(min_int) +
                   "\" number:min-exponent-digits=\"" +
                   std::to_string(exp_digits ? exp_digits : 2) + "\"/>";
      } else if (frac) {
        st.body += "<number:fraction number:min-integer-digits=\"" + std::to_string(min_int) +
                   "\" number:min-numerator-digits=\"" + std::to_string(num ? num : 1) + "\"";
        if (!den_fixed.empty()) st.body += " number:denominator-value=\"" + den_fixed + "\"";
        // Without placeholders, the digit count falls back to the length of the fixed denominator,
        // so "# ?/8" gives 1.
        st.body += " number:min-denominator-digits=\"" +
                   std::to_string(den ? den : den_fixed.size()) + "\"/>";
      } else {
        st.body += "<number:number number:decimal-places=\"" + std::to_string(places) +
                   "\" number:min-integer-digits=\"" + std::to_string(min_int) + "\"";
        if (grouping) st.body += " number:grouping=\"true\"";
        // "#,##0," has one comma followed by "#", which sets grouping, and one trailing comma,
        // which gives scale 1 and a factor of 1000. Two or more trailing commas give 1000000.
        if (scale)
          st.body +=
              " number:display-factor=\"" + std::string(scale == 1 ? "1000" : "1000000") + "\"";
        st.body += "/>";
      }
      i = j;
      continue;
    }
    // The percent sign stays as literal text; the family was already chosen in the first pass.
    if (c == '%') {
      pending += '%';
      ++i;
      continue;
    }
    // Currency signs written as plain characters make a currency style.
    static const std::string_view kSigns[] = {"\xE2\x82\xA9", "\xE2\x82\xAC", "\xC2\xA3",
                                              "\xC2\xA5", "$"};
    bool sign = false;
    // The signs are tried in their listed order, with "$" last. A match is written into the body
    // as it stands and remembered in currency.
    for (auto s : kSigns) {
      if (code.substr(i, s.size()) == s) {
        flush();
        st.body += "<number:currency-symbol>";
        st.body.append(s);
        st.body += "</number:currency-symbol>";
        currency = s;
        i += s.size();
        sign = true;
        break;
      }
    }
    if (sign) continue;
    pending += c;
    ++i;
  }
  flush();
  // A currency only changes a number style; a percentage or date style containing a sign keeps its
  // family.
  if (!currency.empty() && st.family == "number-style") st.family = "currency-style";
  return st;
}

// Wraps a Style as one element named by name. The color comes first as text properties, then the
// body, then extra (the style:map) before the closing tag.
std::string element(const Style& st, std::string_view name, std::string_view extra) {
  std::string out = "<number:" + st.family + " style:name=\"";
  out.append(name);
  out += '"';
  if (st.elapsed && st.family == "time-style") out += " number:truncate-on-overflow=\"false\"";
  out += ">";
  if (!st.color.empty()) out += "<style:text-properties fo:color=\"" + st.color + "\"/>";
  out += st.body;
  out.append(extra);
  out += "</number:" + st.family + ">";
  return out;
}

}  // namespace

// The kind comes from the first section only. Number, currency and text styles all give "float",
// so "0%" gives "percentage" and "@" gives "float".
std::string odf_value_kind(std::string_view code) {
  auto family = section_style(sections(code)[0]).family;
  if (family == "date-style") return "date";
  if (family == "time-style") return "time";
  if (family == "percentage-style") return "percentage";
  return "float";
}

std::string odf_data_style(std::string_view code, std::string_view name) {
  // An empty code, or "General" in any case, gives an empty string, meaning no data style.
  if (code.empty() || lower(code) == "general") return {};
  auto parts = sections(code);
  auto first = section_style(parts[0]);
  // One section, or an empty second one as in "0;", gives a single style under name; a third
  // section is never read.
  if (parts.size() < 2 || parts[1].empty()) return element(first, name, "");
  // The negative section carries the style; the first applies to values from zero up.
  std::string positive = std::string(name) + "P0";
  auto negative = section_style(parts[1]);
  // If the families differ, as with "0;@" where the second section is a text style, only the first
  // section is kept.
  if (negative.family != first.family) return element(first, name, "");
  // For name "N5" and "0.00;[Red]-0.00", this gives N5P0 with two decimals, then N5 in red with
  // the text "-" and two decimals, mapped to N5P0 when value()>=0. "&gt;" is the escaped ">"
  // inside the attribute.
  return element(first, positive, "") +
         element(negative, name,
                 "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"" +
                     positive + "\"/>");
}

}  // namespace kavu::sheet
