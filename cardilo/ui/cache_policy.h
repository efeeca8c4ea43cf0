#pragma once
// How long browsers may keep the web UI's files. The page itself is asked for again on every load
// (so after an upgrade the browser takes the new page and with it the new file names); files whose
// names carry a content hash never change under their name and are kept for a year.
#include "cardilo/store/store.h"
#include "cardilo/ui/static.h"

namespace cardilo::ui {

inline constexpr const char* kRevalidate = "no-cache";
inline constexpr const char* kImmutable = "public, max-age=31536000, immutable";

// Whether the last element of a path is named like "app.c7dff060.js" or "app.c7dff060.js.map":
// a dot, eight hexadecimal digits, a dot.
bool HasContentHash(std::string_view path);

// ServeFiles over `store` with the cache policy: Cache-Control on every answer, and for the page
// (the root) a strong entity tag from its bytes, so that a browser holding any other version of the
// page gets the one this program carries, whichever of the two is older.
Response ServeWithCachePolicy(const store::Store& store, const Request& request);

}  // namespace cardilo::ui
