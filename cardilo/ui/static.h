#pragma once
// The built-in web UI, served from the store embedded in the program.
#include <boost/beast/http.hpp>

namespace cardilo::ui {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// Answers a request that the router gave to the root route "/" (any method it routes there).
// The result carries status, headers and body; the server adds its common headers.
Response ServeStatic(const Request& request);

}  // namespace cardilo::ui
