// The root route: the web UI store packed from ui/dist at build time.
#include "cardilo/ui/static.h"

#include "cardilo/ui/file_server.h"
#include "cardilo/ui/static_store.h"

namespace cardilo::ui {

Response ServeStatic(const Request& request) { return ServeFiles(StaticStore(), request); }

}  // namespace cardilo::ui
