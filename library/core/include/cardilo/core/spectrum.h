#pragma once
// Direct discrete power spectrum of an evenly taken series (one sample per beat).
#include "cardilo/core/flavor.h"

namespace cardilo::core {

// Number of bins: n/2 for even n, (n-1)/2 for odd n; the bin at half the sampling rate is left out.
int GetPowerSpectrumLength(int n);

// Writes GetPowerSpectrumLength(n) bins to `out`. window == 1 applies a Hann window scaled by 1.633
// to `data` in place (data comes back windowed). amplitude == 0 gives the power spectrum
// (scale 2/n^2), any other value the amplitude spectrum (scale 2/n). out[0] is halved. Returns the
// number of bins. Allocates nothing.
template <Flavor F>
int PowerSpectrum(float* data, float* out, int n, int amplitude, int window);

// The same, but only the first `bins` bins (at most the full length) are computed and written; each
// of them has exactly the value PowerSpectrum gives. For callers that use only the low bins.
template <Flavor F>
int PowerSpectrumHead(float* data, float* out, int n, int amplitude, int window, int bins);

extern template int PowerSpectrum<kLinuxFlavor>(float*, float*, int, int, int);
extern template int PowerSpectrum<kWindowsFlavor>(float*, float*, int, int, int);
extern template int PowerSpectrumHead<kLinuxFlavor>(float*, float*, int, int, int, int);
extern template int PowerSpectrumHead<kWindowsFlavor>(float*, float*, int, int, int, int);

}  // namespace cardilo::core
