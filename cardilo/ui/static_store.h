#pragma once
// The web UI store (generated at build time from ui/dist).
#include "cardilo/store/store.h"

namespace cardilo::ui {

const store::Store& StaticStore();

}  // namespace cardilo::ui
