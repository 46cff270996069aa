// kavu-word-text in.docx [out.docx]: prints the document's text; with out.docx, also writes
// the document back through the engine unchanged (the corpus round-trip check). A txt, html,
// htm, rtf, odt or ott file is converted first, as the editor opens it.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "word/word.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kavu-word-text in.docx [out.docx]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  kavu::core::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name(argv[1]);
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "txt" || ext == "html" || ext == "htm" || ext == "rtf" || ext == "odt" ||
      ext == "ott" || ext == "hml") {
    auto converted =
        kavu::word::import_document(kavu::core::ByteView(bytes.data(), bytes.size()), ext);
    if (!converted) {
      std::cerr << argv[1] << ": " << converted.message() << "\n";
      return 1;
    }
    bytes = std::move(*converted);
  }
  kavu::core::ByteView view(bytes.data(), bytes.size());
  auto text = kavu::word::docx_text(view);
  if (!text) {
    std::cerr << argv[1] << ": " << text.message() << "\n";
    return 1;
  }
  std::cout << *text;
  if (argc > 2) {
    auto opened = kavu::word::open_docx(view);
    if (!opened) {
      std::cerr << argv[1] << ": " << opened.message() << "\n";
      return 1;
    }
    auto saved = kavu::word::save_docx(view, "{}");
    if (!saved) {
      std::cerr << argv[1] << ": " << saved.message() << "\n";
      return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(saved->data()),
              static_cast<std::streamsize>(saved->size()));
  }
  return 0;
}
