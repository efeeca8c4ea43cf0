#include <gtest/gtest.h>

#include <algorithm>

#include "compare.hpp"

namespace kioskward {
namespace {

Terminal make(std::string id, std::string socket = "s", std::string server = "ws", std::string ipAddr = "",
              std::string ip = "") {
    Terminal terminal;
    terminal.id = std::move(id);
    terminal.socketId = std::move(socket);
    terminal.serverId = std::move(server);
    terminal.ipAddr = std::move(ipAddr);
    terminal.ip = std::move(ip);
    return terminal;
}

std::vector<std::string> describe(const std::vector<TerminalChange>& changes) {
    std::vector<std::string> out;
    for (const TerminalChange& change : changes) {
        const char* kind = change.kind == TerminalChange::Kind::Connected  ? "connected "
                           : change.kind == TerminalChange::Kind::Changed ? "changed "
                                                                           : "disconnected ";
        out.push_back(kind + *change.key);
    }
    return out;
}

TEST(Compare, EachFieldOfTheConnectionCounts) {
    const Terminal base = make("T", "s1", "ws1", "10.0.0.1:1", "10.0.0.1");
    const struct {
        const char* name;
        Terminal after;
        bool differs;
    } cases[] = {
        {"same", base, false},
        {"socket", make("T", "s2", "ws1", "10.0.0.1:1", "10.0.0.1"), true},
        {"server", make("T", "s1", "ws2", "10.0.0.1:1", "10.0.0.1"), true},
        {"ip_addr", make("T", "s1", "ws1", "10.0.0.1:2", "10.0.0.1"), true},
        {"ip", make("T", "s1", "ws1", "10.0.0.1:1", "10.0.0.2"), true},
        {"case matters", make("T", "S1", "ws1", "10.0.0.1:1", "10.0.0.1"), true},
        {"id text only", make(" T ", "s1", "ws1", "10.0.0.1:1", "10.0.0.1"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionDiffers(base, c.after), c.differs) << c.name;

    Terminal withUser = base;
    withUser.userId = "42";
    EXPECT_FALSE(connectionDiffers(base, withUser));
}

TEST(Compare, ConnectedAndChangedComeBeforeDisconnected) {
    TerminalTable previous{{"A", make("A", "s1")}, {"B", make("B")}, {"C", make("C")}, {"E", make("E")}};
    TerminalTable current{{"A", make("A", "s2")}, {"C", make(" C ")}, {"D", make("D")}, {"F", make("F")}};

    for (const bool notify : {true, false}) {
        const std::vector<TerminalChange> changes = compareTables(previous, current, notify);
        std::vector<std::string> described = describe(changes);
        const auto firstDisconnect = std::find_if(described.begin(), described.end(),
                                                  [](const std::string& d) { return d.starts_with("disconnected"); });
        EXPECT_TRUE(std::all_of(firstDisconnect, described.end(),
                                [](const std::string& d) { return d.starts_with("disconnected"); }));
        std::sort(described.begin(), described.end());
        std::vector<std::string> expected{"connected D", "connected F", "disconnected B", "disconnected E"};
        if (notify) expected.insert(expected.begin() + 1, "changed A");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(described, expected) << notify;

        for (const TerminalChange& change : changes) {
            EXPECT_EQ(change.current != nullptr, change.kind != TerminalChange::Kind::Disconnected);
            EXPECT_EQ(change.previous != nullptr, change.kind != TerminalChange::Kind::Connected);
        }
    }
}

TEST(Compare, EmptyTables) {
    const TerminalTable full{{"A", make("A")}, {"B", make("B")}};
    EXPECT_TRUE(compareTables({}, {}, true).empty());
    EXPECT_EQ(compareTables(full, {}, true).size(), 2u);
    EXPECT_EQ(describe(compareTables({}, {{"A", make("A")}}, true)), std::vector<std::string>{"connected A"});
}

}  // namespace
}  // namespace kioskward
