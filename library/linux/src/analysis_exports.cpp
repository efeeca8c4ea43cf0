// Parts of the analysis that the Linux library exports for hosts and tools.
#include "cardilo/core/spectrum.h"
#include "cardilo/core/texts.h"
#include "cardilo/libcardilo.h"
#include "linux_library.h"

CARDILO_EXPORT int32_t GetPowerSpectrumLength(int32_t n) {
  return cardilo::core::GetPowerSpectrumLength(n);
}

CARDILO_EXPORT int32_t PowerSpectrum(float* data, float* out, int32_t n, int32_t amplitude,
                                     int32_t window) {
  return cardilo::core::PowerSpectrum<cardilo::linuxlib::kFlavor>(data, out, n, amplitude, window);
}

// FS_1 is used by no operation; this reference keeps its definition in the library so that it
// can be exported with FS_2 and FS_empty.
[[gnu::used]] static const void* const kExportedTexts[] = {FS_1, FS_2, &FS_empty};
