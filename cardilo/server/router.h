#pragma once
// Routes by path prefix and method, tried in registration order. Checks of the whole request
// run first; then paths that are not clean are redirected to their clean form before any route runs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardilo/server/http.h"

namespace cardilo::server {

// A check of the whole request ahead of the routes; it answers a request it refuses and returns
// true, so that nothing else runs for it.
using RequestCheck = std::function<bool(const ExchangePtr&)>;

class Router {
 public:
  // Checks run in the order added, before anything else the router does.
  void Check(RequestCheck check);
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
  std::vector<RequestCheck> checks_;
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

// The clean, decoded path that a request target ends up routed by (after a redirect to the clean
// form, if one is due); nullopt for a malformed escape.
std::optional<std::string> RoutedPath(std::string_view target);

// Writes the 404 "404 page not found" answer into the exchange's response and sends it.
void NotFound(const ExchangePtr& exchange);

}  // namespace cardilo::server
