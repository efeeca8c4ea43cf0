/*
 * Checks serialisePayload, eventIdFrom, rfc3339Local and stampNow against exact expected texts.
 * The payload tests build Event values that point at Terminal records by address. They serialise
 * them with the fixed kStamp and a stats URL, and compare the whole JSON text, so both key order
 * and the omission of empty fields are pinned. The clock test changes the process-wide TZ variable
 * and restores it afterwards, because rfc3339Local formats in the local zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "payload.hpp"

namespace kioskward {
namespace {

// A fixed stamp lets the bodies be compared byte for byte; its event id is the same nanosecond
// count that ClockTexts feeds to eventIdFrom.
const EventStamp kStamp{"1700000000123456789", "2023-11-14T22:13:20Z"};

Terminal fullTerminal() {
    Terminal terminal;
    // The surrounding spaces must survive into the serialised "id" unchanged.
    terminal.id = " A1 ";
    terminal.ip = "10.0.0.1";
    terminal.ipAddr = "10.0.0.1:5555";
    terminal.serverId = "ws-2";
    terminal.socketId = "sock";
    // userId holds raw JSON text. The expected body shows it unquoted with "z" still before "a",
    // so it is embedded as written rather than reparsed or sorted.
    terminal.userId = R"({"z":1,"a":"x"})";
    return terminal;
}

TEST(Payload, KeysInOrderAndOmittedWhenEmpty) {
    Terminal bare;
    bare.id = "B";
    const Terminal full = fullTerminal();

    Event changed(kEventChanged);
    changed.terminal = &full;
    // bare has only an id, so its "previous" object must come out as just {"id":"B"}, with every
    // empty field left out.
    changed.previous = &bare;
    Event outage(kEventStatsUnavailable);
    outage.error = "stats returned 503 Service Unavailable: x";
    outage.data = nlohmann::ordered_json{{"message", "ws-server stats endpoint is unavailable"}};
    Event disconnected(kEventDisconnected);
    disconnected.previous = &bare;
    disconnected.data = nlohmann::ordered_json{{"terminal_id", "B"}};

    // Shared prefix for all three events; only the event name at the placeholder differs.
    const std::string head =
        R"({"source":"kioskward","event":"%s","event_id":"1700000000123456789","created_at":"2023-11-14T22:13:20Z","stats_url":"http://s/stats")";
    auto expected = [&](const std::string& name, const std::string& rest) {
        std::string text = head;
        text.replace(text.find("%s"), 2, name);
        return text + rest;
    };
    EXPECT_EQ(serialisePayload(changed, kStamp, "http://s/stats"),
              expected("terminal_socket_changed",
                       R"(,"terminal":{"id":" A1 ","ip":"10.0.0.1","ip_addr":"10.0.0.1:5555","server_id":"ws-2",)"
                       R"("socket_id":"sock","user_id":{"z":1,"a":"x"}},"previous":{"id":"B"}})"));
    EXPECT_EQ(serialisePayload(outage, kStamp, "http://s/stats"),
              expected("ws_server_stats_unavailable",
                       R"(,"error":"stats returned 503 Service Unavailable: x",)"
                       R"("data":{"message":"ws-server stats endpoint is unavailable"}})"));
    // With no terminal set there is no "terminal" key, and "previous" is expected before "data".
    EXPECT_EQ(serialisePayload(disconnected, kStamp, "http://s/stats"),
              expected("terminal_socket_disconnected", R"(,"previous":{"id":"B"},"data":{"terminal_id":"B"}})"));
}

TEST(Payload, InvalidUtf8InAnErrorTextIsReplacedNotFatal) {
    Event outage(kEventStatsUnavailable);
    // The trailing bytes are not valid UTF-8; serialising must still succeed.
    outage.error = "stats returned 500 Internal Server Error: \xff\xfe";
    const std::string body = serialisePayload(outage, kStamp, "u");
    // The bad bytes must appear as the replacement character U+FFFD, and the whole body must still
    // parse as JSON.
    EXPECT_NE(body.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(body));
}

TEST(Payload, ClockTexts) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1700000000123456789));
    EXPECT_EQ(eventIdFrom(when), "1700000000123456789");

    // TZ is saved because setenv changes it for the whole process and later tests also format
    // local times.
    const char* savedTz = std::getenv("TZ");
    const std::string saved = savedTz ? savedTz : "";
    // POSIX TZ strings count offsets west of UTC as positive, so "<+0530>-5:30" means UTC+5:30.
    // For example, 22:13:20Z plus 5:30 gives 03:43:20 on the next day, which is the expected
    // second case.
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {{"UTC0", "2023-11-14T22:13:20Z"},
                 {"<+0530>-5:30", "2023-11-15T03:43:20+05:30"},
                 {"<-03>3", "2023-11-14T19:13:20-03:00"}};
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(rfc3339Local(when), c.text) << c.zone;
    }
    if (savedTz) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();

    const EventStamp stamp = stampNow();
    // stampNow reads the real clock, so only the shape of its id can be checked: exactly 19
    // digits.
    EXPECT_TRUE(std::regex_match(stamp.eventId, std::regex(R"(\d{19})")));
}

}  // namespace
}  // namespace kioskward
