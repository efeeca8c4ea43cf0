// Path cleaning and escapes used by the router.
#include <gtest/gtest.h>

#include "cardilo/server/router.h"

namespace cardilo::server {
namespace {

TEST(CleanPath, MatchesTheUsualRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"", "/"},
      {"/api/v1/cardilo", "/api/v1/cardilo"},
      {"/api/v1//cardilo", "/api/v1/cardilo"},
      {"/api/v1/cardilo/", "/api/v1/cardilo/"},
      {"//", "/"},
      {"/a/./b", "/a/b"},
      {"/a/../b", "/b"},
      {"/../a", "/a"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/.", "/a"},
      {"a/b", "/a/b"},
      {"/a//b//", "/a/b/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

TEST(PercentDecode, DecodesAndRejectsBrokenEscapes) {
  std::string out;
  EXPECT_TRUE(PercentDecode("/a%20b%2Fc", out));
  EXPECT_EQ(out, "/a b/c");
  for (const char* bad : {"%", "%2", "%zz", "/a%g0"}) EXPECT_FALSE(PercentDecode(bad, out)) << bad;
}

}  // namespace
}  // namespace cardilo::server
