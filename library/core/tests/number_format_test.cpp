// "%.2f" without the C library: same bytes as printf in the C locale, ties on the exact binary value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "cardilo/core/number_format.h"

namespace cardilo::core {
namespace {

std::string Printf2(double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string Fixed2(float v) {
  std::string s;
  AppendFixed2(s, v);
  return s;
}
std::string Fixed2(double v) {
  std::string s;
  AppendFixed2(s, v);
  return s;
}

TEST(NumberFormat, Examples) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1234.5, "1234.50"}, {0.001, "0.00"},  {-2.5, "-2.50"},   {0.0, "0.00"},
      {-0.001, "-0.00"},   {0.125, "0.12"},  {0.375, "0.38"},   {8.333333333333334, "8.33"},
      {39.583333333333336, "39.58"},         {1e20, "100000000000000000000.00"},
      {2.675, "2.67"},  // 2.675 is stored below the tie
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fixed2(c.value), c.text) << c.value;
    if (static_cast<double>(static_cast<float>(c.value)) == c.value) {
      EXPECT_EQ(Fixed2(static_cast<float>(c.value)), c.text) << c.value;
    }
  }
  EXPECT_EQ(FormatFixed(72.289154052734375, 6), "72.289154");
  EXPECT_EQ(FormatFixed(-1.7976931348623157e308, 17).size(), 1 + 309 + 1 + 17);
  EXPECT_EQ(FormatFixed(1.5, 40), FormatFixed(1.5, 17));  // precision is capped, never overflows
}

// The integer fast path for single-precision values must agree with printf everywhere, ties included.
TEST(NumberFormat, FloatPathMatchesPrintf) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-5000.0f, 5000.0f);
  std::uniform_int_distribution<int> cents(-2000000, 2000000);
  for (int i = 0; i < 200000; ++i) {
    float v = (i % 2) ? wide(rng) : static_cast<float>(cents(rng)) / 8.0f;  // many exact ties
    ASSERT_EQ(Fixed2(v), Printf2(v)) << v;
  }
  const float specials[] = {0.005f, 0.015f, 0.025f, 1e-30f, -1e-30f, 3.4e38f, -3.4e38f, 1e14f, 9.0e13f};
  for (float v : specials) EXPECT_EQ(Fixed2(v), Printf2(v)) << v;
}

}  // namespace
}  // namespace cardilo::core
