// Who the service answers, over real sockets: the Host check against DNS rebinding and the
// optional list of origins, each as a table of requests against a server started the way the
// program starts it (from the environment).
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_service.h"

namespace cardilo::test {
namespace {

// Sets environment variables for the life of the object.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      ::setenv(name, value, 1);
      names_.push_back(name);
    }
  }
  ~Environment() {
    for (const char* name : names_) ::unsetenv(name);
  }

 private:
  std::vector<const char*> names_;
};

std::unique_ptr<server::Server> RunFromEnvironment() {
  return server::Run([](const server::ExchangePtr& exchange) { server::NotFound(exchange); });
}

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = &LoadedFakeLibrary();
    ResetFakeDevice(*fake_);
  }
  FakeLibrary* fake_ = nullptr;
};

TEST_F(AccessTest, OnlyRequestsThatNameThisServiceAreServed) {
  ::testing::internal::CaptureStderr();
  Environment env{{"CARDILO_LISTEN", "127.0.0.1:0"},
                  {"CARDILO_ALLOWED_HOSTS", " kiosk.example, [fe80::1] ,not a host, 192.0.2.7:8881"}};
  auto server = RunFromEnvironment();
  ASSERT_NE(server, nullptr);
  const std::string port = std::to_string(server->Port());

  struct Case {
    std::string request;
    int status;
    std::string error;  // of a refusal
  };
  const std::string status = "GET /api/v1/cardilo/status HTTP/1.1\r\n";
  const Case cases[] = {
      // The loopback names, with or without a port, in any case.
      {status + "Host: localhost:" + port + "\r\n\r\n", 200, ""},
      {status + "Host: localhost\r\n\r\n", 200, ""},
      {status + "Host: LocalHost:8881\r\n\r\n", 200, ""},
      {status + "Host: 127.0.0.1:" + port + "\r\n\r\n", 200, ""},
      {status + "Host: 127.0.0.1\r\n\r\n", 200, ""},
      {status + "Host: [::1]:" + port + "\r\n\r\n", 200, ""},
      {status + "Host: [::1]\r\n\r\n", 200, ""},
      {status + "Host: [0:0:0:0:0:0:0:1]:80\r\n\r\n", 200, ""},
      // The administrator's names.
      {status + "Host: kiosk.example:" + port + "\r\n\r\n", 200, ""},
      {status + "Host: KIOSK.example\r\n\r\n", 200, ""},
      {status + "Host: [FE80::1]:8881\r\n\r\n", 200, ""},
      {status + "Host: 192.0.2.7\r\n\r\n", 200, ""},
      // Other names: a rebinding page's own name, or one that merely starts like ours.
      {status + "Host: evil.example:" + port + "\r\n\r\n", 421, "host not allowed"},
      {status + "Host: localhost.evil.example\r\n\r\n", 421, "host not allowed"},
      {status + "Host: 127.0.0.2:" + port + "\r\n\r\n", 421, "host not allowed"},
      {status + "Host: [::2]\r\n\r\n", 421, "host not allowed"},
      {status + "Host: not\r\n\r\n", 421, "host not allowed"},
      // Not a host at all, none, or two.
      {status + "Host: ::1\r\n\r\n", 400, "bad Host header"},
      {status + "Host: localhost:99999\r\n\r\n", 400, "bad Host header"},
      {status + "Host: localhost:\r\n\r\n", 400, "bad Host header"},
      {status + "Host: local host\r\n\r\n", 400, "bad Host header"},
      {status + "Host: user@localhost\r\n\r\n", 400, "bad Host header"},
      {status + "Host:\r\n\r\n", 400, "bad Host header"},
      {status + "\r\n", 400, "missing Host header"},
      {status + "Host: localhost\r\nHost: localhost\r\n\r\n", 400, "bad Host header"},
      {"GET /api/v1/cardilo/status HTTP/1.0\r\n\r\n", 200, ""},  // HTTP/1.0 needs none; no browser sends it so
      // An absolute-form target names the host; Host is then not looked at.
      {"GET http://localhost:" + port + "/api/v1/cardilo/status HTTP/1.1\r\nHost: evil.example\r\n\r\n", 200, ""},
      {"GET HTTP://user@[::1]/api/v1/cardilo/status HTTP/1.1\r\nHost: evil.example\r\n\r\n", 200, ""},
      {"GET http://evil.example/api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n\r\n", 421, "host not allowed"},
      {"GET http://localhost.evil.example:" + port + "/ HTTP/1.0\r\n\r\n", 421, "host not allowed"},
      {"GET http:///api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, "bad Host header"},
      // Every route and method, the preflight, the stream and the web page included.
      {"OPTIONS /api/v1/cardilo/mode HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n\r\n", 421, "host not allowed"},
      {"OPTIONS /api/v1/cardilo/mode HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.example\r\n\r\n", 204, ""},
      {"GET /api/v1/cardilo HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421, "host not allowed"},
      {"POST /api/v1/cardilo HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 0\r\n\r\n", 421, "host not allowed"},
      {"POST /api/v1/cardilo/mode HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 10\r\n\r\n{\"mode\":1}", 421, "host not allowed"},
      {"GET /api/v1//cardilo HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421, "host not allowed"},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421, "host not allowed"},
      {"GET /metrics HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421, "host not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto res = FetchRaw(server->Port(), c.request);
    EXPECT_EQ(res.status, c.status);
    if (!c.error.empty()) {
      EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
      EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
      EXPECT_EQ(res.headers["access-control-allow-headers"], "*");
      EXPECT_EQ(res.body, "{\"error\":\"" + c.error + "\"}\n");
    }
  }
  EXPECT_EQ(fake_->Calls(), "") << "no refused request reached the library";

  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" server: CARDILO_ALLOWED_HOSTS: \"not a host\" is not a host name; left out\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(" server: Host names served besides the loopback ones: kiosk.example, fe80::1, 192.0.2.7\n"),
            std::string::npos) << log;
  const std::string refused = " http: refused a request for host \"evil.example:" + port +
                              "\": not a name of this service (CARDILO_ALLOWED_HOSTS adds names)\n";
  EXPECT_NE(log.find(refused), std::string::npos) << log;
  EXPECT_EQ(log.find("http: refused a request for host", log.find(refused) + refused.size()), std::string::npos)
      << "one line a minute at most:\n" << log;
}

// The host the service is told to listen on is one of its names.
TEST_F(AccessTest, TheListeningHostIsOneOfTheNames) {
  Environment env{{"CARDILO_LISTEN", "127.0.0.2:0"}};
  auto server = RunFromEnvironment();
  if (!server) GTEST_SKIP() << "127.0.0.2 is not a loopback address here";
  const std::string request = "GET /api/v1/cardilo/status HTTP/1.1\r\nHost: 127.0.0.2:" +
                              std::to_string(server->Port()) + "\r\n\r\n";
  EXPECT_EQ(FetchRaw(server->Port(), request, "127.0.0.2").status, 200);
  EXPECT_EQ(FetchRaw(server->Port(), "GET /api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.2").status,
            200);
}

// Without CARDILO_ALLOWED_ORIGINS every origin may use the API, exactly as ever.
TEST_F(AccessTest, WithoutAListEveryOriginGetsTheCORSHeaders) {
  Environment env{{"CARDILO_LISTEN", "127.0.0.1:0"}};
  auto server = RunFromEnvironment();
  ASSERT_NE(server, nullptr);
  for (const char* origin : {"https://evil.example", "null", "http://localhost:3000"}) {
    SCOPED_TRACE(origin);
    auto res = Fetch(server->Port(), "GET", "/api/v1/cardilo/status", "", std::string("Origin: ") + origin + "\r\n");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
    EXPECT_EQ(res.headers.count("vary"), 0u);
  }
}

// With CARDILO_ALLOWED_ORIGINS only the service's own page and the listed origins may use the API
// from a browser: they get their origin in the CORS headers, other origins a 403 without them.
// Requests without an origin (tools, the page's own stream) are served without CORS headers.
TEST_F(AccessTest, AListOfOriginsKeepsOtherPagesOutOfTheAPI) {
  ::testing::internal::CaptureStderr();
  Environment env{{"CARDILO_LISTEN", "127.0.0.1:0"},
                  {"CARDILO_ALLOWED_ORIGINS", "https://portal.example, HTTP://Kiosk.Example:8080/ ,portal.example"}};
  auto server = RunFromEnvironment();
  ASSERT_NE(server, nullptr);
  const std::string port = std::to_string(server->Port());

  struct Case {
    std::string method, target, origin;
    int status;
    bool cors;  // the answer names the origin
    std::string body = "";
  };
  const Case cases[] = {
      {"GET", "/api/v1/cardilo/status", "https://portal.example", 200, true},
      {"GET", "/api/v1/cardilo/status", "https://PORTAL.example:443", 200, true},
      {"GET", "/api/v1/cardilo/status", "http://kiosk.example:8080", 200, true},
      {"OPTIONS", "/api/v1/cardilo/mode", "https://portal.example", 204, true},
      {"POST", "/api/v1/cardilo/mode", "https://portal.example", 204, true, "{}"},
      // The service's own page, under any of its names.
      {"POST", "/api/v1/cardilo/mode", "http://localhost:" + port, 204, true, "{}"},
      {"GET", "/api/v1/cardilo/version", "http://127.0.0.1:" + port, 200, true},
      {"GET", "/api/v1/cardilo/status", "http://[::1]:" + port, 200, true},
      {"GET", "/api/v1/cardilo/status", "", 200, false},
      // Other origins: other sites, another program on this machine, a sandboxed page.
      {"GET", "/api/v1/cardilo/status", "https://evil.example", 403, false},
      {"GET", "/api/v1/cardilo/status", "http://portal.example", 403, false},
      {"GET", "/api/v1/cardilo/status", "http://localhost:3000", 403, false},
      {"GET", "/api/v1/cardilo/status", "https://localhost:" + port, 403, false},
      {"GET", "/api/v1/cardilo/status", "null", 403, false},
      {"OPTIONS", "/api/v1/cardilo/mode", "https://evil.example", 403, false},
      {"POST", "/api/v1/cardilo", "https://evil.example", 403, false},
      {"GET", "/api/v1/cardilo", "https://evil.example", 403, false},
      {"GET", "/%61pi/v1/cardilo/status", "https://evil.example", 403, false},
      {"GET", "/x/../api/v1/cardilo/status", "https://evil.example", 403, false},
      // Not the API: the web page's answers carry no CORS headers anyway.
      {"GET", "/index.html", "https://evil.example", 404, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " from " + c.origin);
    auto res = Fetch(server->Port(), c.method, c.target, c.body, c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n");
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.headers["access-control-allow-origin"], c.cors ? c.origin : "");
    EXPECT_EQ(res.headers["access-control-allow-headers"], c.cors ? "*" : "");
    if (c.status != 404) {
      EXPECT_EQ(res.headers["vary"], "Origin");
    }
    if (c.status == 403) {
      EXPECT_EQ(res.body, "{\"error\":\"origin not allowed\"}\n");
    }
  }
  EXPECT_EQ(fake_->Calls(), "set_mode 0;set_rr_count 0;duration 0;set_mode 0;set_rr_count 0;duration 0;")
      << "only the allowed settings reached the library";

  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" server: CARDILO_ALLOWED_ORIGINS: \"portal.example\" is not an origin (scheme://host[:port]); left out\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(" server: origins allowed besides the service's own: https://portal.example, http://kiosk.example:8080\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(" http: refused a request from origin \"https://evil.example\": not in CARDILO_ALLOWED_ORIGINS\n"),
            std::string::npos) << log;
}

}  // namespace
}  // namespace cardilo::test
