#include "cardilo/core/butterworth.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace cardilo::core {

namespace {

using Complex = std::complex<double>;

struct PolesAndZeros {
  std::vector<Complex> poles;
  std::vector<Complex> zeros;
};

void Validate(const FilterDesign& d) {
  if (d.order < 1 || d.order > 8) throw std::invalid_argument("filter order must be 1..8");
  if (!(d.sampleRate > 0.0)) throw std::invalid_argument("sample rate must be positive");
  const double nyquist = d.sampleRate / 2.0;
  if (!(d.frequency1 > 0.0 && d.frequency1 < nyquist))
    throw std::invalid_argument("frequency 1 must lie between 0 and half the sample rate");
  bool band = d.response == FilterResponse::BandPass || d.response == FilterResponse::BandStop;
  if (band && !(d.frequency2 > d.frequency1 && d.frequency2 < nyquist))
    throw std::invalid_argument("frequency 2 must lie above frequency 1 and below half the sample rate");
}

// Poles of the analogue Butterworth prototype (cut-off 1 rad/s) in the left half-plane.
std::vector<Complex> PrototypePoles(int n) {
  std::vector<Complex> poles;
  for (int k = 0; k < 2 * n; ++k) {
    double theta = (n % 2 == 0) ? (k + 0.5) * std::numbers::pi / n : k * std::numbers::pi / n;
    Complex p(std::cos(theta), std::sin(theta));
    if (p.real() < 0.0) poles.push_back(p);
  }
  return poles;
}

// Analogue filter of the requested response, corners pre-warped for the bilinear transform.
PolesAndZeros AnaloguePlane(const FilterDesign& d) {
  const double w1 = 2.0 * std::tan(std::numbers::pi * (d.frequency1 / d.sampleRate));
  const double w2 = 2.0 * std::tan(std::numbers::pi * (d.frequency2 / d.sampleRate));
  const std::vector<Complex> proto = PrototypePoles(d.order);
  const std::size_t n = proto.size();
  PolesAndZeros s;
  switch (d.response) {
    case FilterResponse::LowPass:
      for (const Complex& p : proto) s.poles.push_back(p * w1);
      break;
    case FilterResponse::HighPass:
      for (const Complex& p : proto) s.poles.push_back(w1 / p);
      s.zeros.assign(n, Complex(0.0, 0.0));
      break;
    case FilterResponse::BandPass:
    case FilterResponse::BandStop: {
      const double w0 = std::sqrt(w1 * w2);
      const double bw = w2 - w1;
      const bool pass = d.response == FilterResponse::BandPass;
      s.poles.resize(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        Complex h = pass ? 0.5 * (proto[i] * bw) : 0.5 * (bw / proto[i]);
        Complex t = std::sqrt(1.0 - (w0 / h) * (w0 / h));
        s.poles[i] = h * (1.0 + t);
        s.poles[n + i] = h * (1.0 - t);
      }
      if (pass) {
        s.zeros.assign(n, Complex(0.0, 0.0));  // the other n lie at infinity
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          s.zeros.push_back(Complex(0.0, w0));
          s.zeros.push_back(Complex(0.0, -w0));
        }
      }
      break;
    }
  }
  return s;
}

Complex Bilinear(Complex s) { return (2.0 + s) / (2.0 - s); }

// Coefficients, lowest power first, of the monic polynomial with these roots.
std::vector<Complex> Expand(const std::vector<Complex>& roots) {
  std::vector<Complex> c(roots.size() + 1, Complex(0.0, 0.0));
  c[0] = 1.0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    // multiply by (z - roots[i])
    c[i + 1] = c[i];
    for (std::size_t j = i; j >= 1; --j) c[j] = c[j - 1] - roots[i] * c[j];
    c[0] = -roots[i] * c[0];
  }
  return c;
}

Complex Evaluate(const std::vector<Complex>& c, Complex z) {
  Complex sum(0.0, 0.0);
  for (std::size_t i = c.size(); i-- > 0;) sum = sum * z + c[i];
  return sum;
}

struct DigitalDesign {
  std::vector<Complex> top, bottom;
  double gain;
};

DigitalDesign Design(const FilterDesign& d) {
  Validate(d);
  PolesAndZeros s = AnaloguePlane(d);
  std::vector<Complex> zp, zz;
  for (const Complex& p : s.poles) zp.push_back(Bilinear(p));
  for (const Complex& z : s.zeros) zz.push_back(Bilinear(z));
  while (zz.size() < zp.size()) zz.push_back(Complex(-1.0, 0.0));  // zeros at infinity

  DigitalDesign out;
  out.top = Expand(zz);
  out.bottom = Expand(zp);
  auto response = [&](Complex z) { return std::abs(Evaluate(out.top, z) / Evaluate(out.bottom, z)); };
  switch (d.response) {
    case FilterResponse::LowPass:
      out.gain = response(Complex(1.0, 0.0));
      break;
    case FilterResponse::HighPass:
      out.gain = response(Complex(-1.0, 0.0));
      break;
    case FilterResponse::BandPass: {
      double theta = std::numbers::pi * (d.frequency1 + d.frequency2) / d.sampleRate;
      out.gain = response(Complex(std::cos(theta), std::sin(theta)));
      break;
    }
    case FilterResponse::BandStop:
      out.gain = std::sqrt(response(Complex(1.0, 0.0)) * response(Complex(-1.0, 0.0)));
      break;
  }
  return out;
}

}  // namespace

IIRFilterBase DesignButterworth(const FilterDesign& design) {
  DigitalDesign d = Design(design);
  const int n = static_cast<int>(d.bottom.size()) - 1;
  const double lead = d.bottom[n].real();
  IIRFilterBase f;
  f.numberOfCoefficients = n;
  f.gain = 1.0 / d.gain;
  for (int i = 0; i < n; ++i) {
    f.xcoeffs[i] = d.top[i].real() / lead;
    f.ycoeffs[i] = -(d.bottom[i].real() / lead);
  }
  return f;
}

double ButterworthDesignGain(const FilterDesign& design) { return Design(design).gain; }

}  // namespace cardilo::core
