#include "cardilo/server/routes.h"

#include "cardilo/server/access_check.h"
#include "cardilo/server/api/control_routes.h"
#include "cardilo/server/api/ecg_pause.h"
#include "cardilo/server/api/health.h"
#include "cardilo/server/cors.h"

namespace cardilo::server {

void RegisterRoutes(Router& router, Handler root) {
  router.Check(ForeignRequestCheck());
  router.Use(CorsPreflight);

  RouteGroup api(router, "/api/v1");
  api.Handle("/cardilo/ecg-rate", "POST", CardiloSetECGDataRate);
  api.Handle("/cardilo/ecg-pause", "POST", CardiloPauseECG);  // before "/cardilo", which would start
  api.Handle("/cardilo/version", "GET", CardiloVersion);
  api.Handle("/cardilo/mode", "POST", CardiloSetMode);
  api.Handle("/cardilo/status", "GET", CardiloStatus);
  api.Handle("/cardilo/close", "POST", CardiloOpen);  // despite its name the stream itself, as docs/API.md promises clients
  api.Handle("/cardilo/open-device", "GET", CardiloOpenDevice);
  api.Handle("/cardilo/health", "GET", CardiloHealth);
  api.Handle("/cardilo", "GET", CardiloOpen);
  api.Handle("/cardilo", "POST", CardiloStart);

  router.Handle("/metrics", "GET", Metrics);
  router.Handle("/", "", std::move(root));
}

}  // namespace cardilo::server
