// Access to the unit store.
#include "cardilo/systemd/systemd.h"

#include "cardilo/systemd/unit_store.h"

namespace cardilo::systemd {

FileBytes FSByte(bool useLocal, std::string_view path) {
  store::Bytes bytes = UnitStore().FSByte(useLocal, path);
  if (bytes.error) return {{}, std::move(bytes.error->text)};
  return {bytes.data, {}};
}

}  // namespace cardilo::systemd
