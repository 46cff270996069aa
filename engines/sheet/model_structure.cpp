// Structure edits applied to the model itself, for a workbook that is saved by writing it anew
// (an OpenDocument original) rather than by patching its package. Formula text is not rewritten
// here: the page sends the formulas whose references moved as cell edits, as it does for xlsx.
#include <algorithm>
#include <cctype>

#include "sheet/ods_writer.hpp"
#include "sheet/refs.hpp"

namespace kavu::sheet {
namespace {

// A position moved by rows or columns inserted (count > 0) or deleted (count < 0) at `at`;
// false when it was deleted.
bool moved(std::int32_t& v, std::int32_t at, std::int32_t count) {
  // Deleting 2 at 5: v = 3 stays, 5 and 6 are deleted, and 7 becomes 5. Inserting 3 at 5: 5
  // becomes 8.
  if (v < at) return true;
  if (count < 0 && v < at - count) return false;
  v += count;
  return true;
}

// A span [lo, hi] after the same change; false when all of it was deleted.
bool moved_span(std::int32_t& lo, std::int32_t& hi, std::int32_t at, std::int32_t count,
                std::int32_t limit) {
  // Ends at or after `at` shift. A span pushed wholly past limit is dropped, and one pushed partly
  // past it is cut at limit.
  if (count > 0) {
    if (lo >= at) lo += count;
    if (hi >= at) hi += count;
    if (lo > limit) return false;
    hi = std::min(hi, limit);
    return true;
  }
  // end is one past the last deleted index. Deleting 2 at 3 (end 5) drops [3,4], turns [2,6] into
  // [2,4] and [4,7] into [3,5].
  const std::int32_t end = at - count;
  if (lo >= at && hi < end) return false;
  auto fix = [&](std::int32_t v) { return v < at ? v : v < end ? at : v + count; };
  lo = fix(lo);
  // An end inside the deleted part moves to the last index kept before it: [1,3] becomes [1,2].
  hi = hi < at ? hi : hi < end ? at - 1 : hi + count;
  return hi >= lo;
}

core::Status rows_or_cols(Sheet& s, bool rows, std::int32_t at, std::int32_t count) {
  const std::int32_t limit = (rows ? kMaxRows : kMaxCols) - 1;
  std::vector<Cell> cells;
  for (auto& c : s.cells) {
    auto& v = rows ? c.row : c.col;
    // Cells that are deleted, or pushed past the sheet's last row or column, are dropped.
    if (!moved(v, at, count) || v > limit) continue;
    cells.push_back(std::move(c));
  }
  // Keeps the row-then-column order that Sheet::cells holds.
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  s.cells = std::move(cells);
  std::vector<Range> merges;
  for (auto m : s.merges) {
    // A merge is dropped when all of it was deleted or when it shrinks to a single cell.
    if (rows ? moved_span(m.r1, m.r2, at, count, limit) : moved_span(m.c1, m.c2, at, count, limit))
      if (m.r2 > m.r1 || m.c2 > m.c1) merges.push_back(m);
  }
  s.merges = std::move(merges);
  // The filter is cleared when every row or column it covered was deleted.
  if (s.auto_filter.r1 >= 0) {
    auto& f = s.auto_filter;
    if (!(rows ? moved_span(f.r1, f.r2, at, count, limit)
               : moved_span(f.c1, f.c2, at, count, limit)))
      f = {-1, -1, -1, -1};
  }
  // Row records hold one index each. Column records cover a span, so they move like merges.
  if (rows) {
    std::vector<Row> kept;
    for (auto r : s.rows)
      if (moved(r.index, at, count) && r.index <= limit) kept.push_back(r);
    s.rows = std::move(kept);
  } else {
    std::vector<Column> kept;
    for (auto c : s.cols)
      if (moved_span(c.min, c.max, at, count, limit)) kept.push_back(c);
    s.cols = std::move(kept);
  }
  return {};
}

}  // namespace

core::Status apply_structure(Workbook& book, const StructureEdit& e) {
  using K = StructureEdit::Kind;
  const auto n = static_cast<std::int32_t>(book.sheets.size());
  const bool adds = e.kind == K::kAddSheet, names = e.kind == K::kName;
  // Every kind except adding a sheet and editing a defined name needs an existing sheet; kName
  // uses count as its index instead.
  if (!adds && !names && (e.sheet < 0 || e.sheet >= n))
    return core::fail("an edit names a sheet the workbook does not have");
  switch (e.kind) {
    case K::kShiftCells:
      return {};  // the model holds no hyperlinks or rule ranges; cells come as cell edits
    case K::kInsertRows:
    case K::kDeleteRows:
    case K::kInsertCols:
    case K::kDeleteCols: {
      const bool rows = e.kind == K::kInsertRows || e.kind == K::kDeleteRows;
      const bool insert = e.kind == K::kInsertRows || e.kind == K::kInsertCols;
      const std::int32_t limit = rows ? kMaxRows : kMaxCols;
      // count may not exceed the sheet's size. A change that reaches past the edge is clamped by
      // rows_or_cols.
      if (e.count <= 0 || e.at < 0 || e.at >= limit || e.count > limit)
        return core::fail("rows or columns out of the sheet");
      return rows_or_cols(book.sheets[static_cast<std::size_t>(e.sheet)], rows, e.at,
                          insert ? e.count : -e.count);
    }
    case K::kAddSheet: {
      if (e.at < 0 || e.at > n) return core::fail("a sheet cannot be added there");
      // size() counts bytes, so a name with multibyte characters reaches 31 sooner.
      if (e.text.empty() || e.text.size() > 31)
        return core::fail("a sheet name must have 1 to 31 characters");
      Sheet s;
      s.name = e.text;
      book.sheets.insert(book.sheets.begin() + e.at, std::move(s));
      // Sheet indexes at or after the new position move up one. Workbook-wide names (-1) stay,
      // since at is never negative.
      for (auto& d : book.names)
        if (d.sheet >= e.at) ++d.sheet;
      for (auto& t : book.tables)
        if (t.sheet >= e.at) ++t.sheet;
      return {};
    }
    case K::kDeleteSheet: {
      if (n <= 1) return core::fail("a workbook keeps at least one sheet");
      book.sheets.erase(book.sheets.begin() + e.sheet);
      // Names and tables of the deleted sheet go, and later sheet indexes move down one.
      std::erase_if(book.names, [&](const DefinedName& d) { return d.sheet == e.sheet; });
      for (auto& d : book.names)
        if (d.sheet > e.sheet) --d.sheet;
      std::erase_if(book.tables, [&](const Table& t) { return t.sheet == e.sheet; });
      for (auto& t : book.tables)
        if (t.sheet > e.sheet) --t.sheet;
      // n - 2 is the new last index.
      book.active_sheet = std::min(book.active_sheet, n - 2);
      return {};
    }
    case K::kRenameSheet:
      if (e.text.empty() || e.text.size() > 31)
        return core::fail("a sheet name must have 1 to 31 characters");
      book.sheets[static_cast<std::size_t>(e.sheet)].name = e.text;
      return {};
    case K::kSheetState:
      if (e.text != "visible" && e.text != "hidden" && e.text != "veryHidden")
        return core::fail("a sheet's state is visible, hidden or veryHidden");
      book.sheets[static_cast<std::size_t>(e.sheet)].state = e.text;
      return {};
    case K::kMoveSheet: {
      // at is the sheet's index after the move, from 0 to n - 1.
      if (e.at < 0 || e.at >= n) return core::fail("a sheet cannot be moved there");
      auto s = std::move(book.sheets[static_cast<std::size_t>(e.sheet)]);
      book.sheets.erase(book.sheets.begin() + e.sheet);
      book.sheets.insert(book.sheets.begin() + e.at, std::move(s));
      // Moving sheet 1 to 3 maps 1 to 3, 2 to 1 and 3 to 2, and leaves 0 and 4 unchanged.
      auto place = [&](std::int32_t i) {
        if (i == e.sheet) return e.at;
        if (e.sheet < e.at && i > e.sheet && i <= e.at) return i - 1;
        if (e.sheet > e.at && i >= e.at && i < e.sheet) return i + 1;
        return i;
      };
      for (auto& d : book.names)
        if (d.sheet >= 0) d.sheet = place(d.sheet);
      for (auto& t : book.tables) t.sheet = place(t.sheet);
      return {};
    }
    case K::kAutoFilter: {
      auto& s = book.sheets[static_cast<std::size_t>(e.sheet)];
      CellRef a, b;
      // Empty text removes the filter. Text that parse_range_ref rejects leaves the filter as it
      // was.
      if (e.text.empty())
        s.auto_filter = {-1, -1, -1, -1};
      else if (parse_range_ref(e.text, a, b))
        s.auto_filter = {a.row, a.col, b.row, b.col};
      else
        return core::fail("a filter's range is not a range");
      return {};
    }
    case K::kRowsHidden: {
      auto& s = book.sheets[static_cast<std::size_t>(e.sheet)];
      for (auto [row, hidden] : e.rows) {
        if (row < 0 || row >= kMaxRows) return core::fail("rows or columns out of the sheet");
        // lower_bound needs s.rows sorted by index. Inserting at `it` keeps that order.
        auto it = std::lower_bound(s.rows.begin(), s.rows.end(), row,
                                   [](const Row& r, std::int32_t k) { return r.index < k; });
        // Unhiding a row that has no record adds nothing.
        if (it != s.rows.end() && it->index == row)
          it->hidden = hidden;
        else if (hidden)
          s.rows.insert(it, Row{.index = row, .hidden = true});
      }
      return {};
    }
    case K::kName:
      // For this kind, count is the index into book.names.
      if (e.count < 0 || static_cast<std::size_t>(e.count) >= book.names.size())
        return core::fail("an edit names a defined name the workbook does not have");
      book.names[static_cast<std::size_t>(e.count)].value = e.text;
      return {};
    case K::kMerges: {
      // The sheet's whole list of merged ranges, as the page holds it after a merge or unmerge.
      std::vector<Range> merges;
      std::size_t i = 0;
      // The list is separated by spaces, and empty pieces from repeated spaces are skipped. One
      // bad range fails the edit and leaves the old merges in place.
      while (i < e.text.size()) {
        auto j = e.text.find(' ', i);
        if (j == std::string::npos) j = e.text.size();
        if (j > i) {
          CellRef a, b;
          if (!parse_range_ref(std::string_view(e.text).substr(i, j - i), a, b))
            return core::fail("a merged range is not a range");
          merges.push_back({a.row, a.col, b.row, b.col});
        }
        i = j + 1;
      }
      book.sheets[static_cast<std::size_t>(e.sheet)].merges = std::move(merges);
      return {};
    }
    case K::kColSizes:
    case K::kRowSizes:
      // Rows when the kind is kRowSizes, otherwise columns.
      return apply_sizes(book.sheets[static_cast<std::size_t>(e.sheet)], e.kind == K::kRowSizes,
                         e.sizes);
    case K::kPlaceObject:
    case K::kRemoveObjects:
      return {};  // OpenDocument is written without the drawings
    case K::kTabColor: {
      // "FFRRGGBB" from the page, "#rrggbb" in the model; "" removes it.
      auto& color = book.sheets[static_cast<std::size_t>(e.sheet)].tab_color;
      if (e.text.empty()) {
        color.clear();
        return {};
      }
      if (e.text.size() != 8 ||
          e.text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return core::fail("a tab colour is eight hexadecimal digits");
      // Drops the first two digits and lowercases the rest: "FF1F4E79" becomes "#1f4e79".
      color = "#" + e.text.substr(2);
      std::transform(color.begin(), color.end(), color.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return {};
    }
  }
  // Reached only by a kind the switch does not handle.
  return core::fail("unknown structure edit");
}

}  // namespace kavu::sheet
