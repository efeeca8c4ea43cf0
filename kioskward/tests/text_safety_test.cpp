// Redaction, log-line escaping and header checks: what keeps credentials and outside text in place.
#include <gtest/gtest.h>

#include <regex>

#include "http_client.hpp"
#include "logger.hpp"
#include "redact.hpp"

namespace kioskward {
namespace {

TEST(Redact, URLPasswords) {
    const struct {
        const char* url;
        const char* redacted;
    } cases[] = {
        {"http://u:p@h/x", "http://u:xxxxx@h/x"},
        {"https://user:pa%40ss@host:8443/stats?q=1", "https://user:xxxxx@host:8443/stats?q=1"},
        {"http://user@h/", "http://user@h/"},
        {"http://h/a@b", "http://h/a@b"},
        {"http://h:1/stats", "http://h:1/stats"},
        {"not a url", "not a url"},
        // Read as the HTTP client's URL API reads them.
        {"u:pass@host/x", "u:xxxxx@host/x"},         // no scheme: guessed, still user information
        {"http://h/?to=u:p@x", "http://h/?to=u:p@x"},  // user information only before the path
        {"http://u:p@h/a@b", "http://u:xxxxx@h/a@b"},
        {"http://u:@h/", "http://u:@h/"},
        // Refused by the URL API, so never requested, and hidden up to the last '@' in errors.
        {"http://u:pa/ss@h/x", "http://u:xxxxx@h/x"},
        {"http://u:pa?ss@h/x", "http://u:xxxxx@h/x"},
        {"http://u:pa#ss@h/x", "http://u:xxxxx@h/x"},
        {"http://u:p@ss@h/", "http://u:xxxxx@h/"},
        {"http://u:pass word@h/", "http://u:xxxxx@h/"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactURL(c.url), c.redacted) << c.url;
}

TEST(Redact, EveryFormOfEverySecret) {
    const Redactor redactor("tok-1", "Bearer abc.def", {"http://u:p%40ss@h/", "http://h/"});
    EXPECT_EQ(redactor.apply("x tok-1 y"), "x xxxxx y");
    EXPECT_EQ(redactor.apply("Authorization: Bearer abc.def"), "Authorization: xxxxx");
    EXPECT_EQ(redactor.apply("token abc.def leaked"), "token xxxxx leaked");
    EXPECT_EQ(redactor.apply("http://u:p%40ss@h/ and p@ss"), "http://u:xxxxx@h/ and xxxxx");
    EXPECT_EQ(redactor.apply("nothing here"), "nothing here");
    EXPECT_EQ(Redactor().apply("tok-1"), "tok-1");

    const Redactor fromURL("", "", {"http://u:pa/ss@h/"});
    EXPECT_EQ(fromURL.apply("parse http://u:pa/ss@h/: Port number was not a decimal number"),
              "parse http://u:xxxxx@h/: Port number was not a decimal number");
}

TEST(Redact, ShortSecretsAreNotSearchedInFreeText) {
    const Redactor redactor("a", "Bearer xy", {"http://u:pw@h/"});
    EXPECT_EQ(redactor.apply("kioskward started: an apple"), "kioskward started: an apple");
    EXPECT_EQ(redactor.apply("pwned by xy"), "pwned by xy");
    EXPECT_EQ(redactor.apply("Authorization: Bearer xy"), "Authorization: xxxxx");  // the whole value is long enough
}

TEST(Logger, OneLinePerMessageWithTimestamp) {
    Logger logger;
    logger.setRedactor(Redactor("s3cr", "", {}));
    const std::string line = logger.format("body=<p>\r\nline2\x1b[31m\ttab s3cr");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*)"))) << line;
    EXPECT_EQ(line.substr(20), "body=<p>\\r\\nline2\\x1b[31m\ttab xxxxx");
}

TEST(Headers, CanonicalNames) {
    const struct {
        const char* name;
        const char* canonical;
    } cases[] = {{"x-kioskward-token", "X-Kioskward-Token"}, {"X-KIOSKWARD-TOKEN", "X-Kioskward-Token"},
                 {"authorization", "Authorization"},         {"x--a", "X--A"},
                 {"has space", "has space"},                 {"x_token", "X_token"}};
    for (const auto& c : cases) EXPECT_EQ(canonicalHeaderName(c.name), c.canonical) << c.name;
}

TEST(Headers, RefusesInjection) {
    EXPECT_EQ(validateHeader("X-Token", "abc"), "");
    EXPECT_NE(validateHeader("X-Token", "abc\r\nX-Evil: 1"), "");
    EXPECT_NE(validateHeader("X-Token", std::string("a\0b", 3)), "");
    EXPECT_NE(validateHeader("X Token", "abc"), "");
    EXPECT_NE(validateHeader("X:Token", "abc"), "");
    EXPECT_EQ(validateHeader("X-Token", "abc\r\n").find("abc"), std::string::npos);  // the value is never quoted
}

TEST(Headers, URLs) {
    EXPECT_EQ(validateURL("http://127.0.0.1:1/x"), "");
    EXPECT_EQ(validateURL("HTTPS://example.test/x"), "");
    EXPECT_NE(validateURL("ftp://example.test/x"), "");
    EXPECT_NE(validateURL("file:///etc/passwd"), "");
    EXPECT_NE(validateURL(""), "");
    EXPECT_NE(validateURL("http://exa mple/"), "");
}

}  // namespace
}  // namespace kioskward
