#pragma once
// Cross-origin rules: the filter ahead of every route that answers preflight requests itself,
// and the CORS headers of every API answer.
#include "cardilo/server/http.h"

namespace cardilo::server {

// OPTIONS (exactly) gets 204 with the CORS headers below and never reaches the route; anything
// else passes unchanged.
Handler CorsPreflight(Handler next);

// The CORS headers of an API answer, into exchange.response(). Without a list of origins (the
// default) they are "Access-Control-Allow-Origin: *" and "Access-Control-Allow-Headers: *" on
// every answer. With one, only a request from an allowed origin gets them, with its own origin
// instead of "*", and every answer says "Vary: Origin".
void AddCORSHeaders(Exchange& exchange);

}  // namespace cardilo::server
