/*
 * Forwards each platform call except open to the entry point Load() bound in `entries`; the int32
 * results of start, close and the settings are not passed on.
 */
#include "cardilo/binding/entry_points.h"

#include "cardilo/binding/loader.h"

namespace cardilo::lib::platform {

// Null members until Load() binds them.
EntryPoints entries;

const char* Version() { return entries.version(); }
void Start() { entries.start(); }
void Close() { entries.close(); }
void SetMode(std::int32_t mode) { entries.setMode(mode); }
void SetCount(std::int32_t count) { entries.setCount(count); }
void SetDuration(std::int32_t seconds) { entries.setDuration(seconds); }
void SetECGDataRate(std::int32_t rate) { entries.setECGDataRate(rate); }

}  // namespace cardilo::lib::platform
