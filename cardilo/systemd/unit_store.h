#pragma once
// The store that holds the unit file (generated at build time).
#include "cardilo/store/store.h"

namespace cardilo::systemd {

const store::Store& UnitStore();

}  // namespace cardilo::systemd
