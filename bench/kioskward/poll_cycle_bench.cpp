// One poll cycle without the network: decode the statistics answer and compare it with the
// previous table (no events).
#include <benchmark/benchmark.h>

#include "compare.hpp"
#include "stats_decode.hpp"
#include "terminal_list.hpp"

namespace {

using kioskward::compareTables;
using kioskward::decodeStats;

void BM_PollCycle(benchmark::State& state) {
    const int terminals = static_cast<int>(state.range(0));
    // Generation 0 builds the previous table and generation 1 the answer being decoded, so the
    // comparison sees the changes between the two generations.
    const kioskward::StatsDecode previous = decodeStats(kioskward::bench::statsBody(terminals, 0));
    const std::string body = kioskward::bench::statsBody(terminals, 1);
    std::size_t changes = 0;
    for (auto _ : state) {
        // Decoding sits inside the loop, so each timed cycle includes it as well as the
        // comparison.
        const kioskward::StatsDecode current = decodeStats(body, previous.table.size());
        // changes keeps the last iteration's count, and the loop reports it as a counter.
        changes = compareTables(previous.table, current.table, true).size();
        benchmark::DoNotOptimize(changes);
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["body_bytes"] = static_cast<double>(body.size());
    // Bytes processed per iteration is the body size, so the library reports how fast the body
    // goes through.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_PollCycle)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
    const std::string body = kioskward::bench::statsBody(static_cast<int>(state.range(0)), 1);
    // Only decoding is timed here. No previous table is built or used.
    for (auto _ : state) benchmark::DoNotOptimize(decodeStats(body));
}
BENCHMARK(BM_DecodeOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CompareOnly(benchmark::State& state) {
    const int terminals = static_cast<int>(state.range(0));
    const auto previous = decodeStats(kioskward::bench::statsBody(terminals, 0));
    const auto current = decodeStats(kioskward::bench::statsBody(terminals, 1));
    // Both tables are decoded once, before timing, so the loop measures only the comparison.
    for (auto _ : state) benchmark::DoNotOptimize(compareTables(previous.table, current.table, true));
}
BENCHMARK(BM_CompareOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parser alone, with a reader that keeps nothing: the floor for decoding.
struct NullReader : nlohmann::json_sax<nlohmann::ordered_json> {
    using json = nlohmann::ordered_json;
    // Every event returns true so that parsing continues. Nothing is stored, so the time is that
    // of the parser alone.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(json::number_integer_t) override { return true; }
    bool number_unsigned(json::number_unsigned_t) override { return true; }
    bool number_float(json::number_float_t, const json::string_t&) override { return true; }
    bool string(json::string_t&) override { return true; }
    bool binary(json::binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(json::string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false on a parse error stops the parse, and sax_parse then returns false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_ParseFloor(benchmark::State& state) {
    const std::string body = kioskward::bench::statsBody(static_cast<int>(state.range(0)), 1);
    NullReader reader;
    // One reader serves every iteration, since it keeps no state between parses.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::sax_parse(body, &reader));
}
BENCHMARK(BM_ParseFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
