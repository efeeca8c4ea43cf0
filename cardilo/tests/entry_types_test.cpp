// The binding calls every entry point of the Linux library through the type the library
// declares; a mismatch (a setting bound as returning a value it never returns) fails the build.
#include <type_traits>

#include "cardilo/binding/entry_points.h"
#include "cardilo/libcardilo.h"

namespace cardilo::lib::platform {
namespace {

using E = EntryPoints;
static_assert(std::is_same_v<decltype(E::setMode), decltype(&cardilo_set_mode)>);
static_assert(std::is_same_v<decltype(E::setCount), decltype(&cardilo_set_rr_count)>);
static_assert(std::is_same_v<decltype(E::setDuration), decltype(&cardilo_duration)>);
static_assert(std::is_same_v<decltype(E::setECGDataRate), decltype(&cardilo_set_ecg_data_rate)>);
static_assert(std::is_same_v<decltype(E::version), decltype(&cardilo_version)>);
static_assert(std::is_same_v<decltype(E::start), decltype(&cardilo_start)>);
static_assert(std::is_same_v<decltype(E::close), decltype(&cardilo_close)>);

}  // namespace
}  // namespace cardilo::lib::platform
