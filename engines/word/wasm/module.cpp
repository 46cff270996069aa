// The engine's WebAssembly entry, driven by wasm/worker.js. Bytes arrive as Uint8Array (embind
// reads them into std::string) and leave as fresh Uint8Array copies the worker can transfer.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "word/word.hpp"

namespace {

using emscripten::val;
using kavu::core::ByteView;

// typed_memory_view only points into the wasm heap at b; slice copies it into a Uint8Array that
// stays valid after b is freed or the heap grows, and can be transferred.
val to_js_bytes(const kavu::core::Bytes& b) {
  return val(emscripten::typed_memory_view(b.size(), b.data())).call<val>("slice");
}

// Borrows the string's bytes without copying, so the view is valid only while the argument string
// lives, that is, for the call.
ByteView view(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A failed Result comes back as an object holding just an error field, so the caller tells success
// from failure by that field.
val failure(const std::string& message) {
  val out = val::object();
  out.set("error", message);
  return out;
}

val open(const std::string& input) {
  auto opened = kavu::word::open_docx(view(input));
  if (!opened) return failure(opened.message());
  val out = val::object();
  out.set("model", opened->model);
  out.set("report", opened->report.to_json());
  val media = val::object();
  // Each picture part becomes a key of media, its path mapping to its own copied bytes.
  for (const auto& [path, bytes] : opened->media) media.set(path, to_js_bytes(bytes));
  out.set("media", media);
  return out;
}

val save(const std::string& original, const std::string& edits) {
  auto saved = kavu::word::save_docx(view(original), edits);
  if (!saved) return failure(saved.message());
  val out = val::object();
  out.set("bytes", to_js_bytes(*saved));
  return out;
}

val text(const std::string& input) {
  auto t = kavu::word::docx_text(view(input));
  if (!t) return failure(t.message());
  val out = val::object();
  out.set("text", *t);
  return out;
}

val convert(const std::string& input, const std::string& format) {
  auto converted = kavu::word::import_document(view(input), format);
  if (!converted) return failure(converted.message());
  val out = val::object();
  out.set("bytes", to_js_bytes(*converted));
  return out;
}

val repair(const std::string& input) {
  auto r = kavu::word::repair_docx(view(input));
  if (!r) return failure(r.message());
  val out = val::object();
  out.set("bytes", to_js_bytes(r->docx));
  val notes = val::array(), lost = val::array();
  for (const auto& n : r->notes) notes.call<void>("push", n);
  for (const auto& n : r->lost) lost.call<void>("push", n);
  out.set("notes", notes);
  out.set("lost", lost);
  return out;
}

// blank_docx returns bytes with no failure case, so the Uint8Array itself is returned rather than
// an object.
val blank() { return to_js_bytes(kavu::word::blank_docx()); }

}  // namespace

// These names are the ones the JavaScript side calls, each bound to the function of the same name
// above.
EMSCRIPTEN_BINDINGS(kavu_word) {
  emscripten::function("open", &open);
  emscripten::function("save", &save);
  emscripten::function("text", &text);
  emscripten::function("convert", &convert);
  emscripten::function("repair", &repair);
  emscripten::function("blank", &blank);
}
