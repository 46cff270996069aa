// The spreadsheet engine's WebAssembly entry (embind): `open` answers the model as JSON text,
// `save` patches the original package with the page's edits. Bytes arrive as Uint8Array
// (read into std::string) and leave as fresh Uint8Array copies the worker can transfer.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <memory>

#include "core/report.hpp"
#include "sheet/cell_export.hpp"
#include "sheet/model_json.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"
#include "sheet/xlsb_writer.hpp"

namespace {

using emscripten::val;
using kavu::core::ByteView;

// Points into the string's bytes without copying, so the view is valid only while that string
// lives and stays unchanged.
ByteView view(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The workbook of the last `openHead`, kept until the page takes the rest of its cells.
std::unique_ptr<kavu::sheet::Workbook> held;
// The head_rows of the held workbook. rest passes it to cells_json so the chunks hold only the
// cells the head left out.
std::int32_t held_rows = 0;

// head_rows < 0: every cell in the model; else only the cells above that row, the others
// kept for `rest`.
val open_model(const std::string& input, std::int32_t head_rows) {
  kavu::core::Report report;
  auto book = kavu::sheet::read_workbook(view(input), report);
  val out = val::object();
  // Dropped before parsing, so a failed open or a full open releases any workbook an earlier
  // openHead kept. A later rest then answers an empty array.
  held.reset();
  if (!book) {
    out.set("error", book.message());
    return out;
  }
  // With head_rows at -1 the model holds every cell. Otherwise it holds only the rows above
  // head_rows.
  out.set("model", kavu::sheet::model_json(*book, head_rows));
  // The pictures the drawings show, each part once, for the page to decode.
  val media = val::object();
  // The input is opened again as a zip to read the media parts. Input that is not a zip gives no
  // pictures but still gives a model. The hasOwnProperty check reads each part once, even when
  // several objects share it.
  if (auto zip = kavu::core::ZipReader::open(view(input)); zip)
    for (const auto& sheet : book->sheets)
      for (const auto& o : sheet.objects) {
        if (o.media.empty() || media.hasOwnProperty(o.media.c_str())) continue;
        if (auto bytes = zip->read(o.media); bytes)
          media.set(
              o.media,
              val(emscripten::typed_memory_view(bytes->size(), bytes->data())).call<val>("slice"));
      }
  out.set("media", media);
  // Set after reading the media so the report includes everything read so far.
  out.set("report", report.to_json());
  // Only a head open keeps the workbook. The parsed workbook is moved in, not copied.
  if (head_rows >= 0) {
    held = std::make_unique<kavu::sheet::Workbook>(std::move(*book));
    held_rows = head_rows;
  }
  return out;
}

val open(const std::string& input) { return open_model(input, -1); }
val open_head(const std::string& input, int head_rows) {
  // A negative count is raised to 0. For example, openHead(x, -5) leaves no rows in the model,
  // holds the whole workbook and leaves every cell for rest.
  return open_model(input, std::max(0, head_rows));
}

// The cells `openHead` left out: [{sheet, cells: JSON text}], a few thousand cells each, so
// that the page can take them in without long pauses. The workbook is let go afterwards.
val rest(int per_chunk) {
  val out = val::array();
  if (!held) return out;
  // A per_chunk of 0 or less becomes 1, so cells_json always gets a positive chunk size.
  const auto n = static_cast<std::size_t>(std::max(1, per_chunk));
  unsigned k = 0;
  for (std::size_t s = 0; s < held->sheets.size(); ++s)
    for (auto& text : kavu::sheet::cells_json(held->sheets[s], held_rows, n)) {
      val part = val::object();
      part.set("sheet", static_cast<int>(s));
      part.set("cells", std::move(text));
      out.set(k++, part);
    }
  // Released after one call. A second rest gives an empty array until the next openHead.
  held.reset();
  return out;
}

// Codes other than n, s, b and e, including an empty string, mean kClear.
kavu::sheet::CellEdit::Kind kind_of(const std::string& k) {
  using K = kavu::sheet::CellEdit::Kind;
  if (k == "n") return K::kNumber;
  if (k == "s") return K::kString;
  if (k == "b") return K::kBool;
  if (k == "e") return K::kError;
  return K::kClear;
}

// structure: [{op, sheet, at, count, text, filters: [[col, [value]]], rows: [[row, hidden]],
// sizes: [[lo, hi, size, custom, hidden]]}]
kavu::sheet::StructureEdit structure_edit(const val& v) {
  using K = kavu::sheet::StructureEdit::Kind;
  // Maps the page's op strings to edit kinds. The names are distinct, so at most one matches.
  static const std::pair<const char*, K> kinds[] = {
      {"insertRows", K::kInsertRows},   {"deleteRows", K::kDeleteRows},
      {"insertCols", K::kInsertCols},   {"deleteCols", K::kDeleteCols},
      {"addSheet", K::kAddSheet},       {"deleteSheet", K::kDeleteSheet},
      {"renameSheet", K::kRenameSheet}, {"moveSheet", K::kMoveSheet},
      {"sheetState", K::kSheetState},   {"autoFilter", K::kAutoFilter},
      {"rowsHidden", K::kRowsHidden},   {"name", K::kName},
      {"merges", K::kMerges},           {"tabColor", K::kTabColor},
      {"colSizes", K::kColSizes},       {"rowSizes", K::kRowSizes},
      {"placeObject", K::kPlaceObject}, {"removeObjects", K::kRemoveObjects},
      {"shiftCells", K::kShiftCells}};
  kavu::sheet::StructureEdit e;
  const auto op = v["op"].as<std::string>();
  bool known = false;
  for (auto& [name, kind] : kinds)
    if (op == name) e.kind = kind, known = true;
  // An unknown op gets a value outside the listed kinds, which is passed on as it is.
  if (!known) e.kind = static_cast<K>(-1);
  // A missing or non-number field reads as 0.
  auto number = [&](const char* k) { return v[k].isNumber() ? v[k].as<int>() : 0; };
  e.sheet = number("sheet");
  e.at = number("at");
  e.count = number("count");
  if (v["text"].isString()) e.text = v["text"].as<std::string>();
  if (v["filters"].isArray()) {
    // Each filter is [col, [value, ...]], and the values are collected in order.
    const auto n = v["filters"]["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      val f = v["filters"][i];
      std::vector<std::string> values;
      const auto m = f[1]["length"].as<unsigned>();
      for (unsigned j = 0; j < m; ++j) values.push_back(f[1][j].as<std::string>());
      e.filters.emplace_back(f[0].as<int>(), std::move(values));
    }
  }
  if (v["rows"].isArray()) {
    const auto n = v["rows"]["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i)
      e.rows.emplace_back(v["rows"][i][0].as<int>(), v["rows"][i][1].as<bool>());
  }
  if (v["sizes"].isArray()) {  // [[lo, hi, size, custom, hidden]]
    const auto n = v["sizes"]["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      val r = v["sizes"][i];
      e.sizes.push_back(
          {r[0].as<int>(), r[1].as<int>(), r[2].as<double>(), r[3].as<bool>(), r[4].as<bool>()});
    }
  }
  // Read only when exactly 12 numbers are present. They arrive as JavaScript numbers and are
  // truncated: the offsets and extents to 64 bits, the cell indices to 32. For example, 3.7
  // becomes 3.
  if (v["place"].isArray() && v["place"]["length"].as<unsigned>() == 12) {
    // [col, colOff, row, rowOff, col2, col2Off, row2, row2Off, x, y, cx, cy]
    auto n = [&](unsigned i) { return static_cast<std::int64_t>(v["place"][i].as<double>()); };
    auto cell = [&](unsigned i) { return static_cast<std::int32_t>(n(i)); };
    e.place = {.col = cell(0),
               .row = cell(2),
               .col2 = cell(4),
               .row2 = cell(6),
               .col_off = n(1),
               .row_off = n(3),
               .col2_off = n(5),
               .row2_off = n(7),
               .x = n(8),
               .y = n(9),
               .cx = n(10),
               .cy = n(11)};
  }
  return e;
}

// pages: [{sheet, area, titles, setup: {orientation, paper, scale, fit, fitWidth, fitHeight,
// margins: [l, r, t, b, header, footer], gridLines, headings, hCentered, vCentered, order}}]
kavu::sheet::PageEdit page_edit(const val& v) {
  kavu::sheet::PageEdit e;
  auto text = [](const val& x) { return x.isString() ? x.as<std::string>() : std::string(); };
  auto number = [](const val& x, double fallback) {
    return x.isNumber() ? x.as<double>() : fallback;
  };
  // A missing sheet becomes -1.
  e.sheet = static_cast<std::int32_t>(number(v["sheet"], -1));
  e.print_area = text(v["area"]);
  e.print_titles = text(v["titles"]);
  val s = v["setup"];
  // Without setup, only the print area and titles are passed on, and the setup stays at its
  // defaults.
  if (s.isUndefined() || s.isNull()) return e;
  auto& p = e.setup;
  p.orientation = text(s["orientation"]);
  p.order = text(s["order"]);
  p.paper = static_cast<std::int32_t>(number(s["paper"], 0));
  // The scale defaults to 100 and is held to 10 to 400, so 5 becomes 10. The fit counts default to
  // 1 and are held to 0 to 32767.
  p.scale = static_cast<std::int32_t>(std::clamp(number(s["scale"], 100), 10.0, 400.0));
  p.fit = s["fit"].isTrue();
  p.fit_width = static_cast<std::int32_t>(std::clamp(number(s["fitWidth"], 1), 0.0, 32767.0));
  p.fit_height = static_cast<std::int32_t>(std::clamp(number(s["fitHeight"], 1), 0.0, 32767.0));
  val m = s["margins"];
  if (m.isArray() && m["length"].as<unsigned>() == 6) {
    double* slots[] = {&p.left, &p.right, &p.top, &p.bottom, &p.header, &p.footer};
    // Margins are taken only when all six are present. A non-number keeps the slot's current
    // value, and each margin is held to 0 to 49.
    for (unsigned i = 0; i < 6; ++i) *slots[i] = std::clamp(number(m[i], *slots[i]), 0.0, 49.0);
  }
  // isTrue accepts only the value true, so a missing flag is false.
  p.grid_lines = s["gridLines"].isTrue();
  p.headings = s["headings"].isTrue();
  p.h_centered = s["hCentered"].isTrue();
  p.v_centered = s["vCentered"].isTrue();
  return e;
}

// edits: [{sheet, cells: [[row, col, kind, value, formula, style]]}];
// opts: {fullCalc, format, dropVba, newStyles: [{base, nf, code, font, fill, border, alignment}],
// structure}
val save(const std::string& original, val edits, val opts) {
  // Turns the page's edit arrays into SheetEdit lists, then picks the writer from opts.format.
  std::vector<kavu::sheet::SheetEdit> list;
  const auto n = edits["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    val e = edits[i];
    kavu::sheet::SheetEdit se;
    se.sheet = e["sheet"].as<int>();
    val cells = e["cells"];
    const auto m = cells["length"].as<unsigned>();
    for (unsigned j = 0; j < m; ++j) {
      val c = cells[j];
      kavu::sheet::CellEdit ce;
      ce.row = c[0].as<int>();
      ce.col = c[1].as<int>();
      ce.kind = kind_of(c[2].as<std::string>());
      val v = c[3];
      // Number and bool edits read the value as a double. Other kinds take text only when a value
      // is present, so a clear edit with null keeps an empty text.
      if (ce.kind == kavu::sheet::CellEdit::Kind::kNumber ||
          ce.kind == kavu::sheet::CellEdit::Kind::kBool)
        ce.number = v.as<double>();
      else if (!v.isNull() && !v.isUndefined())
        ce.text = v.as<std::string>();
      // The formula and style are optional. A null or missing field leaves the CellEdit default.
      if (!c[4].isNull() && !c[4].isUndefined()) ce.formula = c[4].as<std::string>();
      if (!c[5].isNull() && !c[5].isUndefined()) ce.style = c[5].as<int>();
      se.cells.push_back(std::move(ce));
    }
    list.push_back(std::move(se));
  }
  kavu::sheet::PatchOptions options;
  // fullCalc and dropVba are read without a presence check.
  options.full_calc_on_load = opts["fullCalc"].as<bool>();
  if (opts["format"].isString())
    options.main_type = kavu::sheet::main_content_type(opts["format"].as<std::string>());
  options.drop_vba = opts["dropVba"].as<bool>();
  val styles = opts["newStyles"];
  if (!styles.isUndefined() && !styles.isNull()) {
    const auto k = styles["length"].as<unsigned>();
    for (unsigned i = 0; i < k; ++i) {
      kavu::sheet::NewStyle ns;
      ns.base = styles[i]["base"].as<int>();
      ns.num_fmt = styles[i]["nf"].as<int>();
      ns.code = styles[i]["code"].as<std::string>();
      // Font, fill and border are optional strings, and only those present are copied.
      for (auto [key, field] :
           {std::pair{"font", &ns.font}, {"fill", &ns.fill}, {"border", &ns.border}})
        if (styles[i][key].isString()) *field = styles[i][key].as<std::string>();
      if (styles[i]["alignment"].isString())
        ns.alignment = styles[i]["alignment"].as<std::string>();
      options.new_styles.push_back(std::move(ns));
    }
  }
  val pages = opts["pages"];
  if (pages.isArray()) {
    const auto k = pages["length"].as<unsigned>();
    for (unsigned i = 0; i < k; ++i) options.pages.push_back(page_edit(pages[i]));
  }
  val structure = opts["structure"];
  if (structure.isArray()) {
    const auto k = structure["length"].as<unsigned>();
    for (unsigned i = 0; i < k; ++i) options.structure.push_back(structure_edit(structure[i]));
  }
  // A missing format gives an empty string, which routes to patch_workbook. export_ods gets true
  // as its last argument only for "ots".
  const auto format = opts["format"].isString() ? opts["format"].as<std::string>() : std::string();
  auto bytes = format == "ods" || format == "ots"
                   ? kavu::sheet::export_ods(view(original), list, options, format == "ots")
               : format == "xlsb" ? kavu::sheet::export_xlsb(view(original), list, options)
               : format == "cell" ? kavu::sheet::export_cell(view(original), list, options)
                                  : kavu::sheet::patch_workbook(view(original), list, options);
  val out = val::object();
  if (!bytes) {
    out.set("error", bytes.message());
    return out;
  }
  // The slice copy keeps the result valid after the bytes are freed when this function returns.
  out.set("bytes",
          val(emscripten::typed_memory_view(bytes->size(), bytes->data())).call<val>("slice"));
  return out;
}

}  // namespace

// Registers the four functions under their JavaScript names, with open_head exposed as openHead.
EMSCRIPTEN_BINDINGS(kavu_sheet) {
  emscripten::function("open", &open);
  emscripten::function("openHead", &open_head);
  emscripten::function("rest", &rest);
  emscripten::function("save", &save);
}
