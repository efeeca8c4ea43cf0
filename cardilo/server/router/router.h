#pragma once
// Routes by path prefix and method, tried in registration order. Paths that are not clean are
// redirected to their clean form before any route runs.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardilo/server/http.h"

namespace cardilo::server {

class Router {
 public:
  // Wraps every route registered after this call; the first middleware runs first.
  void Use(Middleware middleware);
  // `method` empty: any method. A prefix matches character by character, with no segment rule.
  void Handle(std::string prefix, std::string method, Handler handler);

  // Routes one request; answers 301 for an unclean path and 404 when no route matches.
  void Serve(const ExchangePtr& exchange) const;

  // The routes in registration order as (method, prefix); an empty method stands for any.
  std::vector<std::pair<std::string, std::string>> Table() const;

 private:
  struct Route {
    std::string prefix;
    std::string method;
    Handler handler;  // with the middlewares already applied
  };
  std::vector<Middleware> middlewares_;
  std::vector<Route> routes_;
};

// A sub-table under a common path prefix ("/api/v1").
class RouteGroup {
 public:
  RouteGroup(Router& router, std::string prefix) : router_(router), prefix_(std::move(prefix)) {}
  void Handle(std::string_view prefix, std::string method, Handler handler) {
    router_.Handle(prefix_ + std::string(prefix), std::move(method), std::move(handler));
  }

 private:
  Router& router_;
  std::string prefix_;
};

// The clean form of a path: one slash between elements, no "." elements, ".." resolved
// (dropped at the root), a leading slash, and a trailing slash kept when there was one.
std::string CleanPath(std::string_view path);

// Decodes %XX escapes; false for a malformed escape.
bool PercentDecode(std::string_view in, std::string& out);

// Writes the 404 "404 page not found" answer into the exchange's response and sends it.
void NotFound(const ExchangePtr& exchange);

}  // namespace cardilo::server
