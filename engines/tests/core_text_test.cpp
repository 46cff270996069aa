#include <gtest/gtest.h>

#include "core/encoding.hpp"
#include "core/json.hpp"
#include "core/report.hpp"

using namespace kavu::core;

namespace {

Bytes b(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

}  // namespace

TEST(Encoding, CodePagesDecodeToUtf8) {
  struct Case {
    int cp;
    Bytes in;
    std::string want;
  } cases[] = {
      {949, b({0xC7, 0xD1, 0xB1, 0xDB}), "한글"},
      {949, b({0x81, 0x41}), "갂"},  // an extended Unified Hangul syllable
      {932, b({0x93, 0xFA, 0x96, 0x7B, 0xB1}), "日本ｱ"},
      {932, b({0x5C}), "\\"},
      {1252, b({0x80, 0x41, 0xE9}), "€Aé"},
      {1250, b({0x8A, 0xB9}), "Šą"},
      {1251, b({0xC0, 0xFF}), "Ая"},
      {1253, b({0xC1}), "Α"},
      {1254, b({0xD0}), "Ğ"},
      {1255, b({0xE0}), "א"},
      {1256, b({0xC7}), "ا"},
      {1257, b({0xC0}), "Ą"},
      {1258, b({0xCC}), "\xCC\x80"},  // combining grave accent
      {kCpMacRoman, b({0x8A}), "ä"},
      {949, b({0x41, 0xC7}), "A\xEF\xBF\xBD"},  // a lead byte cut off at the end
      {99999, b({0x80}), "€"},                  // unknown pages read as Windows-1252
  };
  for (const auto& c : cases) EXPECT_EQ(decode_codepage(c.in, c.cp), c.want) << c.cp;
}

TEST(Encoding, Utf16AndUtf8) {
  EXPECT_EQ(utf16le_to_utf8(b({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00})),
            "\xF0\x9F\x98\x80"
            "A");
  EXPECT_EQ(utf16le_to_utf8(b({0x3D, 0xD8, 0x41, 0x00})),
            "\xEF\xBF\xBD"
            "A");  // lone surrogate
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("가\xF0\x9F\x98\x80z")), "가\xF0\x9F\x98\x80z");
  struct Case {
    std::string in;
    bool valid;
    std::string clean;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"a\xE2\x82", false, "a\xEF\xBF\xBD"},                            // cut short
      {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(sanitize_utf8(c.in), c.clean) << c.in;
  }
}

TEST(Report, JsonListsIssuesAndCapsRepeats) {
  Report r;
  r.set("format", "xls");
  r.dropped("xls.chart", "Sheet1", "Chart \"A\"\nnot converted");
  for (int i = 0; i < 60; ++i) r.approximated("xls.font", "Sheet1!A1", "x");
  EXPECT_EQ(r.issues().size(), 1 + Report::kPerCode);
  std::string j = r.to_json();
  EXPECT_NE(j.find("\"format\":\"xls\""), std::string::npos);
  EXPECT_NE(j.find("{\"kind\":\"dropped\",\"code\":\"xls.chart\",\"where\":\"Sheet1\","
                   "\"message\":\"Chart \\\"A\\\"\\nnot converted\"}"),
            std::string::npos);
  EXPECT_NE(j.find("\"omitted\":{\"xls.font\":10}"), std::string::npos);
}

TEST(Json, FlatObjects) {
  auto o = parse_flat_json_object(R"({"mode":"best-effort", "n": 3, "x":{"a":[1,"}"]},
    "name":"\u d55c"})");
  EXPECT_FALSE(o.ok());  // a malformed escape is refused, not guessed
  o = parse_flat_json_object(
      R"({"mode":"best-effort", "n": 3, "x":{"a":[1,"}"]},"f":"\ud55c\u0041"})");
  ASSERT_TRUE(o.ok()) << o.message();
  EXPECT_EQ(o->at("mode"), "best-effort");
  EXPECT_EQ(o->at("n"), "3");
  EXPECT_EQ(o->at("f"), "한A");
  EXPECT_FALSE(parse_flat_json_object("[1]").ok());
}

TEST(Json, StringsEscapesAndSurrogates) {
  struct Case {
    const char* json;
    const char* text;  // nullptr: refused
  };
  const Case cases[] = {
      {R"("\ud55c\u0041")", "\xED\x95\x9C\x41"},
      {R"("\ud83d\ude00!")", "\xF0\x9F\x98\x80!"},        // a pair is one character
      {R"("\ud800x")", "\xEF\xBF\xBDx"},                  // a high half alone
      {R"("\ud800\u0041")", "\xEF\xBF\xBD\x41"},          // ... followed by another escape
      {R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // halves in the wrong order
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u12")", nullptr},
      {R"("\uzzzz")", nullptr},
      {R"("open)", nullptr},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.json);
    if (!c.text) {
      EXPECT_FALSE(v.ok()) << c.json;
      continue;
    }
    ASSERT_TRUE(v.ok()) << c.json << ": " << v.message();
    EXPECT_EQ(v->str(), c.text) << c.json;
  }
}

TEST(Json, DocumentsAndLimits) {
  auto v = parse_json(R"( {"a":[1,-2.5e1,true,null,{"b":"c"}],"a2":{},"d":1,"d":2} )");
  ASSERT_TRUE(v.ok()) << v.message();
  EXPECT_EQ((*v)["a"].array.size(), 5u);
  EXPECT_EQ((*v)["a"].array[1].num(), -25);
  EXPECT_TRUE((*v)["a"].array[2].boolean);
  EXPECT_TRUE((*v)["a"].array[3].is_null());
  EXPECT_EQ((*v)["a"].array[4].string_or("b"), "c");
  EXPECT_EQ(v->number_or("d", 0), 2);  // a repeated name keeps its last value
  EXPECT_EQ(v->get("missing"), nullptr);
  EXPECT_EQ(parse_json(v->dump())->dump(), v->dump());
  for (const char* bad : {"", "[1,]", "{\"a\" 1}", "[1] 2", "01x", "tru", "{1:2}"})
    EXPECT_FALSE(parse_json(bad).ok()) << bad;
  EXPECT_TRUE(parse_json(std::string(65, '[') + std::string(65, ']')).ok());
  EXPECT_FALSE(parse_json(std::string(66, '[') + std::string(66, ']')).ok());
}

#include "core/colour.hpp"

TEST(Colour, SpreadsheetTintsAndHsl) {
  // Theme colours as the tint of a cell's colour shows them (the fractions a file stores).
  struct Case {
    std::uint32_t rgb;
    double tint;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0x4472C4, 0.3999755851924192, 0x8FAADC},  {0x4472C4, -0.249977111117893, 0x2F5597},
      {0xFFFFFF, -0.1499984740745262, 0xD9D9D9}, {0x000000, 0.5, 0x808080},
      {0xED7D31, 0.7999816888943144, 0xFBE5D6},  {0x123456, 0, 0x123456},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_tint(c.rgb, c.tint), c.want) << std::hex << c.rgb << " " << c.tint;
  for (std::uint32_t rgb : {0xFF0000u, 0x00FF80u, 0x336699u, 0x7F7F7Fu, 0xFEDCBAu})
    EXPECT_EQ(join_rgb(from_hsl(to_hsl(split_rgb(rgb)))), rgb) << std::hex << rgb;
}

#include "core/crypto.hpp"

TEST(Crypto, KnownVectors) {
  auto hex = [](auto d) {
    std::string s;
    char buf[3];
    for (auto c : d) std::snprintf(buf, sizeof buf, "%02x", c), s += buf;
    return s;
  };
  EXPECT_EQ(hex(md5(as_bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(md5(as_bytes(std::string(100, 'a')))), "36a92cc94a9e0fa21f625f8bfb007adf");
  EXPECT_EQ(hex(sha1(as_bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1(as_bytes(std::string(1000, 'a')))),
            "291e9a6c66994949b57ba5e650361e98fc36b1ba");
  Bytes text = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  Rc4(as_bytes("Key")).apply(text.data(), text.size());
  EXPECT_EQ(hex(text), "bbf316e8d940af0ad3");
}
