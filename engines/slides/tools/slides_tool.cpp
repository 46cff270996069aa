// Command line: the slide model of a presentation, a save with edits, and the demo file.
//   kavu-slides-tool model in.pptx            prints the model JSON
//   kavu-slides-tool report in.pptx           prints what opening it did not understand
//   kavu-slides-tool save in.pptx edits.json out.pptx
//   kavu-slides-tool demo out.pptx | blank out.pptx
#include <fstream>
#include <iostream>
#include <iterator>

#include "slides/presentation.hpp"

namespace {

kavu::core::Bytes read(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return kavu::core::Bytes(std::istreambuf_iterator<char>(f), {});
}

bool write(const char* path, const kavu::core::Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if ((cmd == "demo" || cmd == "blank") && argc == 3)
    return write(argv[2], cmd == "demo" ? kavu::slides::demo_presentation()
                                        : kavu::slides::blank_presentation())
               ? 0
               : 1;
  if (((cmd == "model" || cmd == "report") && argc == 3) || (cmd == "save" && argc == 5)) {
    auto p = kavu::slides::Presentation::open(read(argv[2]));
    if (!p) {
      std::cerr << argv[2] << ": " << p.message() << "\n";
      return 1;
    }
    if (cmd == "model") {
      std::cout << p->model_json() << "\n";
      return 0;
    }
    if (cmd == "report") {
      std::cout << p->report_json() << "\n";
      return 0;
    }
    auto edits = read(argv[3]);
    kavu::core::Report report;
    auto out = p->save(std::string(edits.begin(), edits.end()), report);
    if (!out) {
      std::cerr << out.message() << "\n";
      return 1;
    }
    return write(argv[4], *out) ? 0 : 1;
  }
  std::cerr
      << "usage: kavu-slides-tool model|report in.pptx | save in.pptx edits.json out.pptx | demo "
         "out.pptx | blank out.pptx\n";
  return 2;
}
