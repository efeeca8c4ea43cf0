#pragma once
// The request filter ahead of every route: answers cross-origin preflight requests itself.
#include "cardilo/server/http.h"

namespace cardilo::server {

// OPTIONS (exactly) gets 204 with "Access-Control-Allow-Origin: *" and
// "Access-Control-Allow-Headers: *" and never reaches the route; anything else passes unchanged.
Handler XSSMiddleware(Handler next);

// Adds the two "*" headers that every API answer carries.
void AddCORSHeaders(Response& response);

}  // namespace cardilo::server
