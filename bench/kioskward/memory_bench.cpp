// Resident memory of the real watcher program while it polls a loopback statistics endpoint
// with 10,000 terminals that change a little every poll, and posts the resulting events.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>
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
        const int pid = watcher.pid();
        // The highest heap-and-stack figure seen while it polls, sampled every 2 ms from its first
        // request on (before its exec the child's figures are this program's).
        const std::size_t target = stats.requestCount() + polls;
        stats.waitForRequests(stats.requestCount() + 1, 30s);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        double peakAnon = 0;
        while (stats.requestCount() < target && std::chrono::steady_clock::now() < deadline) {
            peakAnon = std::max(peakAnon, statusKilobytes(pid, "RssAnon"));
            std::this_thread::sleep_for(2ms);
        }
        state.counters["RssAnon_peak_kB"] = peakAnon;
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
// The largest answer the watcher accepts: just under the body cap, with as many terminals as it
// takes, each with long texts. Consecutive answers differ only in "user_id", so no events are sent
// and the figure is that of fetching, decoding and comparing.
std::string largestBody(int generation) {
    constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;
    constexpr int kTerminals = 25000;
    const std::size_t perRecord = kBodyLimit / kTerminals - 2;
    std::string body = R"({"clients":[],"terminals":[)";
    for (int i = 0; i < kTerminals; ++i) {
        std::string record = kioskward::bench::numbered(R"({"id":"KIOSK-)", i, R"(","ip":"10.0.0.1","user_id":")") +
                             std::to_string(generation) + R"(","socket_id":")";
        record += std::string(perRecord - record.size() - 3, 's');
        record += R"("})";
        body += (i == 0 ? "" : ",") + record;
    }
    return body + "]}";
}

void BM_WatcherLargestAnswer(benchmark::State& state) {
    const std::vector<std::string> bodies{largestBody(0), largestBody(1)};
    StubHttpServer stats([&](const StubRequest& request) {
        StubResponse response;
        response.body = bodies[static_cast<std::size_t>(request.index) % bodies.size()];
        return response;
    });
    StubHttpServer events([](const StubRequest&) { return StubResponse{}; });
    for (auto _ : state) {
        WatcherProcess watcher({}, {{"KIOSKWARD_STATS_URL", stats.url("/stats")},
                                    {"KIOSKWARD_EVENT_URL", events.url("/events")},
                                    {"KIOSKWARD_INTERVAL", "200ms"}});
        stats.waitForRequests(stats.requestCount() + 6, 120s);
        state.counters["VmHWM_kB"] = statusKilobytes(watcher.pid(), "VmHWM");
        watcher.signal(SIGTERM);
        watcher.waitForExit(30s);
        const std::string log = watcher.standardError();
        if (log.find("stats fetch failed") != std::string::npos) state.SkipWithError(log.substr(0, 300).c_str());
    }
    state.counters["events"] = static_cast<double>(events.requestCount());
    state.counters["stats_body_kB"] = static_cast<double>(bodies[0].size()) / 1024.0;
}
BENCHMARK(BM_WatcherLargestAnswer)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_WatcherResidentMemory)->Args({10000, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({1000, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({100, 10})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WatcherResidentMemory)->Args({0, 10})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
