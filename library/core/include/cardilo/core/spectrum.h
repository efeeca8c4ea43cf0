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

extern template int PowerSpectrum<kLinuxFlavor>(float*, float*, int, int, int);
extern template int PowerSpectrum<kWindowsFlavor>(float*, float*, int, int, int);

}  // namespace cardilo::core
