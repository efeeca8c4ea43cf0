#include <gtest/gtest.h>
#include "cardilo/core/number_format.h"
TEST(NumberFormat, Placeholder) { EXPECT_EQ(cardilo::core::FormatFixed(1234.5, 2), "1234.50"); }
