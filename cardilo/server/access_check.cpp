#include "cardilo/server/access_check.h"

#include <chrono>
#include <memory>

#include "cardilo/log/logger.h"
#include "cardilo/server/access_rules.h"
#include "cardilo/server/api/json.h"
#include "cardilo/server/cors.h"
#include "cardilo/server/log_throttle.h"
#include "cardilo/server/request_target.h"
#include "cardilo/server/router.h"

namespace cardilo::server {
namespace {

// A flood of refused requests (a page retrying in a loop) costs at most one log line a minute.
constexpr std::chrono::minutes kRefusalLogPeriod{1};

struct RefusalLines {
  LogThrottle host{kRefusalLogPeriod};
  LogThrottle origin{kRefusalLogPeriod};
};

// A received value for the log: at most 100 bytes, control and non-ASCII bytes as \xNN.
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text.substr(0, 100)) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > 100) out += "...";
  return out + "\"";
}

void Refuse(const ExchangePtr& exchange, http::status status, std::string_view error) {
  AddCORSHeaders(*exchange);
  WriteJSON(exchange, status, JSONError(error));
}

// The host as the request names it: an absolute-form target's authority, else the Host header.
std::string_view HostOf(const Request& request) {
  const RequestTarget target = SplitTarget(ToStd(request.target()));
  return target.absolute ? target.authority : ToStd(request[http::field::host]);
}

bool RefuseForeignRequest(const ExchangePtr& exchange, RefusalLines& lines) {
  const Request& request = exchange->request();
  const AccessRules& rules = exchange->access();
  switch (rules.JudgeHost(request)) {
    case AccessRules::HostVerdict::kAllowed:
      break;
    case AccessRules::HostVerdict::kMissing:
      Refuse(exchange, http::status::bad_request, "missing Host header");
      return true;
    case AccessRules::HostVerdict::kMalformed:
      Refuse(exchange, http::status::bad_request, "bad Host header");
      return true;
    case AccessRules::HostVerdict::kForeign:
      if (auto held = lines.host.Pass())
        log::Default().Print("http: refused a request for host " + Quoted(HostOf(request)) +
                             ": not a name of this service (CARDILO_ALLOWED_HOSTS adds names)" + HeldBack(*held));
      Refuse(exchange, http::status::misdirected_request, "host not allowed");
      return true;
  }
  const auto origin = ToStd(request[http::field::origin]);
  if (origin.empty() || rules.OriginAllowed(origin)) return false;
  auto path = RoutedPath(ToStd(request.target()));
  if (!path || !path->starts_with("/api/")) return false;
  if (auto held = lines.origin.Pass())
    log::Default().Print("http: refused a request from origin " + Quoted(origin) +
                         ": not in CARDILO_ALLOWED_ORIGINS" + HeldBack(*held));
  Refuse(exchange, http::status::forbidden, "origin not allowed");
  return true;
}

}  // namespace

RequestCheck ForeignRequestCheck() {
  auto lines = std::make_shared<RefusalLines>();
  return [lines](const ExchangePtr& exchange) { return RefuseForeignRequest(exchange, *lines); };
}

}  // namespace cardilo::server
