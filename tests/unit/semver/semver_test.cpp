/*
 * Checks fw::SemVer against the Semantic Versioning grammar and precedence rules. Valid strings
 * must parse and print back unchanged, and invalid ones must be refused with a message starting
 * "invalid semver". <=> must order by precedence, while == also compares build metadata. parse
 * returns an expected-like result holding either a version or an error string.
 */
#include "fw/semver.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SemVer, ValidVersionsRoundTrip) {
  // Includes the largest 64-bit major number and a pre-release number far past 64 bits; both must
  // be accepted and round-trip exactly.
  const std::string_view valid[] = {
      "0.0.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-beta",
      "1.0.0-alpha.beta",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
      "1.0.0-rc.1+build.1",
      "2.0.0-rc.1+build.123",
      "1.2.3-beta",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3-SNAPSHOT-123",
      "2.0.0+build.1848",
      "2.0.1-alpha.1227",
      "1.0.0-alpha+beta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.2.3----R-S.12.9.1--.12+meta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "1.0.0-0A.is.legal",
      "1.0.0+001",
      "18446744073709551615.0.0",
      "1.0.0-99999999999999999999999999",
  };
  for (const auto text : valid) {
    const auto version = fw::SemVer::parse(text);
    ASSERT_TRUE(version.has_value()) << text << ": " << version.error();
    // to_string must rebuild the exact text, so build identifiers such as "001" are kept as
    // written.
    EXPECT_EQ(version->to_string(), text);
  }
}

TEST(SemVer, PartsAreSplitOut) {
  const auto version = fw::SemVer::parse("1.2.3-rc.1+build.5");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 3u);
  // Pre-release and build parts are split on dots, and their identifiers are kept as strings even
  // when they are numeric.
  EXPECT_EQ(version->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(version->build, (std::vector<std::string>{"build", "5"}));
}

TEST(SemVer, InvalidVersionsAreRefusedWithAReason) {
  // Leading zeros are refused in the three numbers and in numeric pre-release identifiers, but
  // "1.0.0+001" above shows they are allowed in build metadata. 18446744073709551616 is one past
  // the 64-bit limit.
  const std::string_view invalid[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1.2.3-0123",
      "1.2.3-0123.0123",
      "1.1.2+.123",
      "+invalid",
      "-invalid",
      "-invalid+invalid",
      "-invalid.01",
      "alpha",
      "alpha.beta",
      "alpha.1",
      "1.0.0-alpha_beta",
      "1.0.0-alpha..",
      "1.0.0-alpha..1",
      "1.0.0-alpha...1",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "1.2.3.DEV",
      "1.2-SNAPSHOT",
      "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
      "1.2-RC-SNAPSHOT",
      "-1.0.3-gamma+b7718",
      "+justmeta",
      "9.8.7+meta+meta",
      "9.8.7-whatever+meta+meta",
      "1.0.0-",
      "1.0.0+",
      " 1.0.0",
      "v1.0.0",
      "1.0.0-é",
      "18446744073709551616.0.0",
      "99999999999999999999999.999999999999999999.99999999999999999",
  };
  for (const auto text : invalid) {
    const auto version = fw::SemVer::parse(text);
    // The streamed message is built only when the assertion fails, that is, when a value is
    // present, so the dereference happens only then.
    ASSERT_FALSE(version.has_value()) << text << " parsed as " << version->to_string();
    EXPECT_TRUE(version.error().starts_with("invalid semver")) << version.error();
  }
  // One exact message pins the format: the quoted input followed by the specific reason.
  EXPECT_EQ(fw::SemVer::parse("01.0.0").error(),
            "invalid semver \"01.0.0\": major version has a leading zero");
}

TEST(SemVer, PrecedenceFollowsTheStandard) {
  const std::string_view ordered[] = {
      "0.9.99",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.1.0",
      "2.0.0",
      "10.0.0",
  };
  std::vector<fw::SemVer> versions;
  // value() throws if any listed string fails to parse, which fails the test.
  for (const auto text : ordered) versions.push_back(fw::SemVer::parse(text).value());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // Comparing every pair, each with itself included, checks <=> against list position. For
      // example, 1.0.0-10 follows 1.0.0-2 because numeric identifiers compare as numbers, and they
      // sort before alphanumeric ones.
      EXPECT_EQ(versions[i] <=> versions[j], i <=> j) << ordered[i] << " vs " << ordered[j];
    }
  }
}

TEST(SemVer, BuildMetadataCountsForEqualityOnly) {
  const auto a = fw::SemVer::parse("1.0.0-rc.1+build.1").value();
  const auto b = fw::SemVer::parse("1.0.0-rc.1+build.2").value();
  // Precedence ignores metadata, so <=> reports equal and < is false, yet == still sees the
  // different build identifiers.
  EXPECT_EQ(a <=> b, std::strong_ordering::equal);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a, fw::SemVer::parse("1.0.0-rc.1+build.1").value());
}

TEST(SemVer, LongNumericPreReleaseIdentifiersCompareAsNumbers) {
  // Both numbers exceed 64 bits, yet the 21-digit one must rank higher, and any numeric identifier
  // must still sort before the alphanumeric "a".
  const auto small = fw::SemVer::parse("1.0.0-99999999999999999999").value();
  const auto large = fw::SemVer::parse("1.0.0-100000000000000000000").value();
  EXPECT_LT(small, large);
  EXPECT_LT(large, fw::SemVer::parse("1.0.0-a").value());
}

}  // namespace
