// Excel's formula text as the binary workbook's parsed tokens ([MS-XLSB] 2.2.2, 2.5.97 Rgce):
// a recursive-descent parser over Excel's precedence that writes the tokens in reverse Polish
// order as it goes. Anything it does not know (external books, tables, R1C1) gives no tokens, so
// the cell keeps its cached value instead of a formula that would mean something else.
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/encoding.hpp"
#include "legacy/xls/formula.hpp"
#include "sheet/refs.hpp"
#include "sheet/xlsb.hpp"
#include "sheet/xlsb_writer.hpp"

namespace kavu::sheet {
namespace {

// An entry in function_ids: the id, and either a fixed argument count or -1 when the call carries
// its own count.
struct FunctionId {
  int id = -1;
  int args = -1;  // fixed count, or -1
};

// Built once, on first use, from ids 0 to 1023. Names come from legacy::xls::function_info first
// and xlsb_extra_function second, and emplace keeps the first id when a name repeats. Lookups use
// upper-cased text.
const std::map<std::string, FunctionId>& function_ids() {
  static const auto table = [] {
    std::map<std::string, FunctionId> m;
    for (int id = 0; id < 1024; ++id) {
      if (auto* f = legacy::xls::function_info(id); f && f->name && f->name[0])
        m.emplace(f->name, FunctionId{id, f->args});
      else if (auto* name = xlsb_extra_function(id))
        m.emplace(name, FunctionId{id, -1});
    }
    return m;
  }();
  return table;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Characters allowed in names, function names and unquoted sheet names. Every byte from 0x80 up
// passes, so UTF-8 names are read whole.
bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\' ||
         c == '?' || static_cast<unsigned char>(c) >= 0x80;
}

// Token classes ([MS-XLSB] 2.5.97.1): references stay references, functions give values.
constexpr std::uint8_t kRef = 0x20, kValue = 0x40, kArray = 0x60;
// Puts a class on a base token: ptg(0x03, kRef) is 0x23 and ptg(0x02, kValue) is 0x42, which
// xlsb_formula folds to 0x23 and 0x22.
constexpr std::uint8_t ptg(std::uint8_t base, std::uint8_t cls) { return (base & 0x1F) | cls; }

// Parts start relative; cell_at and line_at clear a flag when they see "$".
struct Loc {
  std::int32_t row = 0, col = 0;
  bool row_rel = true, col_rel = true;
};

// Encodes one formula. Each parse step writes its operands' tokens before its operator's, which
// gives reverse Polish order directly. Array values go to extra_, and lookups may append sheet
// ranges and names to ctx_, which xlsb_tokens removes when run fails.
class Encoder {
 public:
  Encoder(std::string_view text, XlsbFormulaContext& ctx) : s_(text), ctx_(ctx) {}

  std::optional<XlsbTokens> run(bool allow_union) {
    skip_space();
    if (!expression(allow_union)) return std::nullopt;
    skip_space();
    // The whole text must be used: "1 2" parses "1", stops before "2" and fails here.
    if (i_ != s_.size()) return std::nullopt;
    return XlsbTokens{tokens_.take(), extra_.take()};
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  XlsbFormulaContext& ctx_;
  core::ByteWriter tokens_, extra_;

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  // Only space, line feed and carriage return count. The return value tells intersection whether a
  // space was there to act as the operator.
  bool skip_space() {
    auto start = i_;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    return i_ != start;
  }

  // Comparison, concatenation, + -, * /, ^, %, unary, then the reference operators.
  bool expression(bool allow_union) { return comparison(allow_union); }

  bool comparison(bool u) {
    if (!concat(u)) return false;
    for (;;) {
      skip_space();
      static const std::pair<const char*, std::uint8_t> kOps[] = {
          {"<>", 0x0E}, {"<=", 0x0A}, {">=", 0x0C}, {"<", 0x09}, {">", 0x0D}, {"=", 0x0B}};
      std::uint8_t op = 0;
      for (auto [text, code] : kOps)
        if (s_.substr(i_).starts_with(text)) {
          op = code, i_ += std::strlen(text);
          break;
        }
      if (!op) return true;
      // The left operand, then the right, then the operator: "A1<=B1" becomes the two references
      // followed by 0x0A.
      if (!concat(u)) return false;
      tokens_.u8(op);
    }
  }

  // One left-associative level, where ops[k] selects codes[k]: "1-2-3" is written as 1, 2, minus,
  // 3, minus, that is (1-2)-3.
  bool binary_level(bool u, bool (Encoder::*next)(bool), std::string_view ops,
                    const std::uint8_t* codes) {
    if (!(this->*next)(u)) return false;
    for (;;) {
      skip_space();
      auto k = i_ < s_.size() ? ops.find(s_[i_]) : std::string_view::npos;
      if (k == std::string_view::npos) return true;
      ++i_;
      if (!(this->*next)(u)) return false;
      tokens_.u8(codes[k]);
    }
  }
  bool concat(bool u) {
    static const std::uint8_t c[] = {0x08};
    return binary_level(u, &Encoder::additive, "&", c);
  }
  bool additive(bool u) {
    static const std::uint8_t c[] = {0x03, 0x04};
    return binary_level(u, &Encoder::multiplicative, "+-", c);
  }
  bool multiplicative(bool u) {
    static const std::uint8_t c[] = {0x05, 0x06};
    return binary_level(u, &Encoder::power, "*/", c);
  }
  bool power(bool u) {
    static const std::uint8_t c[] = {0x07};
    return binary_level(u, &Encoder::percent, "^", c);
  }
  // Postfix and repeatable: "50%%" writes the number and two percent tokens.
  bool percent(bool u) {
    if (!unary(u)) return false;
    for (;;) {
      skip_space();
      if (!at('%')) return true;
      ++i_;
      tokens_.u8(0x14);
    }
  }
  // Signs bind tighter than "^" here, so "-2^2" is written as (-2)^2, and "--A1" gives two
  // negation tokens.
  bool unary(bool u) {
    skip_space();
    if (at('-') || at('+')) {
      bool minus = at('-');
      ++i_;
      if (!unary(u)) return false;
      tokens_.u8(minus ? 0x13 : 0x12);
      return true;
    }
    return union_level(u);
  }
  // "," is the union only where it cannot separate arguments: in parentheses and names.
  bool union_level(bool u) {
    if (!intersection()) return false;
    while (u) {
      skip_space();
      if (!at(',')) return true;
      ++i_;
      if (!intersection()) return false;
      tokens_.u8(0x10);
    }
    return true;
  }
  bool intersection() {
    if (!range()) return false;
    for (;;) {
      auto save = i_;
      // A space is an intersection only when it is followed by "$", a quote, "(", a letter or a
      // byte from 0x80. Otherwise the space is given back, as before ")" or an operator.
      if (!skip_space() || i_ >= s_.size()) {
        i_ = save;
        return true;
      }
      char c = s_[i_];
      bool operand = c == '$' || c == '\'' || c == '(' ||
                     std::isalpha(static_cast<unsigned char>(c)) ||
                     static_cast<unsigned char>(c) >= 0x80;
      if (!operand) {
        i_ = save;
        return true;
      }
      if (!range()) return false;
      // "A1:B2 B1:C3" gives both areas and then the intersection token.
      tokens_.u8(0x0F);
    }
  }
  bool range() {
    if (!primary()) return false;
    // The colon must follow with no space. A plain "A1:B2" is already one token from reference, so
    // this joins other operands, such as a reference and a function result.
    while (at(':')) {
      ++i_;
      if (!primary()) return false;
      tokens_.u8(0x11);
    }
    return true;
  }

  bool primary() {
    skip_space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '(') {
      ++i_;
      if (!expression(true)) return false;
      skip_space();
      if (!at(')')) return false;
      ++i_;
      // The parenthesis token is kept so the reader prints the same brackets back.
      tokens_.u8(0x15);
      return true;
    }
    if (c == '"') return string_literal();
    if (c == '{') return array_constant();
    if (c == '#') {
      auto code = error_at();
      if (code < 0) return false;
      tokens_.u8(0x1C);
      tokens_.u8(static_cast<std::uint8_t>(code));
      return true;
    }
    if (c == '[') return false;  // another workbook or a table
    // A sheet prefix, then a reference (or a sheet's deleted reference).
    auto save = i_;
    std::string first, last;
    // On failure the position is restored, so "A1:B2" is tried again as a reference.
    if (sheet_prefix(first, last)) {
      // An unknown sheet name fails the whole formula rather than pointing at another sheet.
      auto ixti = extern_sheet(first, last);
      if (ixti < 0) return false;
      if (s_.substr(i_).starts_with("#REF!")) {
        i_ += 5;
        // The sheet index and then six zero bytes: the eight bytes xlsb_formula skips for this
        // token.
        tokens_.u8(0x3C);
        tokens_.u16(static_cast<std::uint16_t>(ixti));
        tokens_.zeros(6);
        return true;
      }
      if (reference(ixti)) return true;
      return false;  // a sheet-local name ("Sheet1!Total") is not written
    }
    i_ = save;
    // References are tried before numbers and names. cell_at rejects a cell form followed by "("
    // or a name character, so "LOG10(" stays a function.
    if (reference(-1)) return true;
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    if (!name_char(c)) return false;
    // A function, a defined name, or TRUE/FALSE.
    auto start = i_;
    while (i_ < s_.size() && name_char(s_[i_])) ++i_;
    std::string word(s_.substr(start, i_ - start));
    // Only a name followed directly by "(" is a call.
    if (at('(')) {
      ++i_;
      return function(word);
    }
    auto up = upper(word);
    if (up == "TRUE" || up == "FALSE") {
      tokens_.u8(0x1D);
      tokens_.u8(up == "TRUE");
      return true;
    }
    // Defined names are written by their one-based index, which xlsb_formula reads back. An
    // unknown name fails.
    auto index = ctx_.name_index(word);
    if (index <= 0) return false;
    tokens_.u8(ptg(0x03, kRef));
    tokens_.u32(static_cast<std::uint32_t>(index));
    return true;
  }

  // Two quotes stand for one, and text over 255 UTF-16 units fails. The output is the token, the
  // unit count and the units, the layout xlsb_formula reads.
  bool string_literal() {
    std::string text;
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '"') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
          text += '"', i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
      text += s_[i_++];
    }
    auto u = core::utf8_to_utf16(text);
    if (u.size() > 255) return false;
    tokens_.u8(0x17);
    tokens_.u16(static_cast<std::uint16_t>(u.size()));
    for (auto ch : u) tokens_.u16(ch);
    return true;
  }

  // Tries each error code's text at the position, as written or upper-cased. On a match it moves
  // past the text and returns the code; otherwise it returns -1.
  int error_at() {
    for (int code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B}) {
      std::string_view e = legacy::xls::error_text(code);
      if (s_.substr(i_, e.size()) == e || upper(s_.substr(i_, e.size())) == e) {
        i_ += e.size();
        return code;
      }
    }
    return -1;
  }

  // Reads digits and dots, and an exponent only when a digit follows the "e" and its sign. strtod
  // must use every character, so "1.2.3" fails, while "1e" reads as 1 and leaves the "e".
  bool number_text(double& v) {
    auto start = i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
      ++i_;
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      auto k = i_ + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
        i_ = k;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
      }
    }
    std::string t(s_.substr(start, i_ - start));
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && end == t.c_str() + t.size();
  }

  bool number() {
    double v;
    if (!number_text(v)) return false;
    // Whole numbers from 0 to 65535 take the two-byte integer token (3 becomes 1E 03 00); 3.5 or
    // 70000 take the eight-byte double. The range test runs first, so the cast stays defined.
    if (v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<std::uint16_t>(v))) {
      tokens_.u8(0x1E);
      tokens_.u16(static_cast<std::uint16_t>(v));
    } else {
      tokens_.u8(0x1F);
      tokens_.f64(v);
    }
    return true;
  }

  // {1,2;"a",TRUE}: the token, with the values in the extra data ([MS-XLSB] 2.5.97.44).
  bool array_constant() {
    ++i_;
    std::vector<std::vector<std::string>> rows(1);
    core::ByteWriter values;
    std::size_t cols = 0, count = 0;
    for (;;) {
      skip_space();
      bool negative = false;
      // The sign is applied only to a number value.
      if (at('-')) negative = true, ++i_;
      if (at('"')) {
        auto mark = tokens_.size();
        if (!string_literal()) return false;
        // Move the literal's text from the tokens into the array's values.
        auto& t = tokens_.data();
        values.u8(0x01);
        values.bytes(core::ByteView(t.data() + mark + 1, t.size() - mark - 1));
        t.resize(mark);
      } else if (at('#')) {
        return false;  // error values in constants are rare; keep the cached value
      } else if (std::isdigit(static_cast<unsigned char>(s_[i_])) || at('.')) {
        double v;
        if (!number_text(v)) return false;
        values.u8(0x00);
        values.f64(negative ? -v : v);
      } else {
        auto start = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        auto word = upper(s_.substr(start, i_ - start));
        if (word != "TRUE" && word != "FALSE") return false;
        values.u8(0x02);
        values.u8(word == "TRUE");
      }
      ++count;
      skip_space();
      if (at(',')) {
        ++i_;
        continue;
      }
      if (at(';') || at('}')) {
        // The first row end fixes the column count, and each later one must keep the total a
        // multiple of it. {1,2;3,4} gives 2 columns and 2 rows, while {1,2;3} fails.
        if (cols == 0) cols = count;
        if (count % cols) return false;
        if (at('}')) {
          ++i_;
          break;
        }
        ++i_;
        continue;
      }
      return false;
    }
    // The token is 0x60, which the reader folds to 0x20, followed by 14 zero bytes.
    tokens_.u8(ptg(0x00, kArray));
    tokens_.zeros(14);
    extra_.u32(static_cast<std::uint32_t>(count / cols));
    extra_.u32(static_cast<std::uint32_t>(cols));
    extra_.bytes(values.data());
    return true;
  }

  // A name missing from function_ids is accepted only with the _xlfn. prefix. It is written as a
  // name token before the arguments and called through id 255 with one extra argument, which
  // xlsb_formula decodes as name(args).
  bool function(const std::string& word) {
    auto up = upper(word);
    const auto& ids = function_ids();
    auto it = ids.find(up);
    bool future = it == ids.end();
    if (future) {
      // Functions newer than the table are named by a hidden name, then called by index 255.
      if (!up.starts_with("_XLFN.")) return false;
      // Reuses the name's index if it is already defined; otherwise the name is appended, marked
      // as a function.
      auto index = ctx_.future_function(word);
      tokens_.u8(ptg(0x03, kRef));
      tokens_.u32(static_cast<std::uint32_t>(index));
    }
    int argc = 0;
    skip_space();
    if (at(')')) {
      ++i_;
    } else {
      for (;;) {
        skip_space();
        // An empty argument writes the missing-argument token: "IF(A1,,2)" has three arguments
        // with the middle one missing, while "F()" has none.
        if (at(',') || at(')')) {
          tokens_.u8(0x16);  // a missing argument
        } else if (!expression(false)) {
          return false;
        }
        ++argc;
        skip_space();
        if (at(',')) {
          ++i_;
          continue;
        }
        if (at(')')) {
          ++i_;
          break;
        }
        return false;
      }
    }
    if (future) {
      tokens_.u8(ptg(0x02, kValue));
      tokens_.u8(static_cast<std::uint8_t>(argc + 1));
      tokens_.u16(255);
      // The count byte includes the name. With 254 or more arguments the call fails, and
      // xlsb_tokens discards what was written.
      return argc < 254;
    }
    // Functions that give references keep the reference class, so A1:INDEX(…) still works.
    static const int kRefFunctions[] = {1, 29, 78, 100, 148};
    // The listed ids keep the reference class; every other function gets the value class.
    std::uint8_t cls = kValue;
    for (int id : kRefFunctions)
      if (it->second.id == id) cls = kRef;
    if (it->second.args >= 0) {
      // A fixed-argument function must get exactly its count and carries no count byte; the others
      // carry a count of up to 255.
      if (argc != it->second.args) return false;
      tokens_.u8(ptg(0x01, cls));
      tokens_.u16(static_cast<std::uint16_t>(it->second.id));
    } else {
      if (argc > 255) return false;
      tokens_.u8(ptg(0x02, cls));
      tokens_.u8(static_cast<std::uint8_t>(argc));
      tokens_.u16(static_cast<std::uint16_t>(it->second.id));
    }
    return true;
  }

  // "Data!", "'My sheet'!", "Jan:Mar!".
  bool sheet_prefix(std::string& first, std::string& last) {
    // Reads one sheet name: quoted, with two quotes standing for one, or a run of name characters.
    auto one = [&](std::string& out) -> bool {
      if (at('\'')) {
        ++i_;
        out.clear();
        for (;;) {
          if (i_ >= s_.size()) return false;
          if (s_[i_] == '\'') {
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
              out += '\'', i_ += 2;
              continue;
            }
            ++i_;
            return true;
          }
          out += s_[i_++];
        }
      }
      auto start = i_;
      while (i_ < s_.size() && name_char(s_[i_])) ++i_;
      out = std::string(s_.substr(start, i_ - start));
      return !out.empty();
    };
    if (!one(first)) return false;
    last = first;
    if (at(':')) {
      auto save = i_;
      ++i_;
      // A colon starts a sheet range only when a name and "!" follow it. In "A1:B2" they do not,
      // so the position goes back and the missing "!" fails the prefix.
      if (!one(last) || !at('!')) {
        i_ = save;
        last = first;
      }
      // "'Jan:Mar'!A1" names a sheet range inside one pair of quotes.
    }
    if (!at('!')) return false;
    ++i_;
    if (first == last) {
      // A quoted name that contains ":" is split here, so "'Jan:Mar'!" gives the same range as
      // "Jan:Mar!".
      if (auto colon = first.find(':'); colon != std::string::npos) {
        last = first.substr(colon + 1);
        first.resize(colon);
      }
    }
    return true;
  }

  // Both names are matched without regard to case, and the pair becomes an index into ctx_.xti,
  // appended when new.
  int extern_sheet(const std::string& first, const std::string& last) {
    auto a = ctx_.sheet_index(first), b = ctx_.sheet_index(last);
    if (a < 0 || b < 0) return -1;
    return ctx_.extern_sheet(a, b);
  }

  // "$A$1" at i_: the location and its length, or 0.
  std::size_t cell_at(std::size_t i, Loc& l) const {
    // Returns the length used, or 0. Letters count from 1 ("A" is 1, "AA" is 27) and are stored
    // minus one. Reading stops at four letters so "ABCD1" fails, and a following name character or
    // "(" rejects the match. "$B$3" gives column 1 and row 2, both absolute, with length 4.
    auto j = i;
    l.col_rel = !(j < s_.size() && s_[j] == '$');
    if (!l.col_rel) ++j;
    std::int64_t col = 0;
    std::size_t letters = 0;
    while (j < s_.size() && std::isalpha(static_cast<unsigned char>(s_[j])) && letters < 4) {
      col = col * 26 + (std::toupper(static_cast<unsigned char>(s_[j])) - 'A' + 1);
      ++j, ++letters;
    }
    if (letters == 0 || letters > 3 || col > kMaxCols) return 0;
    l.row_rel = !(j < s_.size() && s_[j] == '$');
    if (!l.row_rel) ++j;
    std::int64_t row = 0;
    std::size_t digits = 0;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])) && digits < 8)
      row = row * 10 + (s_[j] - '0'), ++j, ++digits;
    if (digits == 0 || row < 1 || row > kMaxRows) return 0;
    if (j < s_.size() && (name_char(s_[j]) || s_[j] == '(')) return 0;
    l.col = static_cast<std::int32_t>(col - 1);
    l.row = static_cast<std::int32_t>(row - 1);
    return j - i;
  }

  // A whole column's letters or a whole row's number at i, by kind.
  std::size_t line_at(std::size_t i, bool column, std::int32_t& index, bool& rel) const {
    // The same checks for one side of "A:C" or "1:3": up to three letters for a column, or a row
    // number from 1 to kMaxRows.
    auto j = i;
    rel = !(j < s_.size() && s_[j] == '$');
    if (!rel) ++j;
    std::int64_t v = 0;
    std::size_t n = 0;
    while (j < s_.size() && n < 8 &&
           (column ? std::isalpha(static_cast<unsigned char>(s_[j]))
                   : std::isdigit(static_cast<unsigned char>(s_[j])))) {
      v = column ? v * 26 + (std::toupper(static_cast<unsigned char>(s_[j])) - 'A' + 1)
                 : v * 10 + (s_[j] - '0');
      ++j, ++n;
    }
    if (n == 0 || (column && (n > 3 || v > kMaxCols)) || (!column && (v < 1 || v > kMaxRows)))
      return 0;
    if (j < s_.size() && (name_char(s_[j]) || s_[j] == '(')) return 0;
    index = static_cast<std::int32_t>(v - 1);
    return j - i;
  }

  // The reverse of the reader's masks: a relative column 2 with an absolute row gives 2 | 0x4000 =
  // 0x4002.
  static std::uint16_t col_bits(const Loc& l) {
    return static_cast<std::uint16_t>(l.col | (l.col_rel ? 0x4000 : 0) | (l.row_rel ? 0x8000 : 0));
  }

  // A cell, an area, whole columns or whole rows; ixti >= 0 for a sheet's (PtgRef3d …).
  bool reference(int ixti) {
    // A cell writes its row, then its column word; an area writes both rows, then both columns,
    // matching loc and area_text. A sheet index, when given, selects the sheet form and follows
    // the opcode.
    Loc a, b;
    auto emit_area = [&](const Loc& p, const Loc& q) {
      tokens_.u8(ixti >= 0 ? 0x3B : 0x25);
      if (ixti >= 0) tokens_.u16(static_cast<std::uint16_t>(ixti));
      tokens_.u32(static_cast<std::uint32_t>(p.row));
      tokens_.u32(static_cast<std::uint32_t>(q.row));
      tokens_.u16(col_bits(p));
      tokens_.u16(col_bits(q));
    };
    if (auto n = cell_at(i_, a)) {
      // "A1:B2" becomes one area token only when both ends are cells; otherwise the first cell is
      // written alone.
      if (i_ + n < s_.size() && s_[i_ + n] == ':') {
        if (auto m = cell_at(i_ + n + 1, b)) {
          i_ += n + 1 + m;
          emit_area(a, b);
          return true;
        }
      }
      i_ += n;
      tokens_.u8(ixti >= 0 ? 0x3A : 0x24);
      if (ixti >= 0) tokens_.u16(static_cast<std::uint16_t>(ixti));
      tokens_.u32(static_cast<std::uint32_t>(a.row));
      tokens_.u16(col_bits(a));
      return true;
    }
    // Columns are tried first. "A:C" becomes an area over every row with absolute rows, and "1:3"
    // an area over every column, and the reader prints both back in the short form.
    for (bool column : {true, false}) {
      std::int32_t x, y;
      bool xr, yr;
      auto n = line_at(i_, column, x, xr);
      if (!n || i_ + n >= s_.size() || s_[i_ + n] != ':') continue;
      auto m = line_at(i_ + n + 1, column, y, yr);
      if (!m) continue;
      i_ += n + 1 + m;
      if (column) {
        a = {0, x, false, xr};
        b = {kMaxRows - 1, y, false, yr};
      } else {
        a = {x, 0, xr, false};
        b = {y, kMaxCols - 1, yr, false};
      }
      emit_area(a, b);
      return true;
    }
    return false;
  }
};

}  // namespace

// Case-insensitive match over the sheet names, or -1 when none matches.
int XlsbFormulaContext::sheet_index(std::string_view name) const {
  auto want = upper(name);
  for (std::size_t k = 0; k < sheets.size(); ++k)
    if (upper(sheets[k]) == want) return static_cast<int>(k);
  return -1;
}

// Returns the index of an existing pair, or appends the pair. The rollback in xlsb_tokens removes
// only entries appended during the failed formula, so earlier indexes stay valid.
int XlsbFormulaContext::extern_sheet(int first, int last) {
  for (std::size_t k = 0; k < xti.size(); ++k)
    if (xti[k].first == first && xti[k].second == last) return static_cast<int>(k);
  xti.emplace_back(first, last);
  return static_cast<int>(xti.size() - 1);
}

int XlsbFormulaContext::name_index(std::string_view name) const {
  auto want = upper(name);
  int local = -1, global = -1;
  // Indexes are one-based. A name scoped to ctx.sheet beats a global one, and among equal matches
  // the last one wins. Entries marked -2 count as global, which is how future_function finds its
  // own names again.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (upper(names[k].first) != want) continue;
    if (names[k].second == sheet) local = static_cast<int>(k) + 1;
    if (names[k].second < 0) global = static_cast<int>(k) + 1;
  }
  return local > 0 ? local : global > 0 ? global : 0;
}

int XlsbFormulaContext::future_function(std::string_view name) {
  auto i = name_index(name);
  if (i > 0) return i;
  names.emplace_back(std::string(name), -2);  // -2: a function's name, not a range's
  // The new name's one-based index is the list's new size.
  return static_cast<int>(names.size());
}

std::optional<XlsbTokens> xlsb_tokens(std::string_view formula, XlsbFormulaContext& ctx,
                                      bool allow_union) {
  // Empty text, or text over 8192 bytes, is not tried.
  if (formula.empty() || formula.size() > 8192) return std::nullopt;
  Encoder e(formula, ctx);
  // Sizes are noted before the attempt, so a failed formula leaves behind no sheet range or
  // function name it added.
  auto saved_xti = ctx.xti.size();
  auto saved_names = ctx.names.size();
  auto out = e.run(allow_union);
  if (!out) {
    // A formula given up leaves nothing behind in the workbook's tables.
    ctx.xti.resize(saved_xti);
    ctx.names.resize(saved_names);
  }
  return out;
}

}  // namespace kavu::sheet
