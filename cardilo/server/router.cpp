#include "cardilo/server/router.h"

#include "cardilo/server/cors.h"
#include "cardilo/server/request_target.h"

namespace cardilo::server {
namespace {

// Under /api/ the router's own answers (301, 400) carry the CORS headers as every API answer does,
// so that a page on another origin can read them; the web page's paths keep none.
void AddCORSHeadersUnderAPI(Exchange& exchange, std::string_view path) {
  if (path.substr(0, 5) == "/api/") AddCORSHeaders(exchange);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes what may not stand raw in a Location path.
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void Redirect(const ExchangePtr& exchange, const std::string& location, std::string_view clean) {
  Response& res = exchange->response();
  res.result(http::status::moved_permanently);
  AddCORSHeadersUnderAPI(*exchange, clean);
  res.set(http::field::location, location);
  auto method = exchange->request().method();
  if (method == http::verb::get || method == http::verb::head) {
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.body() = "<a href=\"" + location + "\">Moved Permanently</a>.\n\n";
  }
  exchange->Send();
}

void BadRequest(const ExchangePtr& exchange, std::string text, std::string_view rawPath) {
  Response& res = exchange->response();
  res.result(http::status::bad_request);
  AddCORSHeadersUnderAPI(*exchange, rawPath);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text) + "\n";
  exchange->Send();
}

}  // namespace

std::string CleanPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> elements;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(i, end - i);
    if (element == "..") {
      if (!elements.empty()) elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    i = end + 1;
  }
  std::string clean;
  for (auto element : elements) {
    clean.push_back('/');
    clean.append(element);
  }
  if (clean.empty()) return "/";
  if (path.back() == '/') clean.push_back('/');
  return clean;
}

bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    int high = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
    int low = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

void NotFound(const ExchangePtr& exchange) {
  Response& res = exchange->response();
  res.result(http::status::not_found);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body() = "404 page not found\n";
  exchange->Send();
}

std::optional<std::string> RoutedPath(std::string_view target) {
  std::string_view path = SplitTarget(target).path;
  path = path.substr(0, path.find('?'));
  std::string decoded;
  if (!PercentDecode(path, decoded)) return std::nullopt;
  if (decoded == "*") return decoded;
  return CleanPath(decoded);
}

void Router::Check(RequestCheck check) { checks_.push_back(std::move(check)); }

void Router::Use(Middleware middleware) { middlewares_.push_back(std::move(middleware)); }

void Router::Handle(std::string prefix, std::string method, Handler handler) {
  for (auto it = middlewares_.rbegin(); it != middlewares_.rend(); ++it) handler = (*it)(std::move(handler));
  routes_.push_back(Route{std::move(prefix), std::move(method), std::move(handler)});
}

std::vector<std::pair<std::string, std::string>> Router::Table() const {
  std::vector<std::pair<std::string, std::string>> table;
  for (const Route& route : routes_) table.emplace_back(route.method, route.prefix);
  return table;
}

void Router::Serve(const ExchangePtr& exchange) const {
  for (const RequestCheck& check : checks_)
    if (check(exchange)) return;
  const Request& req = exchange->request();
  // An absolute-form target ("http://host/path") is routed by its path.
  std::string_view target = SplitTarget(ToStd(req.target())).path;
  std::string_view rawPath = target.substr(0, target.find('?'));
  std::string_view query = rawPath.size() < target.size() ? target.substr(rawPath.size()) : std::string_view();

  std::string path;
  if (!PercentDecode(rawPath, path)) return BadRequest(exchange, "400 Bad Request: invalid URL escape", rawPath);
  if (path != "*") {
    std::string clean = CleanPath(path);
    if (clean != path) return Redirect(exchange, EscapePath(clean) + std::string(query), clean);
  }

  std::string_view method = ToStd(req.method_string());
  for (const Route& route : routes_) {
    if (path.compare(0, route.prefix.size(), route.prefix) != 0) continue;
    if (!route.method.empty() && route.method != method) continue;
    return route.handler(exchange);
  }
  NotFound(exchange);
}

}  // namespace cardilo::server
