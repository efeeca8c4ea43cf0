// The root route: the web UI store packed from ui/dist at build time.
#include "cardilo/ui/static.h"

#include "cardilo/ui/cache_policy.h"
#include "cardilo/ui/static_store.h"

namespace cardilo::ui {

Response ServeStatic(const Request& request) { return ServeWithCachePolicy(StaticStore(), request); }

}  // namespace cardilo::ui
