// Throughput of frame extraction with decoding: the target is at least 50 MB/s.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cardilo/protocol/protocol.h"

namespace {

using namespace cardilo::protocol;

std::vector<std::uint8_t> CleanStream(int frameSize, std::size_t bytes) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> stream;
  stream.reserve(bytes + std::size_t(frameSize));
  while (stream.size() < bytes) {
    const std::size_t at = stream.size();
    for (int i = 0; i < frameSize - 1; ++i) stream.push_back(std::uint8_t(rng()));
    stream.push_back(Crc8({stream.data() + at, std::size_t(frameSize - 1)}));
  }
  return stream;
}

// Feeds the stream in reads of `chunk` bytes, as a host's receive loop does.
template <class Decode>
void Extract(benchmark::State& state, const std::vector<std::uint8_t>& stream, int frameSize,
             Decode decode) {
  const std::size_t chunk = std::size_t(state.range(0));
  for (auto _ : state) {
    FrameExtractor extractor(frameSize);
    float sum = 0;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.size() - at);
      extractor.Feed({stream.data() + at, n}, [&](const std::uint8_t* f) { sum += decode(f); });
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(extractor.syncErrors());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}

void BM_SerialCleanStream(benchmark::State& state) {
  static const auto stream = CleanStream(kSerialFrameSize, 1 << 20);
  Extract(state, stream, kSerialFrameSize, [](const std::uint8_t* f) { return DecodeSerialFrame(f).ecg; });
}
BENCHMARK(BM_SerialCleanStream)->Arg(70)->Arg(4000);

void BM_Type12CleanStream(benchmark::State& state) {
  static const auto stream = CleanStream(14, 1 << 20);
  const FrameLayout layout{12, 0x0210, 14};
  Extract(state, stream, 14, [&](const std::uint8_t* f) {
    std::uint32_t slots[kSlotCount];
    DecodeSlots(layout, f, slots);
    return SlotAsFloat(slots[0]);
  });
}
BENCHMARK(BM_Type12CleanStream)->Arg(1344);

// Worst case: nothing checks, every byte costs a full frame check.
void BM_SerialGarbage(benchmark::State& state) {
  static const auto stream = [] {
    std::mt19937 rng(2);
    std::vector<std::uint8_t> s(1 << 20);
    for (auto& b : s) b = std::uint8_t(rng());
    return s;
  }();
  Extract(state, stream, kSerialFrameSize, [](const std::uint8_t* f) { return DecodeSerialFrame(f).ecg; });
}
BENCHMARK(BM_SerialGarbage)->Arg(4000);

}  // namespace
