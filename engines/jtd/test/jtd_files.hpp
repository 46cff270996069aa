// A small writer of Ichitaro test files of our own, since no sample files are public: text
// bodies token by token, the compound file around them, an -lh5- packer (fixed 9-bit literal
// and length codes, greedy matches) and LHA archives of header levels 0 to 2.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"

namespace kavu::jtd::testing {

using core::Bytes;

class Body {
 public:
  Body& text(const std::string& utf8);
  Body& unit(char16_t u);
  Body& para() { return unit(0x000D); }
  Body& br() { return unit(0x000A); }
  Body& tab() { return unit(0x0009); }
  Body& page() { return unit(0x000C); }
  Body& segment(std::uint16_t kind, const Bytes& payload);
  Body& attr(std::uint16_t flags, std::uint16_t half_points = 0, std::uint32_t color = 0xFFFFFFFF);
  Body& align(std::uint16_t a);
  Body& picture(const std::string& path);
  Body& inline_text(const std::string& utf8);
  Body& keep(std::uint32_t token);
  // The whole stream: magic, header size, header, body.
  Bytes stream(const Bytes& header = {}) const;

 private:
  Bytes body_;
};

Bytes make_cfb(const std::vector<std::pair<std::string, Bytes>>& streams);
Bytes make_jtd(const Bytes& text_stream,
               const std::vector<std::pair<std::string, Bytes>>& more = {});
Bytes lh5_pack(const Bytes& data);
Bytes lha_archive(const Bytes& data, int level, bool compress, const std::string& name = "doc.jtd");
Bytes tiny_png();
// The document the tests and the editor's page tests use: headings, breaks, formatting, a
// picture, an unreadable picture, an unknown segment, inline text, a page break.
Bytes sample_document();
Bytes sample_text();  // its DocumentText stream
// A document of `pages` short paragraphs, each after a page break but the first: that many pages.
Bytes paged_document(int pages);
// Running text of every kind the page breaks into lines differently (Japanese, Korean words,
// English words, a long word, larger type, line breaks and tabs, empty lines), `rounds` times.
Bytes flowing_document(int rounds);

}  // namespace kavu::jtd::testing
