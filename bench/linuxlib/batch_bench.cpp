// One pipeline batch of 38 samples (about 40 ms of signal) in each flavour: two filters, the
// detector, ECG thinning and message composition, with a callback that only counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "cardilo/pipeline/pipeline.h"

namespace {

using namespace cardilo;

void Count(const char*, std::int32_t length) { benchmark::DoNotOptimize(length); }

template <core::Flavor F>
core::StartTimeValue<F> FixedClock() {
  return 1;
}

template <core::Flavor F>
void BM_Batch38Samples(benchmark::State& state) {
  core::LibraryState<F> library;
  library.cbProc = &Count;
  pipeline::Pipeline<F> pipeline(library, &FixedClock<F>);
  // A rough ECG: a sharp beat every 800 ms on a slow wave, so the detector finds beats.
  std::vector<float> signal(768 * 10);
  for (std::size_t i = 0; i < signal.size(); ++i)
    signal[i] = 20.0f * std::sin(float(i) * 0.01f) + (i % 768 < 6 ? 400.0f : 0.0f);
  std::size_t at = 0;
  for (auto _ : state) {
    int left = 38;
    pipeline.RunBatch([&]() -> std::optional<float> {
      if (left-- == 0) return std::nullopt;
      const float x = signal[at];
      at = (at + 1) % signal.size();
      return x;
    });
  }
  state.SetItemsProcessed(state.iterations() * 38);
}
BENCHMARK(BM_Batch38Samples<core::kLinuxFlavor>)->Name("BM_Batch38Samples/linux");
BENCHMARK(BM_Batch38Samples<core::kWindowsFlavor>)->Name("BM_Batch38Samples/windows");

}  // namespace
