// The built watcher against a scripted statistics endpoint and a recording event endpoint.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "support/stub_http_server.hpp"
#include "support/watcher_process.hpp"

namespace kioskward::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

StubResponse statsOk(const json& terminals) {
    StubResponse response;
    response.body = json{{"clients", json::array({{{"id", "c1"}}})}, {"terminals", terminals}}.dump();
    return response;
}

StubResponse statsFailing(int status, std::string reason, std::string body) {
    StubResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    response.contentType = "text/plain";
    return response;
}

json terminal(json id, std::string socket, std::string ip = "10.0.0.5") {
    return json{{"id", std::move(id)}, {"ip", std::move(ip)}, {"socket_id", std::move(socket)}, {"server_id", "ws-1"}};
}

struct ReceivedEvent {
    std::size_t poll;  // 1-based number of the poll whose cycle sent it
    json body;
    StubRequest request;
};

// A statistics endpoint answering poll by poll from a script (the last entry repeats) and an
// event sink. Events go out synchronously in the poll cycle, so every event of poll n has
// arrived once poll n + 1 has been requested, and an event is tagged with the number of polls
// requested when it arrived.
class WatcherScenario {
public:
    explicit WatcherScenario(std::vector<StubResponse> script, StubResponse eventAnswer = {})
        : script_(std::move(script)),
          stats_([this](const StubRequest& request) {
              return script_[std::min<std::size_t>(static_cast<std::size_t>(request.index), script_.size() - 1)];
          }),
          events_([this, eventAnswer](const StubRequest&) {
              std::lock_guard lock(mutex_);
              pollOfEvent_.push_back(stats_.requestCount());
              return eventAnswer;
          }) {}

    std::string statsURL() const { return stats_.url("/stats"); }
    std::string eventURL() const { return events_.url("/api/v2/events"); }

    std::unique_ptr<WatcherProcess> start(std::vector<std::string> args = {},
                                          std::map<std::string, std::string> env = {}) {
        env.try_emplace("KIOSKWARD_STATS_URL", statsURL());
        env.try_emplace("KIOSKWARD_EVENT_URL", eventURL());
        env.try_emplace("KIOSKWARD_INTERVAL", "150ms");
        env.try_emplace("KIOSKWARD_TIMEOUT", "1s");
        return std::make_unique<WatcherProcess>(args, env);
    }

    bool waitForPolls(std::size_t count) const { return stats_.waitForRequests(count, 15s); }
    std::chrono::steady_clock::time_point pollArrival(std::size_t index) const {
        return stats_.requests().at(index).arrived;
    }

    std::vector<ReceivedEvent> events() const {
        const std::vector<StubRequest> requests = events_.requests();
        std::lock_guard lock(mutex_);
        std::vector<ReceivedEvent> out;
        for (std::size_t i = 0; i < requests.size() && i < pollOfEvent_.size(); ++i)
            out.push_back({pollOfEvent_[i], json::parse(requests[i].body), requests[i]});
        return out;
    }

    // "event-name key" per event of one poll, sorted (order inside a group is not fixed).
    std::vector<std::string> eventsOfPoll(std::size_t poll) const {
        std::vector<std::string> out;
        for (const ReceivedEvent& event : events()) {
            if (event.poll != poll) continue;
            const json& body = event.body;
            std::string key;
            if (body.contains("terminal")) key = body["terminal"]["id"];
            else if (body.contains("previous")) key = body["previous"]["id"];
            out.push_back(body["event"].get<std::string>() + (key.empty() ? "" : " " + key));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    StubHttpServer& statsServer() { return stats_; }

private:
    std::vector<StubResponse> script_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> pollOfEvent_;
    StubHttpServer stats_;
    StubHttpServer events_;
};

void stopAndExpectCleanExit(WatcherProcess& watcher) {
    watcher.signal(SIGTERM);
    EXPECT_EQ(watcher.waitForExit(10s), std::optional<int>(0)) << watcher.standardError();
    const std::vector<std::string> lines = watcher.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(" kioskward stopped")) << lines.back();
}

const std::regex kLogLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .+)");

TEST(WatcherProcess, WithoutEventURLExitsWithStatusOne) {
    WatcherProcess watcher({}, {{"KIOSKWARD_STATS_URL", "http://127.0.0.1:1/stats"}});
    EXPECT_EQ(watcher.waitForExit(10s), std::optional<int>(1));
    const std::vector<std::string> lines = watcher.logLines();
    ASSERT_EQ(lines.size(), 2u) << watcher.standardError();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} --event-url is required)")))
        << lines[0];
    // The second line says how to give it.
    EXPECT_NE(lines[1].find("-event-url"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("KIOSKWARD_EVENT_URL"), std::string::npos) << lines[1];
}

TEST(WatcherProcess, HelpListsEveryOptionAndExitsZero) {
    WatcherProcess watcher({"-h"}, {{"KIOSKWARD_SECRET", "hush-hush"}});
    EXPECT_EQ(watcher.waitForExit(10s), std::optional<int>(0));
    const std::string help = watcher.standardOutput();
    for (const char* option : {"-stats-url", "-event-url", "-interval", "-timeout", "-auth-header", "-secret-header",
                               "-secret", "-emit-initial", "-insecure-skip-verify", "-notify-socket-change",
                               "-notify-stats-outage"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(help.find("emit event when socket/server/ip changes for same terminal id"), std::string::npos);
    EXPECT_EQ(help.find("hush-hush"), std::string::npos);
}

TEST(WatcherProcess, FirstPollReportsTerminalsWithPayloadAndHeaders) {
    const json firstPoll = json::array({
        json{{"id", 17}, {"socket_id", "s17"}, {"user_id", {{"name", "desk"}, {"floor", 2}}}, {"extra", 1}},
        terminal(" A1 ", "sa"),
        json{{"id", "   "}, {"socket_id", "dropped"}},
    });
    // Same terminals; the id text changes but keeps its trimmed key, and the user changes.
    const json secondPoll = json::array({
        json{{"id", "17"}, {"socket_id", "s17"}, {"user_id", 99}},
        terminal("A1", "sa"),
    });
    WatcherScenario scenario({statsOk(firstPoll), statsOk(secondPoll)});
    auto watcher = scenario.start(
        {"--secret-header", "x-kioskward-token", "-secret=s3cr3t-value", "-interval", "0.15s"},
        {{"KIOSKWARD_EMIT_INITIAL", " yes "}, {"KIOSKWARD_AUTH_HEADER", "Bearer tok-123456"}});
    ASSERT_TRUE(scenario.waitForPolls(4));
    stopAndExpectCleanExit(*watcher);

    EXPECT_EQ(scenario.eventsOfPoll(1),
              (std::vector<std::string>{"terminal_socket_connected  A1 ", "terminal_socket_connected 17"}));
    const std::vector<ReceivedEvent> events = scenario.events();
    ASSERT_EQ(events.size(), 2u);  // nothing for polls 2 and later
    for (const ReceivedEvent& event : events) {
        const json& body = event.body;
        std::vector<std::string> keys;
        for (const auto& item : body.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"source", "event", "event_id", "created_at", "stats_url", "terminal",
                                                  "data"}));
        EXPECT_EQ(body["source"], "kioskward");
        EXPECT_TRUE(std::regex_match(body["event_id"].get<std::string>(), std::regex(R"(\d{19})")));
        EXPECT_TRUE(std::regex_match(body["created_at"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2}))")));
        EXPECT_EQ(body["stats_url"], scenario.statsURL());
        EXPECT_EQ(body["data"], json({{"initial", true}}));

        const StubRequest& request = event.request;
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/v2/events");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-123456");
        EXPECT_TRUE(request.hasHeaderNamedExactly("X-Kioskward-Token"));
        EXPECT_EQ(request.header("X-Kioskward-Token"), "s3cr3t-value");
    }
    const auto integerId = std::find_if(events.begin(), events.end(),
                                        [](const ReceivedEvent& e) { return e.body["terminal"]["id"] == "17"; });
    ASSERT_NE(integerId, events.end());
    EXPECT_EQ(integerId->body["terminal"].dump(),
              R"({"id":"17","socket_id":"s17","user_id":{"name":"desk","floor":2}})");

    const std::string log = watcher->standardError();
    EXPECT_NE(log.find(" kioskward started: stats=" + scenario.statsURL() + " event=" + scenario.eventURL() +
                       " interval=150ms\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" event sent: terminal_socket_connected\n"), std::string::npos);
    EXPECT_EQ(log.find("s3cr3t-value"), std::string::npos);
    EXPECT_EQ(log.find("tok-123456"), std::string::npos);
    for (const std::string& line : watcher->logLines()) EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
}

struct ChangeCase {
    const char* name;
    const char* notifySocketChange;
    std::vector<std::string> expectedPoll2;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << "notify-socket-change " << c.name; }

class WatcherChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(WatcherChanges, ReportsConnectsMovesAndDisconnects) {
    const json poll1 = json::array({terminal("A", "sock-1"), terminal("B", "sock-1"), terminal("C", "sock-1")});
    json movedC = terminal("C", "sock-1");
    movedC["user_id"] = "someone";  // a user change alone is no event
    const json poll2 = json::array({terminal("A", "sock-2"), movedC, terminal("D", "sock-1")});
    WatcherScenario scenario({statsOk(poll1), statsOk(poll2), statsOk(json::array())});
    auto watcher = scenario.start({}, {{"KIOSKWARD_NOTIFY_SOCKET_CHANGE", GetParam().notifySocketChange}});
    ASSERT_TRUE(scenario.waitForPolls(4));
    stopAndExpectCleanExit(*watcher);

    EXPECT_TRUE(scenario.eventsOfPoll(1).empty());  // emit-initial is off
    EXPECT_EQ(scenario.eventsOfPoll(2), GetParam().expectedPoll2);
    EXPECT_EQ(scenario.eventsOfPoll(3),
              (std::vector<std::string>{"terminal_socket_disconnected A", "terminal_socket_disconnected C",
                                        "terminal_socket_disconnected D"}));

    // Connected and changed events of a cycle come before its disconnected ones.
    bool disconnectSeen = false;
    for (const ReceivedEvent& event : scenario.events()) {
        if (event.poll != 2) continue;
        const std::string name = event.body["event"];
        if (name == "terminal_socket_disconnected") {
            disconnectSeen = true;
            EXPECT_EQ(event.body["data"], json({{"terminal_id", "B"}}));
            EXPECT_EQ(event.body["previous"]["socket_id"], "sock-1");
            EXPECT_FALSE(event.body.contains("terminal"));
        } else {
            EXPECT_FALSE(disconnectSeen) << name;
        }
        if (name == "terminal_socket_changed") {
            EXPECT_EQ(event.body["terminal"]["socket_id"], "sock-2");
            EXPECT_EQ(event.body["previous"]["socket_id"], "sock-1");
            EXPECT_FALSE(event.body.contains("data"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SocketChangeFlag, WatcherChanges,
    ::testing::Values(ChangeCase{"on", "on",
                                 {"terminal_socket_changed A", "terminal_socket_connected D",
                                  "terminal_socket_disconnected B"}},
                      ChangeCase{"off", "false", {"terminal_socket_connected D", "terminal_socket_disconnected B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatcherProcess, OutageAtStartIsReportedOnceAndRestoreCountsAsFirstPoll) {
    StubResponse slow = statsOk(json::array());
    slow.delay = 1500ms;  // beyond the 300ms time-out
    WatcherScenario scenario({statsFailing(503, "Service Unavailable", "  down for maintenance \n"), slow,
                              statsOk(json::array({terminal("A", "s")})),
                              statsOk(json::array({terminal("A", "s"), terminal("B", "s")}))});
    auto watcher = scenario.start({"-timeout=300ms"});
    ASSERT_TRUE(scenario.waitForPolls(5));
    stopAndExpectCleanExit(*watcher);

    EXPECT_EQ(scenario.eventsOfPoll(1), std::vector<std::string>{"ws_server_stats_unavailable"});
    EXPECT_TRUE(scenario.eventsOfPoll(2).empty());
    EXPECT_EQ(scenario.eventsOfPoll(3), std::vector<std::string>{"ws_server_stats_restored"});
    EXPECT_EQ(scenario.eventsOfPoll(4), std::vector<std::string>{"terminal_socket_connected B"});

    const std::vector<ReceivedEvent> events = scenario.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].body["error"], "stats returned 503 Service Unavailable: down for maintenance");
    EXPECT_EQ(events[0].body["data"], json({{"message", "ws-server stats endpoint is unavailable"}}));
    EXPECT_EQ(events[1].body["data"], json({{"message", "ws-server stats endpoint is available again"}}));
    EXPECT_FALSE(events[1].body.contains("error"));

    const std::string log = watcher->standardError();
    EXPECT_NE(log.find(" stats fetch failed: stats returned 503 Service Unavailable: down for maintenance\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" stats fetch failed: GET " + scenario.statsURL() + ": "), std::string::npos) << log;
}

TEST(WatcherProcess, OutageAfterGoodPollsReportsDifferencesAgainstLastGoodTable) {
    WatcherScenario scenario({statsOk(json::array({terminal("A", "s"), terminal("B", "s")})),
                              statsFailing(200, "OK", "<html>not json</html>"),
                              statsOk(json::array({json{{"id", true}}})),
                              statsOk(json::array({terminal("B", "s"), terminal("C", "s")}))});
    auto watcher = scenario.start();
    ASSERT_TRUE(scenario.waitForPolls(5));
    stopAndExpectCleanExit(*watcher);

    EXPECT_EQ(scenario.eventsOfPoll(2), std::vector<std::string>{"ws_server_stats_unavailable"});
    EXPECT_TRUE(scenario.eventsOfPoll(3).empty());
    EXPECT_EQ(scenario.eventsOfPoll(4),
              (std::vector<std::string>{"terminal_socket_connected C", "terminal_socket_disconnected A",
                                        "ws_server_stats_restored"}));
    EXPECT_NE(watcher->standardError().find(" stats fetch failed: invalid id: true\n"), std::string::npos);
}

TEST(WatcherProcess, OutageEventsOffAndInitialFlagFromEnvironment) {
    WatcherScenario scenario({statsFailing(500, "Internal Server Error", "boom"),
                              statsOk(json::array({terminal("A", "s")}))});
    auto watcher = scenario.start({}, {{"KIOSKWARD_NOTIFY_STATS_OUTAGE", "off"}, {"KIOSKWARD_EMIT_INITIAL", "TRUE"}});
    ASSERT_TRUE(scenario.waitForPolls(3));
    stopAndExpectCleanExit(*watcher);
    EXPECT_TRUE(scenario.eventsOfPoll(1).empty());
    EXPECT_EQ(scenario.eventsOfPoll(2), std::vector<std::string>{"terminal_socket_connected A"});
}

TEST(WatcherProcess, EventEndpointErrorPageIsLoggedOnOneBoundedLine) {
    std::string page = "\n  <html>\n<body>\n";
    while (page.size() < 20000) page += "<p>Internal error, please try again later.</p>\n";
    page += "</body></html>\n";
    StubResponse failing = statsFailing(500, "Internal Server Error", page);
    failing.contentType = "text/html";
    WatcherScenario scenario({statsOk(json::array({terminal("A", "s")}))}, failing);
    auto watcher = scenario.start({"-emit-initial"});
    ASSERT_TRUE(scenario.waitForPolls(2));
    stopAndExpectCleanExit(*watcher);

    const std::string prefix = " event send returned 500 Internal Server Error: event=terminal_socket_connected body=";
    std::vector<std::string> matching;
    for (const std::string& line : watcher->logLines()) {
        EXPECT_TRUE(std::regex_match(line, kLogLine)) << line.substr(0, 200);
        if (line.find(prefix) != std::string::npos) matching.push_back(line);
    }
    ASSERT_EQ(matching.size(), 1u) << watcher->standardError().substr(0, 2000);
    const std::string logged = matching[0].substr(matching[0].find(prefix) + prefix.size());
    EXPECT_TRUE(logged.starts_with("<html>\\n<body>\\n<p>Internal error")) << logged.substr(0, 80);
    // The first 4096 bytes, trimmed; each newline is written as the two characters "\n".
    std::string_view first = std::string_view(page).substr(0, 4096);
    first.remove_prefix(first.find_first_not_of(" \n"));
    first.remove_suffix(first.size() - 1 - first.find_last_not_of(" \n"));
    std::string expected;
    for (const char c : first) expected += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(logged, expected);
}

TEST(WatcherProcess, StopDuringSlowStatsRequestLetsTheExchangeFinish) {
    StubResponse slow = statsOk(json::array({terminal("A", "s")}));
    slow.delay = 1200ms;
    WatcherScenario scenario({slow});
    auto watcher = scenario.start({"-emit-initial", "-timeout", "5s", "-interval", "10s"});
    ASSERT_TRUE(scenario.waitForPolls(1));
    const auto signalled = std::chrono::steady_clock::now();
    watcher->signal(SIGTERM);
    const std::optional<int> status = watcher->waitForExit(10s);
    const auto exited = std::chrono::steady_clock::now();
    EXPECT_EQ(status, std::optional<int>(0)) << watcher->standardError();
    // It waited for the answer, sent 1200 ms after the request arrived (judged from the arrival, not
    // from the signal, which a loaded machine may deliver late)...
    EXPECT_GE(exited - scenario.pollArrival(0), 1200ms);
    EXPECT_LT(exited - signalled, 5s);  // ...but not for the next tick
    EXPECT_EQ(watcher->standardError().find("stats fetch failed"), std::string::npos) << watcher->standardError();
    // The stop takes effect after the exchange: no event of that cycle follows it.
    EXPECT_TRUE(scenario.events().empty());
    EXPECT_TRUE(watcher->logLines().back().ends_with(" kioskward stopped"));
}

TEST(WatcherProcess, CredentialsNeverReachTheLogOrTheEvents) {
    WatcherScenario scenario({statsOk(json::array())});
    // Nothing listens on port 1: the fetch fails and the transport error quotes the URL.
    auto watcher = scenario.start({"-stats-url", "http://watch:pa55w0rd-x@127.0.0.1:1/stats?k=v",
                                   "-auth-header", "Basic d2F0Y2g6cGE1NXcwcmQ=", "-secret", "tok-secret-777"});
    ASSERT_TRUE(watcher->waitForLog("stats fetch failed", 10s));
    ASSERT_TRUE(watcher->waitForLog("event sent: ws_server_stats_unavailable", 10s)) << watcher->standardError();
    stopAndExpectCleanExit(*watcher);

    const std::string log = watcher->standardError();
    EXPECT_NE(log.find("stats=http://watch:xxxxx@127.0.0.1:1/stats?k=v"), std::string::npos) << log;
    for (const char* secret : {"pa55w0rd-x", "d2F0Y2g6cGE1NXcwcmQ=", "tok-secret-777"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    const std::vector<ReceivedEvent> events = scenario.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].body["stats_url"], "http://watch:xxxxx@127.0.0.1:1/stats?k=v");
    EXPECT_EQ(events[0].body.dump().find("pa55w0rd-x"), std::string::npos) << events[0].body.dump();
}

TEST(WatcherProcess, StopIsCheckedBetweenTheEventsOfACycle) {
    json terminals = json::array();
    for (int i = 0; i < 200; ++i) terminals.push_back(terminal("T" + std::to_string(i), "s"));
    StubResponse slowSink;
    slowSink.delay = 200ms;
    WatcherScenario scenario({statsOk(terminals)}, slowSink);
    auto watcher = scenario.start({"-emit-initial", "-timeout", "5s"});
    ASSERT_TRUE(watcher->waitForLog("event sent: terminal_socket_connected", 15s)) << watcher->standardError();
    const auto signalled = std::chrono::steady_clock::now();
    watcher->signal(SIGTERM);
    EXPECT_EQ(watcher->waitForExit(10s), std::optional<int>(0)) << watcher->standardError();
    // The event under way finishes; the other 190-odd are not sent (that would take 40 s).
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
    EXPECT_LT(scenario.events().size(), 20u);
    EXPECT_TRUE(watcher->logLines().back().ends_with(" kioskward stopped"));
}

TEST(WatcherProcess, SecondSignalEndsTheWatcherAtOnce) {
    StubResponse blackHole;
    blackHole.delay = 30s;  // longer than the test waits
    WatcherScenario scenario({statsOk(json::array({terminal("A", "s")}))}, blackHole);
    auto watcher = scenario.start({"-emit-initial", "-timeout", "60s"});
    ASSERT_TRUE(watcher->waitForLog("kioskward started", 10s));
    std::this_thread::sleep_for(500ms);  // the event post is under way
    watcher->signal(SIGTERM);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(watcher->running());
    EXPECT_FALSE(watcher->waitForExit(100ms).has_value());  // the first waits for the exchange
    const auto signalled = std::chrono::steady_clock::now();
    watcher->signal(SIGINT);
    watcher->waitForExit(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
    EXPECT_FALSE(watcher->running());
    EXPECT_EQ(watcher->terminatingSignal(), std::optional<int>(SIGINT));
    EXPECT_NE(watcher->standardError().find(" second stop signal: ending at once\n"), std::string::npos)
        << watcher->standardError();
}

TEST(WatcherProcess, PasswordsAsTheHttpClientReadsThemAndShortSecrets) {
    // An unencoded '/' in the password: the URL API refuses the URL, and its error quotes it.
    WatcherScenario scenario({statsOk(json::array())});
    auto watcher = scenario.start({"-stats-url", "http://watch:pa/ss-w0rd@127.0.0.1:1/stats", "-secret", "a"});
    ASSERT_TRUE(watcher->waitForLog("stats fetch failed", 10s)) << watcher->standardError();
    stopAndExpectCleanExit(*watcher);
    const std::string log = watcher->standardError();
    EXPECT_EQ(log.find("ss-w0rd"), std::string::npos) << log;
    EXPECT_NE(log.find("stats fetch failed: GET: parse http://watch:xxxxx@127.0.0.1:1/stats: "), std::string::npos)
        << log;
    EXPECT_NE(log.find(" kioskward started: stats="), std::string::npos) << log;  // the secret "a" left alone
}

TEST(WatcherProcess, StrayWordAfterASecretIsNotShown) {
    WatcherProcess watcher({"-event-url", "http://127.0.0.1:1/", "-auth-header", "Bearer", "tok123456"}, {});
    EXPECT_EQ(watcher.waitForExit(10s), std::optional<int>(2));
    const std::string output = watcher.standardError() + watcher.standardOutput();
    EXPECT_EQ(output.find("tok123456"), std::string::npos) << output;
    EXPECT_NE(output.find("unexpected argument after the value of -auth-header"), std::string::npos) << output;

    WatcherProcess syntax({"---secret=tok123456"}, {});
    EXPECT_EQ(syntax.waitForExit(10s), std::optional<int>(2));
    EXPECT_EQ(syntax.standardError().find("tok123456"), std::string::npos) << syntax.standardError();
}

TEST(WatcherProcess, BadOptionIsAUsageError) {
    WatcherProcess watcher({"-event-url", "http://127.0.0.1:1/", "-interval", "soon"}, {});
    EXPECT_EQ(watcher.waitForExit(10s), std::optional<int>(2));
    EXPECT_NE(watcher.standardError().find("invalid value \"soon\" for option -interval"), std::string::npos)
        << watcher.standardError();
}

}  // namespace
}  // namespace kioskward::testing
