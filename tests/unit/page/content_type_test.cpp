/*
 * Tests content_type_for, which picks a page's MIME type from its path and the first bytes of its
 * body. The cases show the order of decisions. An svg path decides outright. Otherwise a
 * recognized byte signature or HTML opening tag wins. Only then does the extension table decide,
 * giving text/html for any extension it lacks. type_of adapts a string to the byte span the
 * function takes.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fw/page_road.hpp"

namespace {

std::string type_of(std::string_view path, std::string_view head) {
  // The span uses head.size(), so embedded zero bytes in the signatures are kept.
  const auto* data = reinterpret_cast<const std::uint8_t*>(head.data());
  return fw::content_type_for(path, std::span(data, head.size()));
}

using namespace std::literals;

// "plain text" matches no signature, so the extension after the last dot decides: "a.tar.json"
// uses json. Extensions absent from the table, such as wasm and png, fall back to text/html, as do
// names with no extension or an empty one.
TEST(ContentType, ExtensionTableDecidesWhenNoSignatureMatches) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  const Case cases[] = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.wasm", "text/html"},
      {"a.png", "text/html"},
      {"writer", "text/html"},
      {"index.html", "text/html"},
      {"v/1.2/app", "text/html"},
      {"a.tar.json", "application/json"},
      {"a.", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_of(c.path, "plain text"), c.type) << c.path;
}

TEST(ContentType, SignaturesWinOverTheExtension) {
  struct Case {
    std::string_view head;
    std::string_view type;
  };
  // A zip local header followed by 26 zero bytes and then member names. The names after the header
  // tell OOXML and ODF apart from a plain zip.
  const std::string zip_ooxml =
      "PK\x03\x04"s + std::string(26, '\0') + "[Content_Types].xml....word/document.xml";
  const std::string odt =
      "PK\x03\x04"s + std::string(26, '\0') + "mimetypeapplication/vnd.oasis.opendocument.text";
  // A 512-byte tar header carrying the ustar magic at offset 257.
  std::string tar(512, '\0');
  tar.replace(257, 5, "ustar");
  // Every case is looked up under a .json path, so each match shows the signature overrode the
  // extension. The two CA FE BA BE heads differ only in the bytes that follow and map to different
  // types.
  const Case cases[] = {
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\0\0\x01\0\x01\0\x10\x10"sv, "image/vnd.microsoft.icon"},
      {"wOFF\0\x01\0\0"sv, "application/font-woff"},
      {"wOF2\0\x01\0\0"sv, "application/font-woff"},
      {"\0\x01\0\0\0\x0F\0\x80"sv, "application/font-sfnt"},
      {"OTTO\0\x0B\0\x80"sv, "application/font-sfnt"},
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"GIF89a\x01\0"sv, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "sv, "audio/x-wav"},
      {"\0\0\0\x1C\x66typavif\0\0\0\0"sv, "image/avif"},
      {"\0\0\0\x18\x66typisom\0\0\0\0"sv, "video/mp4"},
      {"\0\0\x01\0\x66typisom\0\0\0\0"sv, "video/mp4"},
      {"\x7F\x45LF\x02\x01\x01\0"sv, "application/x-executable"},
      {"\xFD\x37zXZ\0\0\x04"sv, "application/x-xz"},
      {"MZ\x90\0"sv, "application/vnd.microsoft.portable-executable"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"sv, "video/x-matroska"},
      {"\xCA\xFE\xBA\xBE\0\0\0\x34"sv, "application/java"},
      {"\xCA\xFE\xBA\xBE\0\0\0\x02"sv, "application/x-mach-binary"},
      {"\x1F\x8B\x08\0"sv, "application/gzip"},
      {"7z\xBC\xAF\x27\x1C\0\x04"sv, "application/x-7z-compressed"},
      {"Rar!\x1A\x07\x01\0"sv, "application/vnd.rar"},
      {zip_ooxml, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {odt, "application/vnd.oasis.opendocument.text"},
      {"PK\x03\x04\x14\0\0\0"sv, "application/zip"},
      {tar, "application/x-tar"},
      {"#!AMR\n"sv, "audio/amr"},
      {"#!/bin/sh\necho hi\n"sv, "text/x-shellscript"},
      {"<?xml version=\"1.0\"?><a/>"sv, "text/xml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(type_of("file.json", c.head), c.type) << c.type;
  }
}

// Whitespace before the tag is skipped, but any other leading byte, as in "x<html>", prevents a
// match. A known tag must be followed by a terminating byte. When no tag matches, the js path
// gives text/javascript.
TEST(ContentType, HtmlIsRecognisedByItsOpeningTag) {
  struct Case {
    std::string_view head;
    bool html;
  };
  const Case cases[] = {
      {"<!DOCTYPE html>", true},
      {"<!doctype HTML>", true},
      {"  \r\n\t<html lang=ko>", true},
      {"<HEAD>", true},
      {"<script>x()</script>", true},
      {"<p>", true},
      {"<!-- note -->", true},
      {"<b>", true},
      {"<body", false},  // no tag-terminating byte yet
      {"<br/>", false},
      {"<abbr>", false},
      {"<bogus>", false},
      {"html", false},
      {"x<html>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(type_of("a.js", c.head), c.html ? "text/html" : "text/javascript") << c.head;
  }
}

// For an svg path the extension wins over both the XML signature and an HTML tag. The same XML
// body under an xml path gives text/xml.
TEST(ContentType, SvgPathsSkipTheSignatures) {
  EXPECT_EQ(type_of("icons/logo.svg", "<?xml version=\"1.0\"?><svg/>"), "image/svg+xml");
  EXPECT_EQ(type_of("icons/logo.svg", "<html>"), "image/svg+xml");
  EXPECT_EQ(type_of("icons/logo.xml", "<?xml version=\"1.0\"?><svg/>"), "text/xml");
}

// Heads shorter than a signature, including empty ones, do not match, so the extension decides. A
// txt head starting with "BM" still gives text/plain.
TEST(ContentType, ShortOrEmptyInputFallsBackToTheExtension) {
  EXPECT_EQ(type_of("a.css", ""), "text/css");
  EXPECT_EQ(type_of("a.css", "\x89PN"), "text/css");
  EXPECT_EQ(type_of("a.css", "\0as"sv), "text/css");
  EXPECT_EQ(type_of("a.txt", "BM is a text"), "text/plain");
}

}  // namespace
