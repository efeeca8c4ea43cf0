// docs/API.md against the route table: every route has its section and its row in the overview,
// and every section names a route that exists, so the reference cannot fall behind the code.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cardilo/server/routes.h"

namespace cardilo::server {
namespace {

std::string ReadReference() {
  std::ifstream in(CARDILO_API_REFERENCE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "GET /api/v1/cardilo"; the web UI's catch-all route is written "* /".
std::set<std::string> RouteNames() {
  Router router;
  RegisterRoutes(router, [](const ExchangePtr&) {});
  std::set<std::string> names;
  for (const auto& [method, prefix] : router.Table()) names.insert((method.empty() ? "*" : method) + " " + prefix);
  return names;
}

TEST(ApiReference, DocumentsEveryRouteAndNoOther) {
  const std::string reference = ReadReference();
  ASSERT_FALSE(reference.empty()) << "cannot read " << CARDILO_API_REFERENCE;
  const std::set<std::string> routes = RouteNames();
  ASSERT_EQ(routes.size(), 11u);  // nine API rows, the metrics and the web UI

  for (const std::string& route : routes) {
    EXPECT_NE(reference.find("\n### `" + route + "`"), std::string::npos) << "no section for " << route;
    EXPECT_NE(reference.find("\n| `" + route + "` |"), std::string::npos) << "no overview row for " << route;
  }

  const std::regex section(R"(\n### `([A-Z*]+ /[^`]*)`)");
  for (auto it = std::sregex_iterator(reference.begin(), reference.end(), section); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(routes.contains((*it)[1].str())) << "section for a route that does not exist: " << (*it)[1];
}

// The rule file shown in the reference is the one the tests check with promtool.
TEST(ApiReference, ShowsTheExampleAlertRulesAsTheyAre) {
  std::ifstream in(CARDILO_ALERT_RULES, std::ios::binary);
  std::stringstream rules;
  rules << in.rdbuf();
  ASSERT_FALSE(rules.str().empty());
  EXPECT_NE(ReadReference().find("```yaml\n" + rules.str() + "```\n"), std::string::npos);
}

}  // namespace
}  // namespace cardilo::server
