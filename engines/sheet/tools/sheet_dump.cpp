// kavu-sheet-dump <workbook> [--ods <out.ods>]: prints the engine's model of a workbook as JSON
// (what the editor's page receives), for corpus comparisons run outside the browser; with --ods
// it saves the workbook as an OpenDocument spreadsheet instead.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

#include "core/report.hpp"
#include "sheet/model_json.hpp"
#include "sheet/ods_writer.hpp"
#include "sheet/reader.hpp"

int main(int argc, char** argv) {
  const bool to_ods = argc == 4 && std::string_view(argv[2]) == "--ods";
  if (argc != 2 && !to_ods) {
    std::cerr << "usage: kavu-sheet-dump <workbook.xlsx> [--ods <out.ods>]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  kavu::core::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  kavu::core::Report report;
  auto book = kavu::sheet::read_workbook(bytes, report);
  if (!book) {
    std::cerr << argv[1] << ": " << book.message() << "\n";
    return 1;
  }
  if (to_ods) {
    auto saved = kavu::sheet::export_ods(bytes, {}, {}, false);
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
