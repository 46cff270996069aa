// kavu-word-roundtrip in.docx out.docx [text]: writes the document back through the engine as
// the editor saves it: unchanged, or with `text` typed at the end of its first paragraph that
// has text and no field code (every other block kept by number, as the editor sends them).
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/json.hpp"
#include "word/word.hpp"

using kavu::core::JsonValue;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kavu-word-roundtrip in.docx out.docx [text]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  kavu::core::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kavu::core::ByteView view(bytes.data(), bytes.size());
  auto opened = kavu::word::open_docx(view);
  if (!opened) {
    std::cerr << argv[1] << ": " << opened.message() << "\n";
    return 1;
  }
  std::string edits = "{}";
  if (argc > 3) {
    auto model = kavu::core::parse_json(opened->model, 512);
    if (!model) {
      std::cerr << argv[1] << ": " << model.message() << "\n";
      return 1;
    }
    std::string body;
    bool edited = false;
    for (const auto& b : (*model)["body"].array) {
      if (!body.empty()) body += ",";
      const JsonValue* last = nullptr;
      // A paragraph inside or around a field's code is passed over: text typed there would be
      // part of the code.
      bool field = false;
      if (!edited && b["t"].str() == "p") {
        for (const auto& it : b["c"].array) {
          const auto& kind = it["kind"].str();
          field = field || kind == "fldChar" || kind == "instrText";
          if (it["t"].str() == "text") last = &it;
        }
      }
      if (field) last = nullptr;
      if (!last) {
        body += "{\"keep\":" + b["k"].dump() + "}";
        continue;
      }
      JsonValue p = b;
      JsonValue typed = *last;
      typed.object["s"].string = argv[3];
      p.object["c"].array.push_back(std::move(typed));
      body += p.dump();
      edited = true;
    }
    if (!edited) {
      body +=
          std::string(body.empty() ? "" : ",") +
          "{\"t\":\"p\",\"k\":-1,\"c\":[{\"t\":\"text\",\"s\":" + kavu::core::json_quote(argv[3]) +
          "}]}";
    }
    edits = "{\"body\":[" + body + "]}";
  }
  auto saved = kavu::word::save_docx(view, edits);
  if (!saved) {
    std::cerr << argv[1] << ": " << saved.message() << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(saved->data()),
            static_cast<std::streamsize>(saved->size()));
  return out ? 0 : 1;
}
