#include "cardilo/server/middleware/xss.h"

namespace cardilo::server {

void AddCORSHeaders(Response& response) {
  response.set(http::field::access_control_allow_origin, "*");
  response.set(http::field::access_control_allow_headers, "*");
}

Handler XSSMiddleware(Handler next) {
  return [next = std::move(next)](const ExchangePtr& exchange) {
    if (exchange->request().method_string() == "OPTIONS") {
      Response& res = exchange->response();
      AddCORSHeaders(res);
      res.result(http::status::no_content);
      exchange->Send();
      return;
    }
    next(exchange);
  };
}

}  // namespace cardilo::server
