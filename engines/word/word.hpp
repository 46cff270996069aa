// The Word-processing engine: a docx package read into a document model the editor lays out,
// and written back so that everything the edit did not touch stays as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/report.hpp"
#include "core/result.hpp"

namespace kavu::word {

struct Opened {
  std::string model;                                       // JSON (docs/model.md describes it)
  std::vector<std::pair<std::string, core::Bytes>> media;  // picture parts the model names
  core::Report report;
};

// The engine's own ceilings (the loading guard allows up to these after consent).
inline constexpr std::uint64_t kMaxFile = 256ull << 20;
inline constexpr std::uint32_t kMaxEntries = 32768;
inline constexpr std::size_t kMaxElements = 2'400'000;

core::Result<Opened> open_docx(core::ByteView bytes);
// Writes `original` back with the edits (JSON: {"body":[...]} as the editor sends them).
core::Result<core::Bytes> save_docx(core::ByteView original, std::string_view edits_json);
// A document of another format (txt, html, htm, rtf, odt, ott) converted into a new docx: its
// text, paragraphs, headings, lists, emphasis, tables and simple pictures.
core::Result<core::Bytes> import_document(core::ByteView bytes, std::string_view format);
// A damaged archive rebuilt from what remains: the new package, what was mended (`notes`) and
// the parts that could not be kept (`lost`). Fails, naming the problem, when the document's
// text itself cannot be recovered.
struct Repaired {
  core::Bytes docx;
  std::vector<std::string> notes;
  std::vector<std::string> lost;
};
core::Result<Repaired> repair_docx(core::ByteView bytes);
// A new, empty document.
core::Bytes blank_docx();
// The document's text: paragraphs on lines, table cells on lines of their own.
core::Result<std::string> docx_text(core::ByteView bytes);

}  // namespace kavu::word
