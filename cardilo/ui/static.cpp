#include "cardilo/ui/static.h"

#include "cardilo/store/store.h"

namespace cardilo::ui {

const store::Store& StaticStore();

Response ServeStatic(const Request& request) {
  namespace http = boost::beast::http;
  Response response{http::status::not_found, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = "404 page not found\n";
  response.prepare_payload();
  (void)StaticStore();
  return response;
}

}  // namespace cardilo::ui
