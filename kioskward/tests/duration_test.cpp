#include <gtest/gtest.h>

#include "duration.hpp"

namespace kioskward {
namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t kMs = 1000 * 1000;
constexpr std::int64_t kS = 1000 * kMs;

TEST(Duration, ParsesValidTexts) {
    const struct {
        const char* text;
        std::int64_t nanoseconds;
    } cases[] = {
        {"0", 0},          {"+0", 0},           {"-0", 0},         {"1500ms", 1500 * kMs}, {"2s", 2 * kS},
        {"1m30s", 90 * kS}, {"1.5s", 1500 * kMs}, {".5s", 500 * kMs}, {"5.s", 5 * kS},       {"-1.5h", -5400 * kS},
        {"+2m", 120 * kS},  {"1h2m3s4ms5us6ns", 3723 * kS + 4 * kMs + 5006}, {"3\xC2\xB5s", 3000},
        {"3\xCE\xBCs", 3000}, {"100ns", 100},   {"0.000000001s", 1}, {"1.0000000001s", kS},
        {"2562047h47m16.854775807s", INT64_MAX},
    };
    for (const auto& c : cases) {
        const DurationParse parsed = parseDuration(c.text);
        ASSERT_TRUE(parsed.value.has_value()) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.value->count(), c.nanoseconds) << c.text;
    }
}

TEST(Duration, RejectsGarbage) {
    for (const char* text : {"", "+", "-", "2", "s", ".s", "1.2.3s", "2 s", " 2s", "2s ", "2sec", "1x", "1d",
                             "--1s", "9223372036854775808ns", "2562048h", "1e3s", "abc"}) {
        const DurationParse parsed = parseDuration(text);
        EXPECT_FALSE(parsed.value.has_value()) << "\"" << text << "\"";
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
}

TEST(Duration, FormatsInShortestUnitForm) {
    const struct {
        std::int64_t nanoseconds;
        const char* text;
    } cases[] = {
        {0, "0s"},
        {1, "1ns"},
        {1100, "1.1\xC2\xB5s"},
        {2200 * 1000, "2.2ms"},
        {250 * kMs, "250ms"},
        {1500 * kMs, "1.5s"},
        {2 * kS, "2s"},
        {90 * kS, "1m30s"},
        {120 * kS, "2m0s"},
        {3600 * kS, "1h0m0s"},
        {-1500 * kMs, "-1.5s"},
        {3723 * kS + 4 * kMs, "1h2m3.004s"},
        {INT64_MAX, "2562047h47m16.854775807s"},
        {INT64_MIN, "-2562047h47m16.854775808s"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(nanoseconds(c.nanoseconds)), c.text) << c.nanoseconds;
}

TEST(Duration, FormattedTextParsesBack) {
    for (const std::int64_t value : {std::int64_t{1}, std::int64_t{999}, 1234567 * std::int64_t{1000}, 61 * kS,
                                     -7 * kMs, 99 * 3600 * kS + 1})
        EXPECT_EQ(parseDuration(formatDuration(nanoseconds(value))).value, nanoseconds(value)) << value;
}

}  // namespace
}  // namespace kioskward
