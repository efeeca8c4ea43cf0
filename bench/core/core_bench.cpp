// Per-sample path (both filters, detector, ECG text of every fourth sample) and the interval
// analysis of a long measurement. Targets: >= 30 million samples per second on one core; Cardilo on
// 1,800 intervals <= 20 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cardilo/core.h"

namespace {

using namespace cardilo::core;

// A plausible ECG at 960 Hz in device units: sharp R waves of ~400 at 72 beats/min, a T wave,
// mains hum and noise.
std::vector<float> SyntheticEcg(int samples) {
  // A fixed seed gives every run and both flavours the same input.
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  std::vector<float> x(samples);
  for (int i = 0; i < samples; ++i) {
    // phase is the time into the current beat, whose period is 60 / 72 = 0.833 s. The R peak sits
    // 0.2 s in with a width of 12 ms, and the T wave sits 0.45 s in.
    double t = i / 960.0, phase = std::fmod(t, 60.0 / 72.0);
    double r = 400.0 * std::exp(-std::pow((phase - 0.2) / 0.012, 2));
    double tw = 80.0 * std::exp(-std::pow((phase - 0.45) / 0.05, 2));
    // The 50 Hz sine of amplitude 20 is the mains hum, and the noise has a standard deviation of
    // 3.
    x[i] = static_cast<float>(r + tw + 20.0 * std::sin(2 * std::numbers::pi * 50.0 * t)) + noise(rng);
  }
  return x;
}

template <Flavor F>
void PerSamplePath(benchmark::State& state) {
  // One minute at 960 Hz gives 57,600 samples per iteration.
  const std::vector<float> input = SyntheticEcg(960 * 60);
  EcgFilterChain<F> filters;
  BasicPulseFinder<F> pf(960.0f);
  BatchComposer composer;
  std::int32_t gCnt = 0;
  std::size_t bytes = 0;
  // Samples per batch: one batch every 40 ms (Linux receive task) or 50 ms (Windows reader).
  const std::size_t batch = (F == kLinuxFlavor ? 40 : 50) * 960 / 1000;
  for (auto _ : state) {
    // The last batch can be short. With 38 samples per batch, 57,600 leaves a final batch of 30,
    // while 48 divides it exactly.
    for (std::size_t start = 0; start < input.size(); start += batch) {
      composer.Clear();
      // gCnt keeps counting across batches and iterations, so the detector's sample times keep
      // rising. c0 is the count of the batch's first sample, passed to EcgPosition for its ECG
      // block.
      const std::int32_t c0 = gCnt;
      for (std::size_t i = start; i < std::min(start + batch, input.size()); ++i, ++gCnt) {
        const float y = filters.filter(input[i]);
        // Testing gCnt rather than i keeps the every-fourth pattern continuous across batch
        // boundaries.
        if (gCnt % 4 == 0) composer.AddEcgValue(y);
        // AddBeat gets a fixed 812 ms interval along with the detector's R value and time.
        if (pf.put(y, SampleTimeMs(gCnt))) composer.AddBeat(812.0f, pf.R_Value, pf.R_Time);
      }
      // Summing the block sizes into bytes, which DoNotOptimize later reads, keeps the composing
      // work from being removed.
      if (composer.HasEcg()) bytes += composer.EcgBlock(EcgPosition(c0)).size();
      if (composer.HasBeats()) bytes += composer.BeatBlock().size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  // The library divides this count by the elapsed time, giving samples per second to compare with
  // the target.
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * input.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(PerSamplePath<kLinuxFlavor>)->Name("PerSamplePath/linux")->Unit(benchmark::kMillisecond);
BENCHMARK(PerSamplePath<kWindowsFlavor>)->Name("PerSamplePath/windows")->Unit(benchmark::kMillisecond);

// The parts of the sample path on their own, to see where the time goes.
void FiltersOnly(benchmark::State& state) {
  const std::vector<float> input = SyntheticEcg(960 * 10);
  EcgFilterChain<kLinuxFlavor> filters;
  float acc = 0;
  for (auto _ : state)
    for (float x : input) acc += filters.filter(x);
  benchmark::DoNotOptimize(acc);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(FiltersOnly);

template <Flavor F>
void DetectorOnly(benchmark::State& state) {
  std::vector<float> input = SyntheticEcg(960 * 10);
  EcgFilterChain<F> filters;
  // Filtering happens once, before timing, so the loop measures only the detector's put.
  for (float& x : input) x = filters.filter(x);
  BasicPulseFinder<F> pf(960.0f);
  int beats = 0;
  // c keeps rising across iterations, so sample times never repeat.
  std::int32_t c = 0;
  for (auto _ : state)
    for (float y : input) beats += pf.put(y, SampleTimeMs(c++));
  benchmark::DoNotOptimize(beats);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(DetectorOnly<kLinuxFlavor>)->Name("DetectorOnly/linux");
BENCHMARK(DetectorOnly<kWindowsFlavor>)->Name("DetectorOnly/windows");

void EcgTextOnly(benchmark::State& state) {
  std::vector<float> input = SyntheticEcg(960 * 10);
  EcgFilterChain<kLinuxFlavor> filters;
  for (float& x : input) x = filters.filter(x);
  std::string text;
  for (auto _ : state) {
    for (std::size_t i = 0; i < input.size(); i += 4) {
      // Clearing past 4 KB keeps the string small while most appends reuse its capacity.
      if (text.size() > 4096) text.clear();
      AppendFixed2(text, input[i]);
      text.push_back(',');
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));  // samples
}
BENCHMARK(EcgTextOnly);

std::vector<float> Intervals(int n) {
  std::mt19937 rng(2);
  std::normal_distribution<float> noise(0.0f, 25.0f);
  std::vector<float> rr(n);
  for (int i = 0; i < n; ++i)
    rr[i] = std::round(830.0f + 40.0f * std::sin(i * 0.55f) + 30.0f * std::sin(i * 0.07f) + noise(rng));
  return rr;
}

template <Flavor F>
void Analysis(benchmark::State& state) {
  const std::vector<float> rr = Intervals(static_cast<int>(state.range(0)));
  std::string text;
  for (auto _ : state) {
    // rr is const and Cardilo takes a plain float pointer, so each iteration passes a fresh copy.
    // The copy's cost falls inside the timing.
    std::vector<float> copy = rr;
    benchmark::DoNotOptimize(Cardilo<F>(copy.data(), static_cast<int>(copy.size()), text));
  }
}
// Each flavour runs with 300 and with 1,800 intervals.
BENCHMARK(Analysis<kLinuxFlavor>)->Name("Cardilo/linux")->Arg(300)->Arg(1800)->Unit(benchmark::kMillisecond);
BENCHMARK(Analysis<kWindowsFlavor>)->Name("Cardilo/windows")->Arg(300)->Arg(1800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
