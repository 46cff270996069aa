// The update module's pure parts: the stored settings, the status text, the
// manifest address and the first delay of the schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "update/update_check.hpp"
#include "update/update_state.hpp"

namespace {

using kavu::Settings;

// Each case feeds text to parse_settings. A filled expectation means the parse must succeed with
// that auto flag and channel, and none means it must return nothing. The cases accept two forms,
// in any surrounding whitespace. One is an object holding exactly one boolean "auto" and one
// string "channel", in either order, with unknown keys and nested values skipped. The other is a
// two-element array of a boolean and then a string. Duplicate keys, wrong types, wrong order,
// extra or missing items, stray bytes before or after, empty text and null are all refused.
TEST(UpdateSettings, ReadsOnlyTheAcceptedForms) {
  struct Case {
    std::string text;
    std::optional<std::pair<bool, std::string>> expected;  // none: the defaults
  };
  const Case cases[] = {
      {R"({"auto":false,"channel":"preview"})", {{false, "preview"}}},
      {R"( {"channel":"beta", "auto":false} )", {{false, "beta"}}},
      {R"({"x":[1,{"y":null}],"auto":true,"channel":"stable","z":1})", {{true, "stable"}}},
      {R"([false,"preview"])", {{false, "preview"}}},
      {"\n[true, \"beta\"]\n", {{true, "beta"}}},
      {R"({"auto":false})", std::nullopt},
      {R"({"auto":false,"auto":false,"channel":"preview"})", std::nullopt},
      {R"({"auto":false,"channel":"a","channel":"b"})", std::nullopt},
      {R"({"auto":"false","channel":"preview"})", std::nullopt},
      {R"({"auto":false,"channel":7})", std::nullopt},
      {R"(["preview",false])", std::nullopt},
      {R"([false,"preview",1])", std::nullopt},
      {R"([false])", std::nullopt},
      {R"({"auto":false,"channel":"preview"} x)", std::nullopt},
      {"\xEF\xBB\xBF{\"auto\":false,\"channel\":\"preview\"}", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = kavu::parse_settings(c.text);
    if (!c.expected) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->auto_mode, c.expected->first) << c.text;
    EXPECT_EQ(parsed->channel, c.expected->second) << c.text;
  }
  // The none cases stand for these values: a default-constructed Settings has auto mode on and the
  // "stable" channel.
  const Settings defaults;
  EXPECT_TRUE(defaults.auto_mode);
  EXPECT_EQ(defaults.channel, "stable");
}

// The output has no spaces and always puts auto before channel, which is one of the object forms
// the parser above accepts.
TEST(UpdateSettings, WritesTheCompactForm) {
  EXPECT_EQ(kavu::serialize_settings(true, "stable"), R"({"auto":true,"channel":"stable"})");
  EXPECT_EQ(kavu::serialize_settings(false, "preview"), R"({"auto":false,"channel":"preview"})");
}

// Unset optional fields are written as JSON null rather than left out, so the text always holds
// the same nine keys.
TEST(UpdateStatusText, HasAllNineKeysInOrder) {
  kavu::UpdateStatus status;
  status.current = "0.2.3";
  status.phase = "idle";
  status.auto_mode = true;
  status.channel = "stable";
  EXPECT_EQ(kavu::status_json(status).text,
            R"({"current":"0.2.3","phase":"idle","version":null,"notes":null,"progress":null,)"
            R"("error":null,"checked_at":null,"auto":true,"channel":"stable"})");

  // Every optional field is filled here, so the expected text also checks escaping of a newline
  // and quotes inside non-ASCII notes, the bare integer timestamp, and false for auto.
  status.phase = "downloading";
  status.version = "0.3.0-beta.1+b7";
  status.notes = "줄 하나\n\"따옴표\"";
  status.error = "e";
  status.checked_at = 1700000000;
  status.auto_mode = false;
  status.channel = "beta";
  // Finite values keep at least one decimal digit: 35 becomes "35.0" while 6.5 and 0.1 print as
  // they are. NaN and infinity become null because JSON has no literal for them.
  const std::pair<double, std::string> progress[] = {
      {0.0, "0.0"},
      {35.0, "35.0"},
      {100.0, "100.0"},
      {6.5, "6.5"},
      {0.1, "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  // Only progress changes between rounds, so each expected text differs only in the value after
  // "progress":.
  for (const auto& [value, text] : progress) {
    status.progress = value;
    EXPECT_EQ(kavu::status_json(status).text,
              R"({"current":"0.2.3","phase":"downloading","version":"0.3.0-beta.1+b7",)"
              R"("notes":"줄 하나\n\"따옴표\"","progress":)" +
                  text + R"(,"error":"e","checked_at":1700000000,"auto":false,"channel":"beta"})");
  }
}

// Trailing slashes on the base are collapsed before joining, so "suite///" gives one slash. Only
// an exact "preview" keeps its channel: "beta" and "Preview" both fall back to the stable path. An
// empty base leaves just the path.
TEST(UpdateManifest, AddressFromBaseAndChannel) {
  EXPECT_EQ(kavu::manifest_address("https://u.example/suite///", "preview"),
            "https://u.example/suite/preview/latest-mac.json");
  EXPECT_EQ(kavu::manifest_address("https://u.example/suite", "beta"),
            "https://u.example/suite/stable/latest-mac.json");
  EXPECT_EQ(kavu::manifest_address("https://u.example/suite", "Preview"),
            "https://u.example/suite/stable/latest-mac.json");
  EXPECT_EQ(kavu::manifest_address("", "stable"), "/stable/latest-mac.json");
  // The built-in base has no trailing slash, so manifest_address adds exactly one before the
  // channel.
  EXPECT_TRUE(kavu::kDefaultUpdateBase.starts_with("https://"));
  EXPECT_TRUE(kavu::kDefaultUpdateBase.ends_with("/suite"));
}

// Only an optional single plus sign followed by decimal digits that fit in 64 bits is read.
// Anything else gives the 20-second default: empty text, leading space, a minus sign, a suffix, a
// doubled sign, non-ASCII bytes, or 2^64 (one past the largest value).
TEST(UpdateSchedule, FirstDelayParsing) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"+15", 15},
      {"15", 15},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"15s", 20},
      {" 15", 20},
      {"-1", 20},
      {"+", 20},
      {"-", 20},
      {"", 20},
      {"++1", 20},
      {"99999999999999999999", 20},
      {"18446744073709551616", 20},
      {"\xff", 20},
  };
  for (const auto& [text, secs] : cases) EXPECT_EQ(kavu::first_check_secs(text), secs) << text;
  // A null pointer, as for an unset variable, also falls back to 20 seconds.
  EXPECT_EQ(kavu::first_check_secs(nullptr), 20u);
}

// Any mismatch between the running version and the release counts, not only a newer one. An older
// patch, a pre-release tag or build metadata each make version_differs true.
TEST(UpdateCompare, AnyDifferenceInTheFivePartsCounts) {
  auto release = [](const char* text) {
    fw::updater::Release r;
    r.version = text;
    // Dereferencing the parse result assumes every literal passed in is valid semver.
    r.semver = *fw::SemVer::parse(text);
    return r;
  };
  const auto running = *fw::SemVer::parse("0.2.3");
  EXPECT_FALSE(kavu::version_differs(running, release("0.2.3")));
  for (const char* other : {"0.2.2", "0.2.4", "1.2.3", "0.3.3", "0.2.3-rc.1", "0.2.3+build.5"})
    EXPECT_TRUE(kavu::version_differs(running, release(other))) << other;
}

}  // namespace
