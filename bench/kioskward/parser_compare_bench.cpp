// The watcher's own JSON scanner against the JSON library's SAX interface, each building the
// terminal table of the 10,000-terminal answer: CPU time and the peak of heap memory during one
// decode (the answer itself not counted). Every allocation of this program is counted.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sax_decoder.hpp"
#include "stats_decode.hpp"
#include "terminal_list.hpp"

namespace {

// Bytes held by live allocations, counted by each block's usable size, which can exceed the size
// requested.
std::atomic<std::size_t> liveBytes{0};
// The highest liveBytes seen. decodeBench resets it to the current level before each timed decode.
std::atomic<std::size_t> peakBytes{0};

void* counted(std::size_t size) {
    // A zero-byte request still gets its own block, because operator new must return a distinct
    // pointer.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // Adding the usable size, not the requested one, makes this add match the subtract in release
    // exactly.
    const std::size_t now = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    // The peak is raised only while now is higher. On failure compare_exchange_weak reloads peak,
    // so the loop ends once the stored peak is at least now.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    liveBytes -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace

// Replacing the global operators routes every new and delete of the program, both decoders
// included, through the counters.
void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
// The size argument is ignored, and the block's usable size is subtracted instead.
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

template <typename Decode>
void decodeBench(benchmark::State& state, Decode decode) {
    const std::string body = kioskward::bench::statsBody(static_cast<int>(state.range(0)), 1);
    // The scanner's decode serves as the reference. The decoder under test is checked against it
    // once, before any timing.
    const kioskward::StatsDecode reference = kioskward::decodeStats(body);
    {
        // Both must build the same table.
        const kioskward::StatsDecode other = decode(body);
        // The tables must match in size, and in user, socket and ip for each key. Otherwise the
        // benchmark is skipped rather than timed.
        if (!other.ok || other.table.size() != reference.table.size()) {
            state.SkipWithError("decoders disagree");
            return;
        }
        for (const auto& [key, terminal] : reference.table) {
            const auto found = other.table.find(key);
            if (found == other.table.end() || found->second.userId != terminal.userId ||
                found->second.socketId != terminal.socketId || found->second.ipAddr != terminal.ipAddr) {
                state.SkipWithError(("decoders disagree on " + key).c_str());
                return;
            }
        }
    }
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes.load();
        // Starting the peak at the current live bytes makes peak minus before the highest extra
        // heap during this decode. The body was allocated earlier, so it is not counted.
        peakBytes.store(before);
        {
            const kioskward::StatsDecode decoded = decode(body);
            benchmark::DoNotOptimize(decoded.table.size());
        }
        // Each iteration overwrites peak, so the counter reports the last decode.
        peak = peakBytes.load() - before;
    }
    state.counters["peak_heap_kB"] = static_cast<double>(peak) / 1024.0;
    state.counters["body_kB"] = static_cast<double>(body.size()) / 1024.0;
}

void BM_DecodeWithScanner(benchmark::State& state) {
    decodeBench(state, [](std::string_view body) { return kioskward::decodeStats(body); });
}
BENCHMARK(BM_DecodeWithScanner)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeWithLibrarySax(benchmark::State& state) {
    decodeBench(state, [](std::string_view body) { return kioskward::bench::decodeStatsWithSax(body); });
}
BENCHMARK(BM_DecodeWithLibrarySax)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
