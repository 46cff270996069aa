// Content types of served files. The first bytes decide where they are
// recognisable (a WebAssembly module must arrive as "application/wasm" even
// though its name says nothing); otherwise the extension does, and anything
// unknown is served as a page.
//
// The signatures are a table: each row is up to three byte runs at fixed
// offsets, all of which must match, plus an optional test for the formats a
// fixed run cannot tell apart. Rows are tried in order, so the more specific
// row of a shared container (an office document inside a zip, a WebM file
// inside Matroska) comes before the general one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fw/page_road.hpp"

namespace fw {
namespace {

using namespace std::string_view_literals;
using ByteView = std::span<const std::uint8_t>;

struct Run {
  std::size_t offset = 0;
  std::string_view bytes;
};

struct Signature {
  std::string_view type;
  std::array<Run, 3> runs{};
  bool (*test)(ByteView) = nullptr;
};

bool has_run(ByteView data, const Run& run) {
  if (run.bytes.empty()) return true;
  if (data.size() < run.offset || data.size() - run.offset < run.bytes.size()) return false;
  return std::equal(run.bytes.begin(), run.bytes.end(), data.begin() + run.offset,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool contains(ByteView data, std::string_view needle) {
  const auto* first = reinterpret_cast<const char*>(data.data());
  std::string_view haystack(first, data.size());
  return haystack.find(needle) != std::string_view::npos;
}

std::uint32_t be32(ByteView data, std::size_t offset) {
  return std::uint32_t{data[offset]} << 24 | std::uint32_t{data[offset + 1]} << 16 |
         std::uint32_t{data[offset + 2]} << 8 | std::uint32_t{data[offset + 3]};
}

// CA FE BA BE opens both Java classes and universal Mach-O binaries. A class
// file continues with its version (major 45 and up); a universal binary with
// its count of architectures, which is small.
bool java_class(ByteView data) { return data.size() >= 8 && be32(data, 4) >= 45; }
bool universal_binary(ByteView data) { return data.size() >= 8 && be32(data, 4) < 45; }

// The OOXML formats are zip files whose part names tell them apart.
bool ooxml_with(ByteView data, std::string_view folder) {
  return contains(data, "[Content_Types].xml"sv) && contains(data, folder);
}
bool docx(ByteView data) { return ooxml_with(data, "word/"sv); }
bool xlsx(ByteView data) { return ooxml_with(data, "xl/"sv); }
bool pptx(ByteView data) { return ooxml_with(data, "ppt/"sv); }

// Matroska names its flavour in the EBML header's DocType element.
bool webm(ByteView data) {
  return contains(data.first(std::min<std::size_t>(data.size(), 64)), "\x42\x82\x84webm"sv);
}

char ascii_upper(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// A page: one of the usual opening tags, in any case, after optional
// whitespace and followed by a space or ">" (the tag-terminating byte).
bool html(ByteView data) {
  static constexpr std::string_view kTags[] = {"<!DOCTYPE HTML",
                                               "<HTML",
                                               "<HEAD",
                                               "<SCRIPT",
                                               "<IFRAME",
                                               "<H1",
                                               "<DIV",
                                               "<FONT",
                                               "<TABLE",
                                               "<A",
                                               "<STYLE",
                                               "<TITLE",
                                               "<B",
                                               "<BODY",
                                               "<BR",
                                               "<P",
                                               "<!--"};
  std::size_t start = 0;
  while (start < data.size() && (data[start] == ' ' || data[start] == '\t' || data[start] == '\n' ||
                                 data[start] == '\r' || data[start] == '\f')) {
    ++start;
  }
  const ByteView rest = data.subspan(start);
  return std::ranges::any_of(kTags, [&](std::string_view tag) {
    if (rest.size() <= tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (ascii_upper(rest[i]) != tag[i]) return false;
    }
    const std::uint8_t next = rest[tag.size()];
    return next == ' ' || next == '>';
  });
}

bool xml(ByteView data) {
  std::size_t start = 0;
  while (start < data.size() && (data[start] == ' ' || data[start] == '\t' || data[start] == '\n' ||
                                 data[start] == '\r')) {
    ++start;
  }
  return has_run(data.subspan(start), {0, "<?xml"sv});
}

// ISO base media files (MP4, QuickTime, HEIF, AVIF) name their major brand in
// the "ftyp" box at offset 4.
constexpr Signature brand(std::string_view type, std::string_view major) {
  return {type, {Run{4, "ftyp"sv}, Run{8, major}}};
}

constexpr std::string_view kOdText = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kOdSheet = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOdSlides = "application/vnd.oasis.opendocument.presentation";
constexpr std::string_view kOdDrawing = "application/vnd.oasis.opendocument.graphics";
constexpr std::string_view kZip = "PK\x03\x04"sv;

constexpr Signature kSignatures[] = {
    {"application/wasm", {Run{0, "\0asm"sv}}},

    // Executables and byte code.
    {"application/vnd.microsoft.portable-executable", {Run{0, "MZ"sv}}},
    {"application/x-executable", {Run{0, "\x7F\x45LF"sv}}},
    {"application/java", {Run{0, "\xCA\xFE\xBA\xBE"sv}}, java_class},
    {"application/x-mach-binary", {Run{0, "\xCA\xFE\xBA\xBE"sv}}, universal_binary},
    {"application/x-mach-binary", {Run{0, "\xFE\xED\xFA\xCE"sv}}},
    {"application/x-mach-binary", {Run{0, "\xFE\xED\xFA\xCF"sv}}},
    {"application/x-mach-binary", {Run{0, "\xCE\xFA\xED\xFE"sv}}},
    {"application/x-mach-binary", {Run{0, "\xCF\xFA\xED\xFE"sv}}},
    {"application/vnd.android.dex", {Run{0, "dex\n"sv}}},
    {"application/vnd.android.dey", {Run{0, "dey\n"sv}}},
    {"application/x-llvm", {Run{0, "BC\xC0\xDE"sv}}},
    {"application/x-shockwave-flash", {Run{0, "FWS"sv}}},
    {"application/x-shockwave-flash", {Run{0, "CWS"sv}}},
    {"application/x-shockwave-flash", {Run{0, "ZWS"sv}}},
    {"application/x-google-chrome-extension", {Run{0, "Cr24"sv}}},
    {"application/vnd.sqlite3", {Run{0, "SQLite format 3\0"sv}}},

    // ISO base media files, pictures and sound as well as video. They come
    // before the icon, whose four bytes could also open a 256-byte "ftyp" box.
    brand("video/mp4", "isom"sv),
    brand("video/mp4", "iso2"sv),
    brand("video/mp4", "mp41"sv),
    brand("video/mp4", "mp42"sv),
    brand("video/mp4", "avc1"sv),
    brand("video/mp4", "dash"sv),
    brand("video/mp4", "mmp4"sv),
    brand("video/x-m4v", "M4V "sv),
    brand("video/quicktime", "qt  "sv),
    brand("video/3gpp", "3gp"sv),
    brand("video/3gpp2", "3g2"sv),
    brand("audio/mp4", "M4A "sv),
    brand("audio/mp4", "M4B "sv),
    brand("image/avif", "avif"sv),
    brand("image/avif", "avis"sv),
    brand("image/heic", "heic"sv),
    brand("image/heic", "heix"sv),
    brand("image/heif", "mif1"sv),
    brand("image/heif", "msf1"sv),

    // Pictures.
    {"image/png", {Run{0, "\x89PNG\r\n\x1A\n"sv}}},
    {"image/jpeg", {Run{0, "\xFF\xD8\xFF"sv}}},
    {"image/jp2", {Run{0, "\0\0\0\x0CjP  \r\n\x87\n"sv}}},
    {"image/jxl", {Run{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}}},
    {"image/jxl", {Run{0, "\xFF\x0A"sv}}},
    {"image/gif", {Run{0, "GIF87a"sv}}},
    {"image/gif", {Run{0, "GIF89a"sv}}},
    {"image/webp", {Run{0, "RIFF"sv}, Run{8, "WEBP"sv}}},
    {"image/x-canon-cr2", {Run{0, "II*\0"sv}, Run{8, "CR"sv}}},
    {"image/tiff", {Run{0, "II*\0"sv}}},
    {"image/tiff", {Run{0, "MM\0*"sv}}},
    // The reserved words of a bitmap's file header are zero; "BM" alone
    // would claim any text that happens to begin with those letters.
    {"image/bmp", {Run{0, "BM"sv}, Run{6, "\0\0\0\0"sv}}},
    {"image/vnd.microsoft.icon", {Run{0, "\0\0\x01\0"sv}}},
    {"image/vnd.adobe.photoshop", {Run{0, "8BPS"sv}}},
    {"image/vnd.ms-photo", {Run{0, "II\xBC"sv}}},
    {"image/vnd.djvu", {Run{0, "AT&TFORM"sv}, Run{12, "DJV"sv}}},
    {"image/x-exr", {Run{0, "\x76\x2F\x31\x01"sv}}},
    {"image/vnd.ms-dds", {Run{0, "DDS "sv}}},
    {"image/qoi", {Run{0, "qoif"sv}}},

    // Video.
    {"video/quicktime", {Run{4, "moov"sv}}},
    {"video/webm", {Run{0, "\x1A\x45\xDF\xA3"sv}}, webm},
    {"video/x-matroska", {Run{0, "\x1A\x45\xDF\xA3"sv}}},
    {"video/x-msvideo", {Run{0, "RIFF"sv}, Run{8, "AVI "sv}}},
    {"video/x-ms-wmv", {Run{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"sv}}},
    {"video/mpeg", {Run{0, "\0\0\x01\xBA"sv}}},
    {"video/mpeg", {Run{0, "\0\0\x01\xB3"sv}}},
    {"video/x-flv", {Run{0, "FLV\x01"sv}}},
    {"video/mp2t", {Run{0, "G"sv}, Run{188, "G"sv}, Run{376, "G"sv}}},

    // Audio.
    {"audio/midi", {Run{0, "MThd"sv}}},
    {"audio/mpeg", {Run{0, "ID3"sv}}},
    {"audio/mpeg", {Run{0, "\xFF\xFB"sv}}},
    {"audio/mpeg", {Run{0, "\xFF\xF3"sv}}},
    {"audio/mpeg", {Run{0, "\xFF\xF2"sv}}},
    {"audio/aac", {Run{0, "\xFF\xF1"sv}}},
    {"audio/aac", {Run{0, "\xFF\xF9"sv}}},
    {"audio/opus", {Run{0, "OggS"sv}, Run{28, "OpusHead"sv}}},
    {"audio/ogg", {Run{0, "OggS"sv}}},
    {"audio/x-flac", {Run{0, "fLaC"sv}}},
    {"audio/x-wav", {Run{0, "RIFF"sv}, Run{8, "WAVE"sv}}},
    {"audio/aiff", {Run{0, "FORM"sv}, Run{8, "AIF"sv}}},
    {"audio/amr", {Run{0, "#!AMR"sv}}},
    {"audio/x-ape", {Run{0, "MAC "sv}}},
    {"audio/x-wavpack", {Run{0, "wvpk"sv}}},
    {"audio/x-dsf", {Run{0, "DSD "sv}}},
    {"audio/basic", {Run{0, ".snd"sv}}},

    // Fonts.
    {"application/font-woff", {Run{0, "wOFF"sv}}},
    {"application/font-woff", {Run{0, "wOF2"sv}}},
    {"application/font-sfnt", {Run{0, "\0\x01\0\0\0"sv}}},
    {"application/font-sfnt", {Run{0, "OTTO"sv}}},
    {"font/collection", {Run{0, "ttcf"sv}}},

    // Office documents and books; the zip-based ones before the plain zip.
    {kOdText, {Run{0, kZip}, Run{30, "mimetype"sv}, Run{38, kOdText}}},
    {kOdSheet, {Run{0, kZip}, Run{30, "mimetype"sv}, Run{38, kOdSheet}}},
    {kOdSlides, {Run{0, kZip}, Run{30, "mimetype"sv}, Run{38, kOdSlides}}},
    {kOdDrawing, {Run{0, kZip}, Run{30, "mimetype"sv}, Run{38, kOdDrawing}}},
    {"application/epub+zip",
     {Run{0, kZip}, Run{30, "mimetype"sv}, Run{38, "application/epub+zip"sv}}},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     {Run{0, kZip}},
     docx},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {Run{0, kZip}}, xlsx},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     {Run{0, kZip}},
     pptx},
    {"application/x-ole-storage", {Run{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}}},
    {"application/rtf", {Run{0, "{\\rtf"sv}}},
    {"application/x-mobipocket-ebook", {Run{60, "BOOKMOBI"sv}}},
    {"application/pdf", {Run{0, "%PDF"sv}}},
    {"application/postscript", {Run{0, "%!"sv}}},

    // Archives.
    {"application/zip", {Run{0, kZip}}},
    {"application/zip", {Run{0, "PK\x05\x06"sv}}},
    {"application/zip", {Run{0, "PK\x07\x08"sv}}},
    {"application/x-tar", {Run{257, "ustar"sv}}},
    {"application/vnd.rar", {Run{0, "Rar!\x1A\x07\0"sv}}},
    {"application/vnd.rar", {Run{0, "Rar!\x1A\x07\x01\0"sv}}},
    {"application/gzip", {Run{0, "\x1F\x8B\x08"sv}}},
    {"application/x-bzip2", {Run{0, "BZh"sv}}},
    {"application/x-7z-compressed", {Run{0, "7z\xBC\xAF\x27\x1C"sv}}},
    {"application/x-xz", {Run{0, "\xFD\x37zXZ\0"sv}}},
    {"application/zstd", {Run{0, "\x28\xB5\x2F\xFD"sv}}},
    {"application/x-lz4", {Run{0, "\x04\x22\x4D\x18"sv}}},
    {"application/x-lzip", {Run{0, "LZIP"sv}}},
    {"application/x-compress", {Run{0, "\x1F\x9D"sv}}},
    {"application/x-compress", {Run{0, "\x1F\xA0"sv}}},
    {"application/vnd.ms-cab-compressed", {Run{0, "MSCF"sv}}},
    {"application/vnd.debian.binary-package", {Run{0, "!<arch>\ndebian-binary"sv}}},
    {"application/x-unix-archive", {Run{0, "!<arch>\n"sv}}},
    {"application/x-rpm", {Run{0, "\xED\xAB\xEE\xDB"sv}}},
    {"application/x-xar", {Run{0, "xar!"sv}}},
    {"application/x-cpio", {Run{0, "070707"sv}}},
    {"application/x-cpio", {Run{0, "070701"sv}}},
    {"application/x-cpio", {Run{0, "070702"sv}}},
    {"application/x-iso9660-image", {Run{0x8001, "CD001"sv}}},

    // Text.
    {"text/html", {}, html},
    {"text/xml", {}, xml},
    {"text/x-shellscript", {Run{0, "#!"sv}}},
};

std::string_view sniff(ByteView data) {
  for (const auto& signature : kSignatures) {
    const bool runs =
        std::ranges::all_of(signature.runs, [&](const Run& run) { return has_run(data, run); });
    if (runs && (!signature.test || signature.test(data))) return signature.type;
  }
  return {};
}

struct Extension {
  std::string_view extension;
  std::string_view type;
};

constexpr Extension kExtensions[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

std::string_view type_from_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& row : kExtensions) {
    if (row.extension == extension) return row.type;
  }
  return "text/html";
}

}  // namespace

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  // An SVG picture often opens like any XML file; its name is the better guide.
  if (!path.ends_with(".svg")) {
    const std::string_view sniffed = sniff(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  }
  return std::string(type_from_extension(path));
}

}  // namespace fw
