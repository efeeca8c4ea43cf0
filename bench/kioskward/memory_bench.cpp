// Resident memory of the real watcher program while it polls a loopback statistics endpoint
// with 10,000 terminals that change a little every poll, and posts the resulting events.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "support/stub_http_server.hpp"
#include "support/watcher_process.hpp"
#include "terminal_list.hpp"

namespace {

using namespace std::chrono_literals;
using kioskward::testing::StubHttpServer;
using kioskward::testing::StubRequest;
using kioskward::testing::StubResponse;
using kioskward::testing::WatcherProcess;

// Kilobytes of a "VmRSS:"-style line of /proc/<pid>/status.
double statusKilobytes(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1));
    return 0;
}

// Kilobytes of a field of /proc/<pid>/smaps_rollup (Pss: shared pages divided among their users).
double rollupKilobytes(int pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1));
    return 0;
}

void BM_WatcherResidentMemory(benchmark::State& state) {
    const int terminals = static_cast<int>(state.range(0));
    constexpr int kGenerations = 4;
    std::vector<std::string> bodies;
    for (int g = 0; g < kGenerations; ++g) bodies.push_back(kioskward::bench::statsBody(terminals, g));
    StubHttpServer stats([&](const StubRequest& request) {
        StubResponse response;
        response.body = bodies[static_cast<std::size_t>(request.index) % bodies.size()];
        return response;
    });
    StubHttpServer events([](const StubRequest&) {
        StubResponse response;
        response.status = 202;
        response.reason = "Accepted";
        return response;
    });
    const std::size_t polls = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        WatcherProcess watcher({"-emit-initial"}, {{"KIOSKWARD_STATS_URL", stats.url("/stats")},
                                                   {"KIOSKWARD_EVENT_URL", events.url("/events")},
                                                   {"KIOSKWARD_INTERVAL", "100ms"}});
        stats.waitForRequests(stats.requestCount() + polls, 120s);
        const int pid = watcher.pid();
        state.counters["VmRSS_kB"] = statusKilobytes(pid, "VmRSS");
        state.counters["VmHWM_kB"] = statusKilobytes(pid, "VmHWM");
        // Heap and stacks versus the mapped program and shared libraries.
        state.counters["RssAnon_kB"] = statusKilobytes(pid, "RssAnon");
        state.counters["RssFile_kB"] = statusKilobytes(pid, "RssFile");
        state.counters["Pss_kB"] = rollupKilobytes(pid, "Pss");
        watcher.signal(SIGTERM);
        watcher.waitForExit(30s);
    }
    state.counters["events"] = static_cast<double>(events.requestCount());
    state.counters["stats_body_kB"] = static_cast<double>(bodies[0].size()) / 1024.0;
}
BENCHMARK(BM_WatcherResidentMemory)->Args({10000, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({1000, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({100, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({0, 10})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
