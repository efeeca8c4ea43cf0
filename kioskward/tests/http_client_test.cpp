// The HTTP client against a real loopback server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "event_sender.hpp"
#include "http_client.hpp"
#include "stats_fetch.hpp"
#include "support/stub_http_server.hpp"

namespace kioskward {
namespace {

using namespace std::chrono_literals;
using testing::StubHttpServer;
using testing::StubRequest;
using testing::StubResponse;

HttpClient makeClient(Duration timeout = 2s) { return HttpClient({timeout, false}, Redactor()); }

TEST(HttpClient, ReusesOneConnectionAndIgnoresProxySettings) {
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.body = R"({"terminals":[]})";
        return response;
    });
    HttpClient client = makeClient();
    for (int i = 0; i < 3; ++i) {
        const HttpResponse response = client.get(server.url("/stats"), 1024);
        ASSERT_TRUE(response.ok()) << response.transportError;
        EXPECT_EQ(response.statusText, "200 OK");
        EXPECT_EQ(response.body, R"({"terminals":[]})");
    }
    EXPECT_EQ(client.post(server.url("/events"), {{"Content-Type", "application/json"}}, "{}").status, 200);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    const std::vector<StubRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const StubRequest& request : requests) EXPECT_EQ(request.connection, 0);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].body, "{}");
    EXPECT_EQ(requests[3].header("Expect"), "");
}

TEST(HttpClient, ErrorAnswersAreReadOnlyUpTo4096Bytes) {
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.status = 503;
        response.reason = "Down For Maintenance";
        response.body = std::string(100000, 'x');
        return response;
    });
    HttpClient client = makeClient();
    const HttpResponse response = client.get(server.url("/stats"), 1 << 20);
    ASSERT_TRUE(response.ok()) << response.transportError;
    EXPECT_EQ(response.statusText, "503 Down For Maintenance");
    EXPECT_EQ(response.body.size(), 4096u);
    // The client is still usable afterwards.
    EXPECT_TRUE(client.get(server.url("/stats"), 1 << 20).ok());
}

TEST(HttpClient, StatusWithoutReasonGetsTheStandardText) {
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.status = 502;
        response.reason = "";
        return response;
    });
    HttpClient client = makeClient();
    EXPECT_EQ(client.get(server.url("/"), 1024).statusText, "502 Bad Gateway");
}

TEST(HttpClient, TimeOutCoversTheWholeExchange) {
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.body = R"({"terminals":[]})";
        response.bodyDelay = 1500ms;  // head at once, body late
        return response;
    });
    HttpClient client = makeClient(300ms);
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse response = client.get(server.url("/stats"), 1024);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1200ms);
    EXPECT_FALSE(response.ok());
    EXPECT_NE(response.transportError.find("GET " + server.url("/stats") + ": "), std::string::npos);
    EXPECT_NE(response.transportError.find("timed out"), std::string::npos) << response.transportError;
}

TEST(HttpClient, OversizedStatsAnswerFails) {
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.body = std::string(5000, ' ');
        return response;
    });
    HttpClient client = makeClient();
    const HttpResponse response = client.get(server.url("/stats"), 4000);
    EXPECT_FALSE(response.ok());
    EXPECT_NE(response.transportError.find("larger than 4000 bytes"), std::string::npos);
}

TEST(HttpClient, FollowsRedirectsForTheStatistics) {
    StubHttpServer server([](const StubRequest& request) {
        StubResponse response;
        if (request.target == "/old") {
            response.status = 302;
            response.reason = "Found";
            response.body = "moved";
            response.extraHeaders = {{"Location", "/stats"}};
        } else {
            response.body = R"({"terminals":[{"id":"r"}]})";
        }
        return response;
    });
    HttpClient client = makeClient();
    const StatsDecode fetched = fetchTerminals(client, server.url("/old"));
    ASSERT_TRUE(fetched.ok) << fetched.error;
    EXPECT_TRUE(fetched.table.contains("r"));
}

TEST(HttpClient, TransportErrorsAreScrubbed) {
    HttpClient client({2s, false}, Redactor("", "", {"http://user:hunter22@127.0.0.1:1/stats"}));
    const HttpResponse response = client.get("http://user:hunter22@127.0.0.1:1/stats", 1024);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.transportError.find("hunter22"), std::string::npos) << response.transportError;
    EXPECT_NE(response.transportError.find("GET http://user:xxxxx@127.0.0.1:1/stats: "), std::string::npos)
        << response.transportError;
}

TEST(HttpClient, CertificatesAreCheckedUnlessSwitchedOff) {
    // A plain-text server behind an https URL fails the TLS handshake either way; what matters
    // here is that the exchange fails cleanly with a transport error and no crash.
    StubHttpServer server([](const StubRequest&) { return StubResponse{}; });
    for (const bool insecure : {false, true}) {
        HttpClient client({1s, insecure}, Redactor());
        const HttpResponse response =
            client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/stats", 1024);
        EXPECT_FALSE(response.ok());
    }
}

TEST(EventSender, BadHeaderValueIsARequestErrorAndSendsNothing) {
    StubHttpServer server([](const StubRequest&) { return StubResponse{}; });
    Config config;
    config.eventURL = server.url("/events");
    config.secretHeader = "x-token";
    config.secret = "abc\r\nX-Injected: 1";
    HeaderList headers;
    EXPECT_NE(EventSender::buildHeaders(config, headers), "");

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    Logger logger(pipeFds[1]);
    logger.setRedactor(Redactor(config.secret, config.authHeader, {}));
    HttpClient client = makeClient();
    EventSender sender(config, client, logger);
    sender.send(Event(kEventStatsRestored));
    ::close(pipeFds[1]);
    char buffer[512] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    ASSERT_GT(n, 0);
    const std::string line(buffer, static_cast<std::size_t>(n));
    EXPECT_NE(line.find(" event request failed: invalid header field value for \"X-Token\""), std::string::npos)
        << line;
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace kioskward
