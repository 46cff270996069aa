// Excel's formula grammar to OpenFormula ([ODF 1.2] Part 2): references in brackets with a dot
// before the cell ("[.A1:.B2]", "[$Sheet.A1]"), ";" between arguments, "~" for the union and "!"
// for the intersection operator, ";" and "|" inside array constants, and the prefix OpenFormula
// gives functions Excel added after it was written.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "sheet/ods.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/refs.hpp"

namespace kavu::sheet {
namespace {

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// "$AB$12" at i: its length, or 0.
std::size_t cell_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  if (j < s.size() && s[j] == '$') ++j;
  std::size_t letters = 0;
  while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])) && letters < 4)
    ++j, ++letters;
  if (letters == 0 || letters > 3) return 0;
  if (j < s.size() && s[j] == '$') ++j;
  std::size_t digits = 0;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++digits;
  if (digits == 0) return 0;
  if (j < s.size() && (ident_char(s[j]) || s[j] == '(')) return 0;
  return j - i;
}

// "$AB" (a whole column's letters) or "$12" (a whole row's number) at i, by kind.
std::size_t line_at(std::string_view s, std::size_t i, bool column) {
  std::size_t j = i;
  if (j < s.size() && s[j] == '$') ++j;
  std::size_t n = 0;
  while (j < s.size() && n < 7 &&
         (column ? std::isalpha(static_cast<unsigned char>(s[j]))
                 : std::isdigit(static_cast<unsigned char>(s[j]))))
    ++j, ++n;
  if (n == 0 || (column && n > 3)) return 0;
  if (j < s.size() && (ident_char(s[j]) || s[j] == '(')) return 0;
  return j - i;
}

// The reference at i (after any sheet prefix): its OpenFormula cell parts and length.
struct Ref {
  std::string first, last;  // "A1", "$B$2"; last empty for one cell
  std::size_t length = 0;
};

Ref reference_at(std::string_view s, std::size_t i) {
  Ref r;
  if (auto a = cell_at(s, i)) {
    r.first = std::string(s.substr(i, a));
    r.length = a;
    if (i + a < s.size() && s[i + a] == ':') {
      if (auto b = cell_at(s, i + a + 1)) {
        r.last = std::string(s.substr(i + a + 1, b));
        r.length = a + 1 + b;
      }
    }
    return r;
  }
  // Whole columns ("A:C") and whole rows ("1:3") as the full ranges they stand for.
  for (bool column : {true, false}) {
    auto a = line_at(s, i, column);
    if (!a || i + a >= s.size() || s[i + a] != ':') continue;
    auto b = line_at(s, i + a + 1, column);
    if (!b) continue;
    std::string x(s.substr(i, a)), y(s.substr(i + a + 1, b));
    if (column) {
      r.first = x + "$1";
      r.last = y + "$1048576";
    } else {
      r.first = "$A" + x;
      r.last = "$XFD" + y;
    }
    r.length = a + 1 + b;
    return r;
  }
  return r;
}

// A sheet prefix at i ("Data!", "'My sheet'!", "S1:S3!"): the sheet names and the length.
std::size_t sheet_at(std::string_view s, std::size_t i, std::string& first, std::string& last) {
  auto one = [&](std::size_t at, std::string& out) -> std::size_t {
    if (at < s.size() && s[at] == '\'') {
      std::size_t j = at + 1;
      while (j < s.size()) {
        if (s[j] == '\'' && j + 1 < s.size() && s[j + 1] == '\'')
          j += 2;
        else if (s[j] == '\'')
          break;
        else
          ++j;
      }
      if (j >= s.size()) return 0;
      out = std::string(s.substr(at, j + 1 - at));
      return j + 1 - at;
    }
    std::size_t j = at;
    while (j < s.size() && ident_char(s[j])) ++j;
    if (j == at) return 0;
    out = std::string(s.substr(at, j - at));
    return j - at;
  };
  auto a = one(i, first);
  if (!a) return 0;
  std::size_t j = i + a;
  last.clear();
  if (j < s.size() && s[j] == ':' && s[i] != '\'') {
    if (auto b = one(j + 1, last)) j += 1 + b;
  }
  if (j < s.size() && s[j] == '!') return j + 1 - i;
  first.clear();
  last.clear();
  return 0;
}

// Functions Excel added that OpenFormula knows under its own name; the others Excel marks
// with "_xlfn." OpenFormula names with Excel's prefix.
bool odf_native(std::string_view name) {
  static const char* const kNames[] = {
      "IFNA",      "XOR",          "DAYS",      "ISOWEEKNUM", "SHEET",   "SHEETS",      "BITAND",
      "BITOR",     "BITXOR",       "BITLSHIFT", "BITRSHIFT",  "ARABIC",  "BASE",        "DECIMAL",
      "COMBINA",   "PERMUTATIONA", "ACOT",      "ACOTH",      "COT",     "COTH",        "CSC",
      "CSCH",      "SEC",          "SECH",      "ISFORMULA",  "FORMULA", "NUMBERVALUE", "RRI",
      "PDURATION", "UNICHAR",      "UNICODE",   "GAMMA",      "GAUSS",   "PHI",         "DATEDIF"};
  for (auto n : kNames)
    if (name == n) return true;
  return false;
}

}  // namespace

std::string odf_formula(std::string_view f) {
  std::string out = "of:=";
  // What each open parenthesis is: a function's argument list or a group (where "," unites).
  std::vector<bool> call;
  int braces = 0;
  bool after_operand = false;  // the last token ends an operand (for the intersection space)
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < f.size()) {
        if (f[j] == '"' && j + 1 < f.size() && f[j + 1] == '"')
          j += 2;
        else if (f[j] == '"')
          break;
        else
          ++j;
      }
      out.append(f.substr(i, std::min(j + 1, f.size()) - i));
      i = j + 1;
      after_operand = true;
      continue;
    }
    if (c == '#') {
      // Error literals ("#REF!", "#N/A") pass as they are.
      std::size_t j = i + 1;
      while (j < f.size() && (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '/')) ++j;
      if (j < f.size() && (f[j] == '!' || f[j] == '?')) ++j;
      out.append(f.substr(i, j - i));
      i = j;
      after_operand = true;
      continue;
    }
    if (c == ' ') {
      std::size_t j = i;
      while (j < f.size() && f[j] == ' ') ++j;
      bool next_operand =
          j < f.size() && (ident_char(f[j]) || f[j] == '$' || f[j] == '\'' || f[j] == '(');
      if (after_operand && next_operand && braces == 0)
        out += '!';
      else
        out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[') {
      // A structured reference to a table ("Sales[[#This Row],[Qty]]", "[@Qty]") stays in
      // Excel's form: OpenFormula has none.
      std::size_t j = bracket_group_end(f, i);
      out.append(f.substr(i, std::min(j + 1, f.size()) - i));
      i = j + 1;
      after_operand = true;
      continue;
    }
    if (c == '{') ++braces;
    if (c == '}') --braces;
    if (c == ',') {
      out += braces > 0 ? ";" : (!call.empty() && call.back()) ? ";" : "~";
      ++i;
      after_operand = false;
      continue;
    }
    if (c == ';' && braces > 0) {
      out += '|';
      ++i;
      continue;
    }
    if (c == '(') {
      call.push_back(after_operand && !out.empty() && ident_char(out.back()));
      out += c;
      ++i;
      after_operand = false;
      continue;
    }
    if (c == ')') {
      if (!call.empty()) call.pop_back();
      out += c;
      ++i;
      after_operand = true;
      continue;
    }
    if (!(ident_char(c) || c == '$' || c == '\'') || (i > 0 && ident_char(f[i - 1]))) {
      out += c;
      ++i;
      after_operand = false;
      continue;
    }
    // A reference, with or without a sheet, or a name.
    std::string sheet1, sheet2;
    std::size_t prefix = sheet_at(f, i, sheet1, sheet2);
    Ref ref = reference_at(f, i + prefix);
    if (ref.length) {
      std::string s1 = prefix ? "$" + sheet1 : "", s2 = sheet2.empty() ? "" : "$" + sheet2;
      out += '[' + s1 + '.' + ref.first;
      if (!ref.last.empty() || !sheet2.empty())
        out += ':' + s2 + '.' + (ref.last.empty() ? ref.first : ref.last);
      out += ']';
      i += prefix + ref.length;
      after_operand = true;
      continue;
    }
    if (prefix && i + prefix < f.size() && f[i + prefix] == '#') {
      // "Data!#REF!": the sheet of a deleted reference does not matter any more.
      i += prefix;
      continue;
    }
    std::size_t j = i;
    while (j < f.size() && (ident_char(f[j]) || (j == i && f[j] == '$'))) ++j;
    std::string word(f.substr(i, j - i));
    if (j == i) {
      out += c;
      ++i;
      continue;
    }
    bool is_call = j < f.size() && f[j] == '(';
    std::string upper;
    for (char ch : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (is_call && (upper.rfind("_XLFN.", 0) == 0 || upper.rfind("_XLWS.", 0) == 0)) {
      std::string bare = word.substr(6);
      std::string bare_upper = upper.substr(6);
      out += odf_native(bare_upper) ? bare : "COM.MICROSOFT." + bare;
    } else if (!is_call && (upper == "TRUE" || upper == "FALSE")) {
      out += upper + "()";
    } else {
      out += word;
    }
    i = j;
    after_operand = true;
  }
  return out;
}

}  // namespace kavu::sheet

namespace kavu::sheet {
namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "[#This Row],[Jan]:[Mar]" or "Jan" or "@Qty" as the rows and columns of `t` it names, in A1.
std::string table_range(const Table& t, std::string_view inner, std::int32_t row,
                        const std::string& prefix) {
  std::vector<std::string> specials, columns;
  auto take = [&](std::string item) {
    // "'" escapes the brackets and other marks inside a column name.
    std::string name;
    for (std::size_t k = 0; k < item.size(); ++k)
      name += item[k] == '\'' && k + 1 < item.size() ? item[++k] : item[k];
    if (!name.empty() && name[0] == '#')
      specials.push_back(lower_ascii(name));
    else if (!name.empty())
      columns.push_back(name);
  };
  std::string_view rest = inner;
  if (!rest.empty() && rest[0] == '@') {
    specials.emplace_back("#this row");
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest[0] != '[') {
    if (!rest.empty()) take(std::string(rest));
  } else {
    for (std::size_t i = 0; i < rest.size();) {
      if (rest[i] == '[') {
        auto end = bracket_group_end(rest, i);
        take(std::string(rest.substr(i + 1, end - i - 1)));
        i = end + 1;
      } else if (rest[i] == '@') {
        specials.emplace_back("#this row");
        ++i;
      } else {
        ++i;
      }
    }
  }
  auto has = [&](std::string_view s) {
    return std::find(specials.begin(), specials.end(), s) != specials.end();
  };
  const std::int32_t first = t.ref.r1 + t.header_rows, last = t.ref.r2 - t.totals_rows;
  std::int32_t r1 = first, r2 = last;
  if (has("#this row"))
    r1 = r2 = row;
  else if (has("#all"))
    r1 = t.ref.r1, r2 = t.ref.r2;
  else if (has("#headers") && has("#data"))
    r1 = t.ref.r1, r2 = last;
  else if (has("#data") && has("#totals"))
    r2 = t.ref.r2;
  else if (has("#headers"))
    r1 = t.ref.r1, r2 = first - 1;
  else if (has("#totals"))
    r1 = last + 1, r2 = t.ref.r2;
  std::int32_t c1 = t.ref.c1, c2 = t.ref.c2;
  auto column = [&](const std::string& n) -> std::int32_t {
    for (std::size_t k = 0; k < t.columns.size(); ++k)
      if (lower_ascii(t.columns[k]) == lower_ascii(n))
        return t.ref.c1 + static_cast<std::int32_t>(k);
    return -1;
  };
  if (!columns.empty()) {
    c1 = column(columns.front());
    c2 = column(columns.back());
    if (c1 < 0 || c2 < 0) return {};
  }
  if (r1 > r2 || r1 < 0) return {};
  auto a = "$" + column_name(c1) + "$" + std::to_string(r1 + 1),
       b = "$" + column_name(c2) + "$" + std::to_string(r2 + 1);
  return prefix + (a == b ? a : a + ":" + b);
}

}  // namespace

std::string resolve_tables(std::string_view f, const Workbook& book, std::int32_t sheet,
                           std::int32_t row, std::int32_t col) {
  if (book.tables.empty() || f.find('[') == std::string_view::npos) return std::string(f);
  auto prefix_for = [&](const Table& t) {
    if (t.sheet == sheet || t.sheet < 0 || static_cast<std::size_t>(t.sheet) >= book.sheets.size())
      return std::string();
    std::string name = book.sheets[static_cast<std::size_t>(t.sheet)].name, q = "'";
    for (char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'!";
  };
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '"') {
      auto j = f.find('"', i + 1);
      while (j != std::string_view::npos && j + 1 < f.size() && f[j + 1] == '"')
        j = f.find('"', j + 2);
      j = j == std::string_view::npos ? f.size() : j + 1;
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    if (c != '[') {
      out += c;
      ++i;
      continue;
    }
    // The table's name before the bracket, or the table the cell stands in.
    std::size_t start = out.size();
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(out[start - 1])) ||
                         out[start - 1] == '_' || out[start - 1] == '.' || out[start - 1] == '\\' ||
                         static_cast<unsigned char>(out[start - 1]) >= 0x80))
      --start;
    std::string name = out.substr(start);
    const Table* table = nullptr;
    for (const auto& t : book.tables) {
      if (!name.empty() ? lower_ascii(t.name) == lower_ascii(name)
                        : t.sheet == sheet && row >= t.ref.r1 && row <= t.ref.r2 &&
                              col >= t.ref.c1 && col <= t.ref.c2)
        table = &t;
    }
    auto end = bracket_group_end(f, i);
    std::string resolved =
        table ? table_range(*table, f.substr(i + 1, end - i - 1), row, prefix_for(*table)) : "";
    if (resolved.empty()) {
      out.append(f.substr(i, std::min(end + 1, f.size()) - i));
    } else {
      out.erase(start);
      out += resolved;
    }
    i = end + 1;
  }
  return out;
}

}  // namespace kavu::sheet
