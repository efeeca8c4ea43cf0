/*
 * Exercises decodeStats, which turns a stats response body into a TerminalTable keyed by the
 * trimmed terminal id, together with an ok flag and an error text. The tests pin which bodies
 * succeed: missing or null terminals, integer ids of any width, and repeated keys where the later
 * one wins. They pin which bodies fail and with what error prefix: malformed JSON anywhere, wrong
 * field types, and too many terminals. They also check that user_id is kept as compact JSON text,
 * that ill-formed text becomes U+FFFD, and that deep nesting and truncated input end in a result
 * instead of a crash.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "payload.hpp"
#include "stats_decode.hpp"

namespace kioskward {
namespace {

TEST(StatsDecode, BuildsTheTableByTrimmedKey) {
    // The "clients" entries are never checked, whatever their shape. Some terminal records are
    // dropped without failing the decode: the blank id, the missing id and the null record.
    const StatsDecode decoded = decodeStats(R"({
        "clients": [{"id": {"weird": true}}, 5, "x"],
        "terminals": [
            {"id": 17, "ip": "10.0.0.7", "ip_addr": "10.0.0.7:5000", "server_id": "ws-1", "socket_id": "s1",
             "user_id": {"b": 1, "a": [1, 2.5, null]}, "extra": "ignored"},
            {"id": " A1 ", "socket_id": "old"},
            {"id": "A1", "socket_id": "new"},
            {"id": "   ", "socket_id": "blank"},
            {"socket_id": "no id"},
            null,
            {"id": -3, "ip": null, "user_id": null},
            {"id": 18446744073709551615},
            {"id": 123456789012345678901234567890},
            {"id": -98765432109876543210}
        ]})");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // Six keys remain: "17", "A1" (from two records), "-3" and the three wide integers.
    ASSERT_EQ(decoded.table.size(), 6u);

    const Terminal& integer = decoded.table.at("17");
    EXPECT_EQ(integer.id, "17");
    EXPECT_EQ(integer.ip, "10.0.0.7");
    EXPECT_EQ(integer.ipAddr, "10.0.0.7:5000");
    EXPECT_EQ(integer.serverId, "ws-1");
    EXPECT_EQ(integer.socketId, "s1");
    EXPECT_EQ(integer.userId, R"({"b":1,"a":[1,2.5,null]})");  // passed through in its order

    EXPECT_EQ(decoded.table.at("A1").socketId, "new");  // the later duplicate wins
    EXPECT_EQ(decoded.table.at("A1").id, "A1");
    // A null user_id leaves userId empty, and a null ip is accepted rather than rejected.
    EXPECT_TRUE(decoded.table.at("-3").userId.empty());
    // The largest unsigned 64-bit value is kept as its exact digits.
    EXPECT_EQ(decoded.table.at("18446744073709551615").id, "18446744073709551615");
    // Wider than 64 bits: still an integer, with its digits.
    EXPECT_EQ(decoded.table.at("123456789012345678901234567890").id, "123456789012345678901234567890");
    EXPECT_EQ(decoded.table.at("-98765432109876543210").id, "-98765432109876543210");
}

TEST(StatsDecode, UserIdIsPassedThroughAsItsText) {
    const struct {
        const char* value;
        // An empty kept text means that userId ends up empty.
        const char* kept;  // "" = absent
    } cases[] = {
        {"123456789012345678901234567890", "123456789012345678901234567890"},  // no rounding to a double
        {"1e400", "1e400"},                                                    // nor dropped beyond its range
        {"-0.10", "-0.10"},
        {R"( { "b" : [ 1 , "x y" ] } )", R"({"b":[1,"x y"]})"},  // only the space between tokens goes
        {R"("\u00e9\n")", R"("\u00e9\n")"},
        {"null", ""},
    };
    for (const auto& c : cases) {
        // Each case splices its value in as the user_id of a single terminal with id "a".
        const StatsDecode decoded = decodeStats(std::string(R"({"terminals": [{"id": "a", "user_id": )") + c.value + "}]}");
        ASSERT_TRUE(decoded.ok) << c.value << decoded.error;
        EXPECT_EQ(decoded.table.at("a").userId, c.kept) << c.value;
    }
}

// A million levels in "user_id" once overflowed the stack while it was copied as a tree.
TEST(StatsDecode, UserIdOfAMillionLevels) {
    // The same nested text goes through decoding, serialising and table copying, so none of these
    // steps may recurse once per level.
    constexpr std::size_t kLevels = 1000000;
    const std::string nested = std::string(kLevels, '[') + std::string(kLevels, ']');
    const StatsDecode decoded = decodeStats(R"({"terminals":[{"id":"a","user_id":)" + nested + "}]}");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const Terminal& terminal = decoded.table.at("a");
    EXPECT_EQ(terminal.userId, nested);

    Event connected(kEventConnected);
    connected.terminal = &terminal;
    const std::string body = serialisePayload(connected, stampNow(), "http://s/stats");
    // The serialised body must contain the user_id text verbatim inside the terminal object.
    EXPECT_NE(body.find(R"("terminal":{"id":"a","user_id":)" + nested + "}}"), std::string::npos);
    const TerminalTable copy = decoded.table;  // copies and comparisons stay flat too
    EXPECT_EQ(copy.at("a").userId.size(), nested.size());
}

// Lone surrogates (encoders write them for cut strings) and ill-formed UTF-8 are taken anywhere
// and become U+FFFD where a value is used, instead of failing every poll.
TEST(StatsDecode, IllFormedTextIsReplacedNotFatal) {
    const std::string fffd = "\xEF\xBF\xBD";
    const StatsDecode decoded = decodeStats(
        "{\"clients\": [{\"id\": \"\\ud83d\", \"ip\": \"\xff\xfe\", \"\\udc00\": \"\xed\xa0\x80\"}],"
        " \"terminals\": [{\"id\": \"A\\ud83d\", \"ip\": \"1\xc3\", \"socket_id\": \"\\udc00\\ud83d\\ude00\xf0\x9f\x98\",\n"
        "   \"user_id\": {\"n\\ud83d\": [\"\xe2\x82\", \"\\ud83d\\ude00\", \"\\uD800x\"]}}]}");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const Terminal& terminal = decoded.table.at("A" + fffd);
    EXPECT_EQ(terminal.id, "A" + fffd);
    // The truncated multi-byte sequence after "1" becomes one U+FFFD.
    EXPECT_EQ(terminal.ip, "1" + fffd);
    EXPECT_EQ(terminal.socketId, fffd + "\xF0\x9F\x98\x80" + fffd);  // a good pair between two bad parts
    EXPECT_EQ(terminal.userId, R"({"n\ufffd":[")" + fffd + R"(","\ud83d\ude00","\ufffdx"]})");
    EXPECT_TRUE(nlohmann::json::accept(terminal.userId));
}

TEST(StatsDecode, ErrorTextsQuoteAShortPrefixOfTheValue) {
    // Builds a value of about a million bytes, so the error text has to quote it cut short.
    std::string huge = R"({"terminals": {"k": ")";
    while (huge.size() < 1000000) huge += "\xC3\xA9";  // é, so that the cut lands inside a character
    huge += R"("}})";
    const StatsDecode decoded = decodeStats(huge);
    ASSERT_FALSE(decoded.ok);
    // The quote starts with the field name and the value exactly as sent.
    EXPECT_TRUE(decoded.error.starts_with(R"(invalid terminals: {"k": ")")) << decoded.error.substr(0, 80);
    // The quote must end on a whole é followed by a fixed three-byte marker, so the cut never
    // splits a character. If the limit is 256 bytes, as the id case below suggests, the 7-byte
    // opening plus 124 é pairs makes 255 bytes, so the 256th byte would be half an é and is
    // dropped.
    EXPECT_TRUE(decoded.error.ends_with("\xC3\xA9\xE2\x80\xA6")) << decoded.error.substr(decoded.error.size() - 8);
    EXPECT_LE(decoded.error.size(), 256u + 40u);

    const StatsDecode badId = decodeStats(R"({"terminals": [{"id": [)" + std::string(5000, '1') + "]}]}");
    ASSERT_FALSE(badId.ok);
    // For a non-UTF-8-sensitive value the quote keeps exactly 256 bytes, "[" plus 255 ones,
    // followed by the marker.
    EXPECT_EQ(badId.error, "invalid id: [" + std::string(255, '1') + "\xE2\x80\xA6");
}

TEST(StatsDecode, TooManyTerminalsFailThePoll) {
    const auto body = [](std::size_t count) {
        std::string text = R"({"terminals":[)";
        // Ids run from 0 to count-1, so every record has a distinct key.
        for (std::size_t i = 0; i < count; ++i) text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
        return text + "]}";
    };
    // Exactly kMaxTerminals records are accepted; one more fails the whole decode and leaves the
    // table empty rather than truncated.
    const StatsDecode largest = decodeStats(body(kMaxTerminals));
    ASSERT_TRUE(largest.ok) << largest.error;
    EXPECT_EQ(largest.table.size(), kMaxTerminals);
    const StatsDecode tooMany = decodeStats(body(kMaxTerminals + 1));
    EXPECT_FALSE(tooMany.ok);
    EXPECT_EQ(tooMany.error, "too many terminals: more than " + std::to_string(kMaxTerminals));
    EXPECT_TRUE(tooMany.table.empty());
}

TEST(StatsDecode, KeepsTheUntrimmedId) {
    const StatsDecode decoded = decodeStats(R"({"terminals": [{"id": " A1 "}]})");
    ASSERT_TRUE(decoded.ok);
    // Lookup uses the trimmed key, but the stored id keeps its spaces.
    EXPECT_EQ(decoded.table.at("A1").id, " A1 ");
}

TEST(StatsDecode, MissingOrNullTerminalsIsAnEmptyTable) {
    // A missing key, a null value and an empty array all give an empty table with ok set.
    for (const char* body : {R"({})", R"({"terminals": null, "clients": null})", R"({"terminals": []})"}) {
        const StatsDecode decoded = decodeStats(body);
        EXPECT_TRUE(decoded.ok) << body << decoded.error;
        EXPECT_TRUE(decoded.table.empty()) << body;
    }
}

TEST(StatsDecode, GarbageFailsWithAClearError) {
    const struct {
        const char* body;
        // Only a prefix is compared, so messages that quote parser details can still match.
        const char* error;  // prefix of the error
    } cases[] = {
        {R"({"terminals": [{"id": 1.5}]})", "invalid id: 1.5"},
        {R"({"terminals": [{"id": true}]})", "invalid id: true"},
        {R"({"terminals": [{"id": {"x": "y"}}]})", "invalid id: {\"x\": \"y\"}"},  // the value as sent
        {R"({"terminals": [{"id": 1e3}]})", "invalid id: 1e3"},
        {R"({"terminals": [{"id": "a"}, {"id": null}]})", "invalid id: null"},
        {R"({"terminals": [{"id": -1.5e400}]})", "invalid id: -1.5e400"},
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
        // Malformed JSON anywhere wins over a bad field, also in the skipped parts.
        {R"({"terminals": [{"id": 1.5}], "clients": [01]})", "decode stats response: "},
        {R"({"clients": [{}{}], "terminals": []})", "decode stats response: "},
        {R"({"clients": [1,], "terminals": []})", "decode stats response: "},
        {R"({"clients": {"a" 1}, "terminals": []})", "decode stats response: "},
        {R"({"clients": "\x", "terminals": []})", "decode stats response: invalid escape"},
        {"{\"clients\": \"a\tb\", \"terminals\": []}", "decode stats response: control character"},
        {R"({"clients": [-], "terminals": []})", "decode stats response: invalid number"},
        {R"({"clients": [1.], "terminals": []})", "decode stats response: invalid number"},
        {R"({"clients": [tru], "terminals": []})", "decode stats response: invalid literal"},
        {R"({"terminals": [], "terminals": 5})", "invalid terminals: 5"},  // the later key counts
    };
    for (const auto& c : cases) {
        const StatsDecode decoded = decodeStats(c.body);
        EXPECT_FALSE(decoded.ok) << c.body;
        EXPECT_TRUE(decoded.error.starts_with(c.error)) << c.body << " -> " << decoded.error;
        // A failed decode never returns a partial table.
        EXPECT_TRUE(decoded.table.empty());
    }
}

TEST(StatsDecode, AcceptsEveryFormOfValidJSON) {
    const StatsDecode decoded = decodeStats(
        "\r\n\t {\"clients\": [[], {}, [[[{\"a\": [1, -0, 0.5e-3, 2E+2, true, false, null, \"\\\" \\\\ \\/ \\b\\f\\n\\r\\t\"]}]]]],"
        " \"terminals\": 5, \"terminals\" : [ {\"id\" : \"\\u0041\\u00e9\\ud83d\\ude00\\n\", \"socket_id\": \"caf\xc3\xa9\"} ,"
        " {\"id\": -0}, {\"id\": \"x\", \"id\": \"y\", \"ip\": 5, \"ip\": null} ] } ");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // Three keys: the escaped id, "0" from -0, and "y".
    ASSERT_EQ(decoded.table.size(), 3u);
    EXPECT_EQ(decoded.table.at("A\xc3\xa9\xf0\x9f\x98\x80").socketId, "caf\xc3\xa9");
    EXPECT_EQ(decoded.table.at("A\xc3\xa9\xf0\x9f\x98\x80").id, "A\xc3\xa9\xf0\x9f\x98\x80\n");
    // An id of -0 is stored as "0".
    EXPECT_EQ(decoded.table.at("0").id, "0");
    EXPECT_TRUE(decoded.table.contains("y"));  // repeated keys: the later one counts
}

TEST(StatsDecode, DeepNestingIsNoProblem) {
    std::string body = R"({"clients": )";
    // A hundred thousand levels inside the skipped "clients" must decode, while the same depth
    // left unclosed must fail instead of crashing.
    body += std::string(100000, '[') + std::string(100000, ']') + R"(, "terminals": [{"id": "deep"}]})";
    EXPECT_TRUE(decodeStats(body).ok);
    body = std::string(100000, '[');
    EXPECT_FALSE(decodeStats(body).ok);
}

TEST(StatsDecode, SurvivesEveryTruncation) {
    const std::string body =
        R"({"clients":[{"id":"c"}],"terminals":[{"id":17,"ip":"1.2.3.4","user_id":{"k":[1,"v"]}},{"id":" x "}]})";
    // Every strict prefix, including the empty one, must be rejected; only the full body is
    // accepted.
    for (std::size_t length = 0; length < body.size(); ++length) {
        const StatsDecode decoded = decodeStats(std::string_view(body).substr(0, length));
        EXPECT_FALSE(decoded.ok) << length;
    }
    EXPECT_TRUE(decodeStats(body).ok);
}

}  // namespace
}  // namespace kioskward
