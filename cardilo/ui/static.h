#pragma once
// The built-in web UI, served from the store embedded in the program.
#include <boost/beast/http.hpp>

#include "cardilo/server/bytes_body.h"

namespace cardilo::ui {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
// The server's answer type: a file's body refers to the store's own bytes, which live as
// long as the program, so serving a file copies nothing.
using Response = boost::beast::http::response<server::BytesBody>;

// Answers a request that the router gave to the root route "/" (any method it routes there).
// The result carries status, headers and body; the server adds its common headers.
Response ServeStatic(const Request& request);

}  // namespace cardilo::ui
