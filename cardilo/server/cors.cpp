#include "cardilo/server/cors.h"

#include "cardilo/server/access_rules.h"

namespace cardilo::server {

void AddCORSHeaders(Exchange& exchange) {
  Response& response = exchange.response();
  const AccessRules& rules = exchange.access();
  if (!rules.OriginsListed()) {
    response.set(http::field::access_control_allow_origin, "*");
    response.set(http::field::access_control_allow_headers, "*");
    return;
  }
  // The answer differs by origin: a cache must not hand one origin's answer to another.
  response.set(http::field::vary, "Origin");
  const auto origin = exchange.request()[http::field::origin];
  if (origin.empty() || !rules.OriginAllowed(ToStd(origin))) return;
  response.set(http::field::access_control_allow_origin, origin);
  response.set(http::field::access_control_allow_headers, "*");
}

Handler CorsPreflight(Handler next) {
  return [next = std::move(next)](const ExchangePtr& exchange) {
    if (exchange->request().method_string() == "OPTIONS") {
      AddCORSHeaders(*exchange);
      exchange->response().result(http::status::no_content);
      exchange->Send();
      return;
    }
    next(exchange);
  };
}

}  // namespace cardilo::server
