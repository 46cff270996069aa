// The document's text as plain text (the txt export and the corpus comparison), read from the
// model as the editor shows it: one line per paragraph with its list label, table cells on lines
// of their own, note marks numbered, tracked deletions shown, field codes not.
#include <array>
#include <map>

#include "core/xml.hpp"
#include "word/props.hpp"
#include "word/word.hpp"

namespace kavu::word {

using core::Result;

namespace {

std::string roman(int n) {
  static const std::pair<int, const char*> table[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string s;
  for (const auto& [v, r] : table) {
    while (n >= v) {
      s += r;
      n -= v;
    }
  }
  return s;
}

std::string letters(int n) {
  std::string s;
  while (n > 0) {
    --n;
    s.insert(s.begin(), static_cast<char>('a' + n % 26));
    n /= 26;
  }
  return s;
}

std::string format_number(int n, const std::string& fmt) {
  if (fmt == "lowerLetter") return letters(n);
  if (fmt == "upperLetter") {
    auto s = letters(n);
    for (auto& c : s) c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  if (fmt == "lowerRoman") return roman(n);
  if (fmt == "upperRoman") {
    auto s = roman(n);
    for (auto& c : s) c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  if (fmt == "none") return "";
  return std::to_string(n);
}

// Symbol-font bullets live in the private use area; they stand for ordinary bullets.
std::string bullet_text(const std::string& text) {
  // U+F000..U+F0FF in UTF-8: EF 80 80 .. EF 83 BF.
  if (text.empty() ||
      (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
       static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x83))
    return "\u2022";
  return text;
}

struct TextWriter {
  const JsonValue& model;
  std::map<std::string, std::array<int, 9>> counters;
  std::map<std::string, std::array<bool, 9>> started;
  std::string out;

  const JsonValue& para_style(const JsonValue& p) const {
    const auto& styles = model["styles"]["p"];
    const auto& ps = p["ps"].str();
    if (!ps.empty() && styles.has(ps)) return styles[ps];
    return styles[model["styles"]["def"].str()];
  }

  std::string label(const JsonValue& p) {
    const auto& st = para_style(p)["p"];
    double num_id = p.has("numId") ? p["numId"].num() : st["numId"].num();
    double ilvl_v = p.has("ilvl") ? p["ilvl"].num() : st["ilvl"].num();
    if (num_id <= 0) return "";
    const auto& num = model["numbering"][core::format_double(num_id)];
    if (!num.is_object()) return "";
    int ilvl = std::min(8, std::max(0, static_cast<int>(ilvl_v)));
    const auto& levels = num["lv"].array;
    if (levels.size() < 9) return "";
    const auto& lvl = levels[ilvl];
    auto& c = counters[num["a"].str()];
    auto& s = started[num["a"].str()];
    for (int l = 0; l < 9; ++l) {
      int start = levels[l].has("start") ? static_cast<int>(levels[l]["start"].num()) : 1;
      if (l == ilvl) {
        c[l] = s[l] ? c[l] + 1 : start;
        s[l] = true;
      } else if (l > ilvl) {
        s[l] = false;
      } else if (!s[l]) {
        // A level skipped over counts as begun at its start: its next item is the second.
        c[l] = start;
        s[l] = true;
      }
    }
    if (lvl["fmt"].str() == "bullet") return bullet_text(lvl["text"].str()) + " ";
    std::string text = lvl.has("text") ? lvl["text"].str() : "%" + std::to_string(ilvl + 1) + ".";
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
        int l = text[++i] - '1';
        int start = levels[l].has("start") ? static_cast<int>(levels[l]["start"].num()) : 1;
        result += format_number(s[l] ? c[l] : start, levels[l]["fmt"].str());
      } else {
        result += text[i];
      }
    }
    return result.empty() ? "" : result + " ";
  }

  void inline_items(const JsonValue& items) {
    for (const auto& it : items.array) {
      const auto& t = it["t"].str();
      const auto& kind = it["kind"].str();
      // A tracked change reads as what it holds, deletions nested in it included.
      if (t == "keep" && it.has("c") &&
          (kind == "ins" || kind == "del" || kind == "moveTo" || kind == "moveFrom"))
        inline_items(it["c"]);
      else if (t == "text" || t == "keep")
        out += it["s"].str();
      else if (t == "br")
        out += '\n';
      else if (t == "note") {
        int n = static_cast<int>(it["n"].num());
        out += it["kind"].str() == "en" ? roman(n) : std::to_string(n);
      }
    }
  }

  void blocks(const JsonValue& list) {
    for (const auto& b : list.array) {
      const auto& t = b["t"].str();
      if (t == "p") {
        out += label(b["p"]);
        inline_items(b["c"]);
        out += '\n';
      } else if (t == "tbl") {
        for (const auto& row : b["rows"].array) {
          for (const auto& cell : row["c"].array) blocks(cell["c"]);
        }
      } else {
        blocks(b["c"]);
      }
    }
  }
};

}  // namespace

Result<std::string> docx_text(core::ByteView bytes) {
  KAVU_TRY(Opened opened, open_docx(bytes));
  KAVU_TRY(JsonValue model, parse_json(opened.model, 512));
  TextWriter w{model, {}, {}, {}};
  w.blocks(model["body"]);
  return w.out;
}

}  // namespace kavu::word
