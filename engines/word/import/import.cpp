/*
 * Picks the importer for a file by its format name, compared case-insensitively, after refusing
 * any input larger than kMaxFile; a name with no importer fails with a message that carries the
 * lowered name.
 */
#include <algorithm>
#include <string>

#include "word/import/builder.hpp"
#include "word/word.hpp"

namespace kavu::word {

core::Result<core::Bytes> import_document(core::ByteView bytes, std::string_view format) {
  std::string f(format);
  std::transform(f.begin(), f.end(), f.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The size check comes before any format test, so an oversized file fails whatever its format.
  if (bytes.size() > kMaxFile)
    return core::fail("Word 문서 엔진이 파일 하나를 256 MiB까지만 읽을 수 있습니다");
  if (f == "txt") return import_text(bytes);
  if (f == "html" || f == "htm") return import_html(bytes);
  if (f == "rtf") return import_rtf(bytes);
  if (f == "odt" || f == "ott") return import_odt(bytes);
  if (f == "hml") return import_hml(bytes);
  return core::fail("no conversion for this format: " + f);
}

}  // namespace kavu::word
