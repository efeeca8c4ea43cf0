#include "cardilo/core/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cardilo::core {

int GetPowerSpectrumLength(int n) { return n % 2 == 0 ? n / 2 : (n - 1) / 2; }

namespace {

// Single precision throughout: the angle j*(k*w), its sine and cosine and the sums are floats.
int PowerSpectrumSingle(float* data, float* out, int n, int amplitude, int window, int length) {
  const float w = static_cast<float>(6.2831853 / n);
  if (window == 1)
    for (int i = 0; i < n; ++i)
      data[i] = data[i] * 1.633f * (0.5f - 0.5f * std::cos(static_cast<float>(i) * w));
  const float scale = amplitude == 0 ? 2.0f / (static_cast<float>(n) * static_cast<float>(n))
                                     : 2.0f / static_cast<float>(n);
  for (int k = 0; k < length; ++k) {
    const float kw = static_cast<float>(k) * w;
    float re = 0.0f, im = 0.0f;
    for (int j = 0; j < n; ++j) {
      const float angle = static_cast<float>(j) * kw;
      re += data[j] * std::cos(angle);
      im -= data[j] * std::sin(angle);
    }
    const float sq = re * re + im * im;
    out[k] = amplitude == 0 ? sq * scale : std::sqrt(sq) * scale;
  }
  if (length > 0) out[0] = out[0] / 2.0f;
  return length;
}

// Angle, sine, cosine and window in double; each sum is rounded to float after every term.
int PowerSpectrumDoubleTerms(float* data, float* out, int n, int amplitude, int window, int length) {
  const double w = 2.0 * std::numbers::pi / n;
  if (window == 1)
    for (int i = 0; i < n; ++i)
      data[i] = static_cast<float>(static_cast<double>(data[i]) * 1.633 * (0.5 - 0.5 * std::cos(i * w)));
  const double scale = amplitude == 0 ? 2.0 / (static_cast<double>(n) * n) : 2.0 / n;
  for (int k = 0; k < length; ++k) {
    const double kw = k * w;
    float re = 0.0f, im = 0.0f;
    for (int j = 0; j < n; ++j) {
      const double angle = j * kw;
      re = static_cast<float>(re + static_cast<double>(data[j]) * std::cos(angle));
      im = static_cast<float>(im - static_cast<double>(data[j]) * std::sin(angle));
    }
    const double sq = static_cast<double>(re) * re + static_cast<double>(im) * im;
    out[k] = static_cast<float>(amplitude == 0 ? sq * scale : std::sqrt(sq) * scale);
  }
  if (length > 0) out[0] = out[0] / 2.0f;
  return length;
}

}  // namespace

template <Flavor F>
int PowerSpectrumHead(float* data, float* out, int n, int amplitude, int window, int bins) {
  if (n <= 0) return 0;
  const int length = std::clamp(bins, 0, GetPowerSpectrumLength(n));
  if constexpr (F.spectrum == SpectrumArithmetic::Single)
    return PowerSpectrumSingle(data, out, n, amplitude, window, length);
  else
    return PowerSpectrumDoubleTerms(data, out, n, amplitude, window, length);
}

template <Flavor F>
int PowerSpectrum(float* data, float* out, int n, int amplitude, int window) {
  PowerSpectrumHead<F>(data, out, n, amplitude, window, GetPowerSpectrumLength(n));
  return GetPowerSpectrumLength(n);
}

template int PowerSpectrum<kLinuxFlavor>(float*, float*, int, int, int);
template int PowerSpectrum<kWindowsFlavor>(float*, float*, int, int, int);
template int PowerSpectrumHead<kLinuxFlavor>(float*, float*, int, int, int, int);
template int PowerSpectrumHead<kWindowsFlavor>(float*, float*, int, int, int, int);

}  // namespace cardilo::core
