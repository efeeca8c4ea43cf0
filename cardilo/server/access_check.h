#pragma once
// The check ahead of every path rule: a request must name this service in its Host (against DNS
// rebinding), and, when a list of origins is set, a page's request to the API must come from an
// allowed origin.
#include "cardilo/server/http.h"
#include "cardilo/server/router.h"

namespace cardilo::server {

// A check for Router::Check that answers a request the rules refuse (and returns true for it):
//   HTTP/1.1 without Host: 400 {"error":"missing Host header"};
//   two Host headers, or one that is not a host: 400 {"error":"bad Host header"};
//   a host that is none of the service's names: 421 {"error":"host not allowed"};
//   an /api/ path with an Origin the list leaves out: 403 {"error":"origin not allowed"}.
// Each is a JSON error with the CORS headers (none for the refused origin); the 421 and the 403
// are logged, at most one line of each a minute for each check made here.
RequestCheck ForeignRequestCheck();

}  // namespace cardilo::server
