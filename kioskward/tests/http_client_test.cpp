// The HTTP client against a real loopback server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "event_sender.hpp"
#include "http_client.hpp"
#include "http_status.hpp"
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
    const struct {
        int status;
        const char* text;
    } cases[] = {{502, "502 Bad Gateway"}, {410, "410 Gone"}, {507, "507 Insufficient Storage"},
                 {451, "451 Unavailable For Legal Reasons"}, {226, "226 IM Used"}, {599, "599"}};
    for (const auto& c : cases) {
        StubHttpServer server([&c](const StubRequest&) {
            StubResponse response;
            response.status = c.status;
            response.reason = "";
            return response;
        });
        HttpClient client = makeClient();
        EXPECT_EQ(client.get(server.url("/"), 1024).statusText, c.text);
    }
    // Every code of the registry has its phrase.
    for (const long code : {100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 206, 207, 208, 226, 300, 301, 302,
                            303, 304, 305, 307, 308, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411,
                            412, 413, 414, 415, 416, 417, 421, 422, 423, 424, 425, 426, 428, 429, 431, 451, 500,
                            501, 502, 503, 504, 505, 506, 507, 508, 510, 511})
        EXPECT_FALSE(standardReason(code).empty()) << code;
}

TEST(HttpClient, AHugeReasonPhraseIsQuotedShort) {
    StubHttpServer server([](const StubRequest&) {
        StubResponse response;
        response.status = 503;
        response.reason = std::string(50000, 'R');
        return response;
    });
    HttpClient client = makeClient();
    const HttpResponse response = client.get(server.url("/"), 1024);
    ASSERT_TRUE(response.ok()) << response.transportError;
    EXPECT_EQ(response.statusText, "503 " + std::string(256, 'R') + "\xE2\x80\xA6");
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

// A TLS server with a self-signed certificate, run by the openssl command-line tool.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        char dirTemplate[] = "/tmp/kioskward-tls-XXXXXX";
        dir_ = ::mkdtemp(dirTemplate);
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                 " -addext subjectAltName=IP:127.0.0.1 -keyout " + dir_ + "/key.pem -out " + dir_ +
                                 "/cert.pem >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        port_ = freePort();
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string accept = "127.0.0.1:" + std::to_string(port_);
            const std::string cert = dir_ + "/cert.pem";
            const std::string key = dir_ + "/key.pem";
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
                     key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts connections.
        for (int i = 0; i < 300 && !ready_; ++i) {
            std::this_thread::sleep_for(50ms);
            ready_ = canConnect(port_);
        }
    }
    ~SelfSignedTlsServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::system(("rm -rf " + dir_).c_str());
    }
    bool ready() const { return ready_; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    static bool canConnect(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(HttpClient, CertificatesAreCheckedUnlessSwitchedOff) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl command not installed";
    SelfSignedTlsServer server;
    ASSERT_TRUE(server.ready());

    HttpClient checking({3s, false}, Redactor());
    const HttpResponse refused = checking.get(server.url(), 1 << 20);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.transportError.find("certificate"), std::string::npos) << refused.transportError;

    HttpClient trusting({3s, true}, Redactor());
    const HttpResponse accepted = trusting.get(server.url(), 1 << 20);
    EXPECT_TRUE(accepted.ok()) << accepted.transportError;
    EXPECT_EQ(accepted.status, 200);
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
