#pragma once
// The route table of the service.
#include "cardilo/server/http.h"
#include "cardilo/server/router.h"

namespace cardilo::server {

// The check of Host and Origin, the request filter, the "/api/v1" rows in their fixed order, then
// `root` (the web UI) for every other path and method.
void RegisterRoutes(Router& router, Handler root);

}  // namespace cardilo::server
