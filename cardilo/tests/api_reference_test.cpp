// docs/API.md and docs/openapi.yaml against the route table: every route has its section and its
// row in the overview, and every section names a route that exists; every operation of the OpenAPI
// file is served by the route of exactly its path, and every route serves one of them. So neither
// reference can fall behind the code.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cardilo/server/routes.h"

namespace cardilo::server {
namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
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
  const std::string reference = ReadFile(CARDILO_API_REFERENCE);
  ASSERT_FALSE(reference.empty()) << "cannot read " << CARDILO_API_REFERENCE;
  const std::set<std::string> routes = RouteNames();
  ASSERT_EQ(routes.size(), 12u);  // ten API rows, the metrics and the web UI

  for (const std::string& route : routes) {
    EXPECT_NE(reference.find("\n### `" + route + "`"), std::string::npos) << "no section for " << route;
    EXPECT_NE(reference.find("\n| `" + route + "` |"), std::string::npos) << "no overview row for " << route;
  }

  const std::regex section(R"(\n### `([A-Z*]+ /[^`]*)`)");
  for (auto it = std::sregex_iterator(reference.begin(), reference.end(), section); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(routes.contains((*it)[1].str())) << "section for a route that does not exist: " << (*it)[1];
}


// The operations of the OpenAPI file as ("get", "/api/v1/cardilo"), read from its `paths:` block:
// a path is a key indented by two spaces, an operation a method key under it indented by four.
// The file keeps this block style; the OpenAPI test in tests/browser checks that a YAML parser
// reads the same operations.
std::vector<std::pair<std::string, std::string>> OpenApiOperations(const std::string& yaml) {
  static const std::regex pathKey(R"(^  (/[^:\s]*):\s*$)");
  static const std::regex methodKey(R"(^    (get|put|post|delete|options|head|patch|trace):.*$)");
  std::vector<std::pair<std::string, std::string>> operations;
  std::istringstream lines(yaml);
  std::string line, path;
  bool inPaths = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ' && line[0] != '#') inPaths = line.rfind("paths:", 0) == 0;
    if (!inPaths) continue;
    std::smatch m;
    if (std::regex_match(line, m, pathKey)) path = m[1];
    else if (std::regex_match(line, m, methodKey) && !path.empty()) operations.emplace_back(m[1], path);
  }
  return operations;
}

// A concrete path for a templated one: "/{file}" -> "/x".
std::string Concrete(const std::string& path) { return std::regex_replace(path, std::regex(R"(\{[^}]*\})"), "x"); }

TEST(ApiReference, OpenApiOperationsAreServedByTheRouteOfTheirPathAndEveryRouteHasOne) {
  const std::string yaml = ReadFile(CARDILO_OPENAPI);
  ASSERT_FALSE(yaml.empty()) << "cannot read " << CARDILO_OPENAPI;
  const auto operations = OpenApiOperations(yaml);
  ASSERT_GE(operations.size(), 10u);

  Router router;
  RegisterRoutes(router, [](const ExchangePtr&) {});
  const auto table = router.Table();
  std::set<std::string> served;  // table rows that serve a documented operation
  for (const auto& [lowerMethod, path] : operations) {
    if (lowerMethod == "options") continue;  // answered by the request filter before any route
    std::string method = lowerMethod;
    std::transform(method.begin(), method.end(), method.begin(), ::toupper);
    const std::string name = method + " " + path;
    // The router's rule: the first row whose prefix starts the path and whose method fits.
    const std::string concrete = Concrete(path);
    auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) {
      return concrete.compare(0, r.second.size(), r.second) == 0 && (r.first.empty() || r.first == method);
    });
    ASSERT_NE(row, table.end()) << name;
    // The web page's catch-all is documented as "/" and "/{file}"; every other path by its own row.
    const bool pagePath = std::regex_match(path, std::regex(R"(/(\{[^}/]*\})?)"));
    const bool own = pagePath ? row->first.empty() && row->second == "/" : row->first == method && row->second == path;
    EXPECT_TRUE(own) << name << " is documented, but the router gives it to " << (row->first.empty() ? "*" : row->first) << " "
        << row->second;
    served.insert((row->first.empty() ? "*" : row->first) + " " + row->second);
  }
  for (const std::string& route : RouteNames()) EXPECT_TRUE(served.contains(route)) << "not in docs/openapi.yaml: " << route;
}

// The rule file shown in the reference is the one the tests check with promtool.
TEST(ApiReference, ShowsTheExampleAlertRulesAsTheyAre) {
  std::ifstream in(CARDILO_ALERT_RULES, std::ios::binary);
  std::stringstream rules;
  rules << in.rdbuf();
  ASSERT_FALSE(rules.str().empty());
  EXPECT_NE(ReadFile(CARDILO_API_REFERENCE).find("```yaml\n" + rules.str() + "```\n"), std::string::npos);
}

}  // namespace
}  // namespace cardilo::server
