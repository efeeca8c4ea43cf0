#include <gtest/gtest.h>

#include "stats_decode.hpp"

namespace kioskward {
namespace {

TEST(StatsDecode, BuildsTheTableByTrimmedKey) {
    const StatsDecode decoded = decodeStats(R"({
        "clients": [{"id": {"weird": true}}, 5, "x"],
        "terminals": [
            {"id": 17, "ip": "10.0.0.7", "ip_addr": "10.0.0.7:5000", "server_id": "ws-1", "socket_id": "s1",
             "user_id": {"b": 1, "a": [1, 2.5, null]}, "extra": "ignored"},
            {"id": " A1 ", "socket_id": "old"},
            {"id": "A1", "socket_id": "new"},
            {"id": "   ", "socket_id": "blank"},
            {"socket_id": "no id"},
            {"id": null},
            null,
            {"id": -3, "ip": null, "user_id": null},
            {"id": 18446744073709551615}
        ]})");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.table.size(), 4u);

    const Terminal& integer = decoded.table.at("17");
    EXPECT_EQ(integer.id, "17");
    EXPECT_EQ(integer.ip, "10.0.0.7");
    EXPECT_EQ(integer.ipAddr, "10.0.0.7:5000");
    EXPECT_EQ(integer.serverId, "ws-1");
    EXPECT_EQ(integer.socketId, "s1");
    EXPECT_EQ(integer.userId.dump(), R"({"b":1,"a":[1,2.5,null]})");  // passed through in its order

    EXPECT_EQ(decoded.table.at("A1").socketId, "new");  // the later duplicate wins
    EXPECT_EQ(decoded.table.at("A1").id, "A1");
    EXPECT_TRUE(decoded.table.at("-3").userId.is_null());
    EXPECT_EQ(decoded.table.at("18446744073709551615").id, "18446744073709551615");
}

TEST(StatsDecode, KeepsTheUntrimmedId) {
    const StatsDecode decoded = decodeStats(R"({"terminals": [{"id": " A1 "}]})");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.table.at("A1").id, " A1 ");
}

TEST(StatsDecode, MissingOrNullTerminalsIsAnEmptyTable) {
    for (const char* body : {R"({})", R"({"terminals": null, "clients": null})", R"({"terminals": []})"}) {
        const StatsDecode decoded = decodeStats(body);
        EXPECT_TRUE(decoded.ok) << body << decoded.error;
        EXPECT_TRUE(decoded.table.empty()) << body;
    }
}

TEST(StatsDecode, GarbageFailsWithAClearError) {
    const struct {
        const char* body;
        const char* error;  // prefix of the error
    } cases[] = {
        {R"({"terminals": [{"id": 1.5}]})", "invalid id: 1.5"},
        {R"({"terminals": [{"id": true}]})", "invalid id: true"},
        {R"({"terminals": [{"id": {"x": "y"}}]})", "invalid id: {\"x\": \"y\"}"},  // the value as sent
        {R"({"terminals": [{"id": 1e3}]})", "invalid id: 1e3"},
        {R"({"terminals": [{"id": 99999999999999999999}]})", "invalid id: 99999999999999999999"},
        {R"({"terminals": [{"id": 1.5}, {"id": true}]})", "invalid id: 1.5"},  // the first bad record
        {R"({"terminals": [{"id": ["a"]}]})", "invalid id: [\"a\"]"},
        {R"({"terminals": [{"id": "a", "ip": 5}]})", "invalid ip: 5"},
        {R"({"terminals": [{"id": "a", "socket_id": {}}]})", "invalid socket_id: {}"},
        {R"({"terminals": {"id": "a"}})", "invalid terminals: {\"id\": \"a\"}"},
        {R"({"terminals": ["a"]})", "invalid terminal: \"a\""},
        {R"([])", "decode stats response: not a JSON object"},
        {R"(null)", "decode stats response: not a JSON object"},
        {"", "decode stats response: unexpected end of input"},
        {"  \n", "decode stats response: unexpected end of input"},
        {"<html>502</html>", "decode stats response: invalid character at offset 0"},
        {R"({"terminals": [{"id": "a"})", "decode stats response: "},
        {R"({"terminals": []} trailing)", "decode stats response: data after the JSON value"},
        {"{\"terminals\": [{\"id\": \"\xff\"}]}", "decode stats response: invalid UTF-8"},
        // Malformed JSON anywhere wins over a bad field, also in the skipped parts.
        {R"({"terminals": [{"id": 1.5}], "clients": [01]})", "decode stats response: "},
        {R"({"clients": [{}{}], "terminals": []})", "decode stats response: "},
        {R"({"clients": [1,], "terminals": []})", "decode stats response: "},
        {R"({"clients": {"a" 1}, "terminals": []})", "decode stats response: "},
        {R"({"clients": "\x", "terminals": []})", "decode stats response: invalid escape"},
        {R"({"clients": "\ud800", "terminals": []})", "decode stats response: unpaired surrogate"},
        {R"({"clients": "\udc00", "terminals": []})", "decode stats response: lone low surrogate"},
        {"{\"clients\": \"a\tb\", \"terminals\": []}", "decode stats response: control character"},
        {"{\"clients\": \"\xed\xa0\x80\", \"terminals\": []}", "decode stats response: invalid UTF-8"},
        {R"({"clients": [-], "terminals": []})", "decode stats response: invalid number"},
        {R"({"clients": [1.], "terminals": []})", "decode stats response: invalid number"},
        {R"({"clients": [tru], "terminals": []})", "decode stats response: invalid literal"},
        {R"({"terminals": [], "terminals": 5})", "invalid terminals: 5"},  // the later key counts
    };
    for (const auto& c : cases) {
        const StatsDecode decoded = decodeStats(c.body);
        EXPECT_FALSE(decoded.ok) << c.body;
        EXPECT_TRUE(decoded.error.starts_with(c.error)) << c.body << " -> " << decoded.error;
        EXPECT_TRUE(decoded.table.empty());
    }
}

TEST(StatsDecode, AcceptsEveryFormOfValidJSON) {
    const StatsDecode decoded = decodeStats(
        "\r\n\t {\"clients\": [[], {}, [[[{\"a\": [1, -0, 0.5e-3, 2E+2, true, false, null, \"\\\" \\\\ \\/ \\b\\f\\n\\r\\t\"]}]]]],"
        " \"terminals\": 5, \"terminals\" : [ {\"id\" : \"\\u0041\\u00e9\\ud83d\\ude00\\n\", \"socket_id\": \"caf\xc3\xa9\"} ,"
        " {\"id\": -0}, {\"id\": \"x\", \"id\": \"y\", \"ip\": 5, \"ip\": null} ] } ");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.table.size(), 3u);
    EXPECT_EQ(decoded.table.at("A\xc3\xa9\xf0\x9f\x98\x80").socketId, "caf\xc3\xa9");
    EXPECT_EQ(decoded.table.at("A\xc3\xa9\xf0\x9f\x98\x80").id, "A\xc3\xa9\xf0\x9f\x98\x80\n");
    EXPECT_EQ(decoded.table.at("0").id, "0");
    EXPECT_TRUE(decoded.table.contains("y"));  // repeated keys: the later one counts
}

TEST(StatsDecode, DeepNestingIsNoProblem) {
    std::string body = R"({"clients": )";
    body += std::string(100000, '[') + std::string(100000, ']') + R"(, "terminals": [{"id": "deep"}]})";
    EXPECT_TRUE(decodeStats(body).ok);
    body = std::string(100000, '[');
    EXPECT_FALSE(decodeStats(body).ok);
}

TEST(StatsDecode, SurvivesEveryTruncation) {
    const std::string body =
        R"({"clients":[{"id":"c"}],"terminals":[{"id":17,"ip":"1.2.3.4","user_id":{"k":[1,"v"]}},{"id":" x "}]})";
    for (std::size_t length = 0; length < body.size(); ++length) {
        const StatsDecode decoded = decodeStats(std::string_view(body).substr(0, length));
        EXPECT_FALSE(decoded.ok) << length;
    }
    EXPECT_TRUE(decodeStats(body).ok);
}

}  // namespace
}  // namespace kioskward
