// The PNG files of the window icons, assembled into the program as they are
// on disk (see icons.cmake).
#include "docwin/icon_data.hpp"

#define KAVU_ICON_BLOB(name, file)                      \
  asm(".pushsection .rodata\n"                          \
      ".global " #name                                  \
      "_start\n"                                        \
      ".global " #name                                  \
      "_end\n"                                          \
      ".balign 16\n" #name                              \
      "_start:\n"                                       \
      ".incbin \"" KAVU_ICONS_DIR "/" file "\"\n" #name \
      "_end:\n"                                         \
      ".popsection\n");                                 \
  extern "C" const unsigned char name##_start[];        \
  extern "C" const unsigned char name##_end[];

KAVU_ICON_BLOB(kavu_icon_writer, "writer-256.png")
KAVU_ICON_BLOB(kavu_icon_spread, "spread-256.png")
KAVU_ICON_BLOB(kavu_icon_present, "present-256.png")
KAVU_ICON_BLOB(kavu_icon_pdf, "pdf-256.png")
KAVU_ICON_BLOB(kavu_icon_suite, "suite-512.png")

namespace kavu {

namespace {
std::span<const unsigned char> blob(const unsigned char* start, const unsigned char* end) {
  return {start, static_cast<std::size_t>(end - start)};
}
}  // namespace

std::span<const unsigned char> icon_png(IconKind kind) {
  switch (kind) {
    case IconKind::kWriter:
      return blob(kavu_icon_writer_start, kavu_icon_writer_end);
    case IconKind::kSpread:
      return blob(kavu_icon_spread_start, kavu_icon_spread_end);
    case IconKind::kPresent:
      return blob(kavu_icon_present_start, kavu_icon_present_end);
    case IconKind::kPdf:
      return blob(kavu_icon_pdf_start, kavu_icon_pdf_end);
    case IconKind::kSuite:
      break;
  }
  return blob(kavu_icon_suite_start, kavu_icon_suite_end);
}

}  // namespace kavu
