// kavu-sheet-dump <workbook> [--ods|--xlsb|--cell|--save <out>]: prints the engine's model of a
// workbook as JSON (what the editor's page receives), for corpus comparisons run outside the
// browser; with
// --ods, --xlsb or --cell it saves the workbook in that format instead, and with --save it saves it
// unchanged in its own format, as Ctrl+S without an edit does. An xls is read as the xlsx copy
// the legacy converter makes of it, as the application opens it.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

#include "core/cfb.hpp"
#include "core/report.hpp"
#include "legacy/converter.hpp"
#include "sheet/cell_export.hpp"
#include "sheet/model_json.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/patch.hpp"
#include "sheet/reader.hpp"
#include "sheet/xlsb_writer.hpp"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 4 ? argv[2] : "";
  const bool save = mode == "--ods" || mode == "--xlsb" || mode == "--cell" || mode == "--save";
  if (argc != 2 && !save) {
    std::cerr << "usage: kavu-sheet-dump <workbook.xlsx> [--ods|--xlsb|--cell|--save <out>]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  kavu::core::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  kavu::core::Report report;
  // A binary workbook (xls) is opened as the xlsx copy the legacy converter makes of it.
  if (auto cfb = kavu::core::CfbReader::open(bytes)) {
    kavu::legacy::Options options;
    options.mode = kavu::legacy::Mode::kBestEffort;
    auto converted = kavu::legacy::convert_xls(*cfb, options, report);
    if (!converted) {
      std::cerr << argv[1] << ": " << converted.message() << "\n";
      return 1;
    }
    bytes = std::move(*converted);
  }
  auto book = kavu::sheet::read_workbook(bytes, report);
  if (!book) {
    std::cerr << argv[1] << ": " << book.message() << "\n";
    return 1;
  }
  if (save) {
    auto saved = mode == "--ods"    ? kavu::sheet::export_ods(bytes, {}, {}, false)
                 : mode == "--xlsb" ? kavu::sheet::export_xlsb(bytes, {}, {})
                 : mode == "--cell" ? kavu::sheet::export_cell(bytes, {}, {})
                                    : kavu::sheet::patch_workbook(bytes, {}, {});
    if (!saved) {
      std::cerr << argv[1] << ": " << saved.message() << "\n";
      return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(saved->data()),
              static_cast<std::streamsize>(saved->size()));
    return out ? 0 : 1;
  }
  std::cout << kavu::sheet::model_json(*book) << "\n";
  return 0;
}
