#include "sheet/sizes.hpp"

#include <algorithm>
#include <cstdio>

#include "sheet/markup.hpp"
#include "sheet/model.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Sorted, inside the sheet, not overlapping, sizes a program can show (Excel's limits: 255
// characters, 409 points).
core::Status check(std::vector<SizeRun>& runs, std::int32_t limit, double largest) {
  std::sort(runs.begin(), runs.end(),
            [](const SizeRun& a, const SizeRun& b) { return a.lo < b.lo; });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& r = runs[i];
    if (r.lo < 0 || r.hi < r.lo || r.hi >= limit)
      return core::fail("rows or columns out of the sheet");
    if (!(r.size >= 0 && r.size <= largest)) return core::fail("a width or height out of range");
    if (i && r.lo <= runs[i - 1].hi) return core::fail("sizes given twice for one row or column");
  }
  return {};
}

// The worksheet's root and its direct children named `local`.
std::vector<Tag> children(std::string_view x, std::string_view local, Tag& root) {
  std::vector<Tag> out;
  Tag t;
  std::size_t pos = 0;
  int depth = -1;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    if (depth < 0) {
      if (!t.closing && local_of(t.name) == "worksheet") {
        root = t;
        if (t.empty) return out;
        depth = 0;
      }
      continue;
    }
    if (t.closing) {
      if (depth-- == 0) return out;
      continue;
    }
    if (depth == 0 && local_of(t.name) == local) out.push_back(t);
    if (!t.empty) ++depth;
  }
  return out;
}

std::size_t end_or_size(std::string_view x, const Tag& t) {
  auto e = element_end(x, t);
  return e == std::string_view::npos ? x.size() : e;
}

void set_attr(std::string& tag, std::string_view name, const std::string* value) {
  tag = with_attr(tag, name, value);
}

struct Seg {
  std::int32_t lo = 0, hi = 0;
  std::string tag;
};

void set_span(Seg& s) {
  const auto a = std::to_string(s.lo + 1), b = std::to_string(s.hi + 1);
  set_attr(s.tag, "min", &a);
  set_attr(s.tag, "max", &b);
}

void set_col(Seg& s, const SizeRun& run) {
  static const std::string one = "1";
  const auto w = number_text(run.size);
  if (run.size > 0) set_attr(s.tag, "width", &w);
  set_attr(s.tag, "customWidth", run.custom ? &one : nullptr);
  set_attr(s.tag, "hidden", run.hidden ? &one : nullptr);
}

void set_row(std::string& tag, const SizeRun& run) {
  static const std::string one = "1";
  const auto h = number_text(run.size);
  set_attr(tag, "ht", run.size > 0 ? &h : nullptr);
  set_attr(tag, "customHeight", run.custom && run.size > 0 ? &one : nullptr);
  set_attr(tag, "hidden", run.hidden ? &one : nullptr);
}

bool row_needed(const SizeRun& run) { return run.size > 0 || run.hidden; }

}  // namespace

Result<std::string> set_col_sizes(std::string_view x, std::vector<SizeRun> runs) {
  KAVU_CHECK(check(runs, kMaxCols, 255));
  if (runs.empty()) return std::string(x);
  Tag root;
  auto lists = children(x, "cols", root);
  if (root.name.empty() || root.empty) return core::fail("the worksheet is damaged");
  const std::string p = prefix_of(root.name);
  std::vector<Seg> segs;
  for (const auto& list : lists) {
    if (list.empty) continue;
    Tag t;
    std::size_t pos = list.end;
    while (next_tag(x, pos, t)) {
      pos = t.end;
      if (t.closing) {
        if (local_of(t.name) == "cols") break;
        continue;
      }
      if (local_of(t.name) != "col") continue;
      Seg s{0, 0, std::string(x.substr(t.start, t.end - t.start))};
      if (!t.empty) {  // a col holds nothing: written empty
        s.tag.insert(s.tag.size() - 1, "/");
        pos = end_or_size(x, t);
      }
      s.lo = static_cast<std::int32_t>(to_int(tag_attr(s.tag, "min"), 0) - 1);
      s.hi = static_cast<std::int32_t>(to_int(tag_attr(s.tag, "max"), 0) - 1);
      if (s.lo < 0 || s.hi < s.lo || s.hi >= kMaxCols)
        return core::fail("a column range is damaged");
      segs.push_back(std::move(s));
    }
  }
  auto by_lo = [](const Seg& a, const Seg& b) { return a.lo < b.lo; };
  std::sort(segs.begin(), segs.end(), by_lo);
  // A col element spanning a run's edge is cut in two there, each half keeping its attributes.
  auto split = [&](std::int32_t at) {
    for (std::size_t i = 0; i < segs.size(); ++i) {
      if (segs[i].lo < at && at <= segs[i].hi) {
        Seg right = segs[i];
        right.lo = at;
        segs[i].hi = at - 1;
        set_span(segs[i]);
        set_span(right);
        segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(right));
        return;
      }
    }
  };
  for (const auto& run : runs) {
    split(run.lo);
    split(run.hi + 1);
    std::vector<Seg> made;
    std::int32_t cursor = run.lo;
    auto gap = [&](std::int32_t lo, std::int32_t hi) {
      if (lo > hi || !(run.custom || run.hidden) || run.size <= 0) return;
      Seg s{lo, hi, "<" + p + "col/>"};
      set_span(s);
      set_col(s, run);
      made.push_back(std::move(s));
    };
    for (auto& s : segs) {
      if (s.hi < run.lo || s.lo > run.hi) continue;
      gap(cursor, s.lo - 1);
      set_col(s, run);
      cursor = s.hi + 1;
    }
    gap(cursor, run.hi);
    for (auto& s : made) segs.push_back(std::move(s));
    std::sort(segs.begin(), segs.end(), by_lo);
  }
  std::string body;
  for (const auto& s : segs) body += s.tag;
  std::string made = body.empty() ? std::string() : "<" + p + "cols>" + body + "</" + p + "cols>";
  if (lists.empty()) {
    auto data = children(x, "sheetData", root);
    if (data.empty()) return core::fail("the worksheet has no cell table");
    std::string out(x.substr(0, data[0].start));
    return out + made + std::string(x.substr(data[0].start));
  }
  // Every column list becomes one, in the place of the first.
  std::string out(x);
  for (std::size_t i = lists.size(); i-- > 0;)
    out.replace(lists[i].start, end_or_size(x, lists[i]) - lists[i].start, i ? "" : made);
  return out;
}

Result<std::string> set_row_sizes(std::string_view x, std::vector<SizeRun> runs) {
  KAVU_CHECK(check(runs, kMaxRows, 409.5));
  if (runs.empty()) return std::string(x);
  Tag root;
  auto data = children(x, "sheetData", root);
  if (data.empty()) return core::fail("the worksheet has no cell table");
  const std::string p = prefix_of(data[0].name);
  // Rows the part lacks, from `from` up to `before`, that need a height or are hidden.
  std::size_t next_run = 0;
  auto missing = [&](std::int32_t from, std::int32_t before) {
    std::string made;
    while (next_run < runs.size() && runs[next_run].hi < from) ++next_run;
    for (std::size_t k = next_run; k < runs.size() && runs[k].lo < before; ++k) {
      if (!row_needed(runs[k])) continue;
      for (std::int32_t r = std::max(from, runs[k].lo); r <= std::min(before - 1, runs[k].hi);
           ++r) {
        std::string tag = "<" + p + "row r=\"" + std::to_string(r + 1) + "\"/>";
        set_row(tag, runs[k]);
        made += tag;
      }
    }
    return made;
  };
  auto run_of = [&](std::int32_t r) -> const SizeRun* {
    auto it = std::upper_bound(runs.begin(), runs.end(), r,
                               [](std::int32_t v, const SizeRun& s) { return v < s.lo; });
    if (it == runs.begin()) return nullptr;
    --it;
    return r <= it->hi ? &*it : nullptr;
  };
  if (data[0].empty)
    return std::string(x.substr(0, data[0].start)) + "<" + p + "sheetData>" + missing(0, kMaxRows) +
           "</" + p + "sheetData>" + std::string(x.substr(data[0].end));
  std::string out;
  std::size_t copied = 0;
  Tag t;
  std::size_t pos = data[0].end;
  std::int32_t next = 0;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    auto l = local_of(t.name);
    if (t.closing && l == "sheetData") {
      out.append(x.substr(copied, t.start - copied));
      out += missing(next, kMaxRows);
      copied = t.start;
      break;
    }
    if (t.closing || l != "row") continue;
    std::string tag(x.substr(t.start, t.end - t.start));
    auto r = tag_attr(tag, "r");
    const std::int32_t index = r.empty() ? next : static_cast<std::int32_t>(to_int(r, 0) - 1);
    if (index < next || index >= kMaxRows) return core::fail("the rows are out of order");
    out.append(x.substr(copied, t.start - copied));
    out += missing(next, index);
    next = index + 1;
    if (const SizeRun* run = run_of(index)) set_row(tag, *run);
    out += tag;
    copied = t.end;
    if (!t.empty) {  // the row's cells are copied as they are
      pos = element_end(x, t);
      if (pos == std::string_view::npos) return core::fail("a row is not closed");
      out.append(x.substr(copied, pos - copied));
      copied = pos;
    }
  }
  out.append(x.substr(copied));
  return out;
}

core::Status apply_sizes(Sheet& s, bool rows, const std::vector<SizeRun>& given) {
  auto runs = given;
  KAVU_CHECK(check(runs, rows ? kMaxRows : kMaxCols, rows ? 409.5 : 255));
  if (rows) {
    std::vector<Row> out;
    std::size_t i = 0;
    for (const auto& run : runs) {
      for (; i < s.rows.size() && s.rows[i].index < run.lo; ++i) out.push_back(s.rows[i]);
      for (std::int32_t r = run.lo; r <= run.hi; ++r) {
        if (i < s.rows.size() && s.rows[i].index == r) {
          Row row = s.rows[i++];
          row.height = run.size;
          row.hidden = run.hidden;
          out.push_back(row);
        } else if (row_needed(run)) {
          out.push_back(Row{.index = r, .height = run.size, .hidden = run.hidden});
        }
      }
    }
    for (; i < s.rows.size(); ++i) out.push_back(s.rows[i]);
    s.rows = std::move(out);
    return {};
  }
  auto by_min = [](const Column& a, const Column& b) { return a.min < b.min; };
  std::sort(s.cols.begin(), s.cols.end(), by_min);
  for (const auto& run : runs) {
    std::vector<Column> out;
    std::int32_t cursor = run.lo;
    auto gap = [&](std::int32_t lo, std::int32_t hi) {
      if (lo <= hi && (run.custom || run.hidden) && run.size > 0)
        out.push_back(Column{.min = lo, .max = hi, .width = run.size, .hidden = run.hidden});
    };
    for (auto c : s.cols) {
      if (c.max < run.lo || c.min > run.hi) {
        out.push_back(c);
        continue;
      }
      if (c.min < run.lo) out.push_back(Column{c.min, run.lo - 1, c.width, c.hidden, c.style});
      if (c.max > run.hi) out.push_back(Column{run.hi + 1, c.max, c.width, c.hidden, c.style});
      const std::int32_t lo = std::max(c.min, run.lo), hi = std::min(c.max, run.hi);
      gap(cursor, lo - 1);
      out.push_back(Column{lo, hi, run.size > 0 ? run.size : c.width, run.hidden, c.style});
      cursor = hi + 1;
    }
    gap(cursor, run.hi);
    std::sort(out.begin(), out.end(), by_min);
    s.cols = std::move(out);
  }
  return {};
}

}  // namespace kavu::sheet
