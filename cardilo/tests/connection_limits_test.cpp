// The connection's time limits and the room at the limit of connections, over real sockets: a
// server with the service's routes and the fake library, its times shortened so that each limit
// shows within a second.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "cardilo/server/connection_figures.h"
#include "fake_service.h"

namespace cardilo::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Lower bounds are exact (a limit never ends a connection early); upper bounds leave a loaded
// machine with sanitizers plenty of room.
constexpr auto kSlack = 2s;

server::ConnectionLimits ShortLimits() {
  server::ConnectionLimits limits;
  limits.header = 400ms;
  limits.idle = 1200ms;
  limits.body = 400ms;
  limits.write = 400ms;
  limits.linger = 300ms;
  return limits;
}

// Connections that something holds open without finishing a request: each sends `prefix` and
// nothing more.
class HeldConnections {
 public:
  HeldConnections(std::uint16_t port, std::size_t count, const std::string& prefix) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("connect: " + std::string(std::strerror(errno)));
      ::send(fd, prefix.data(), prefix.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
  }
  ~HeldConnections() {
    for (int fd : fds_) ::close(fd);
  }
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  // How many of them the server has not closed.
  std::size_t Open() const {
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    ::poll(polls.data(), polls.size(), 0);
    std::size_t open = 0;
    for (const pollfd& p : polls) {
      if (p.revents != 0) {
        char byte;
        ssize_t n = ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) continue;  // closed or reset
      }
      ++open;
    }
    return open;
  }

  // Whether the server has closed the one made `index`-th.
  bool Closed(std::size_t index) const {
    char byte;
    ssize_t n = ::recv(fds_.at(index), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  std::vector<int> fds_;
};

const std::string kUnfinished = "GET /api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n";
const std::string kStatus = kUnfinished + "\r\n";

// Time from `from` until the server closes the client's connection (or `limit` passes).
Clock::duration ClosedAfter(Client& client, Clock::time_point from, Clock::duration limit = 10s) {
  client.ReadToClose(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  return client.PeerClosed() ? Clock::now() - from : Clock::duration::max();
}

class ConnectionLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = &LoadedFakeLibrary();
    ResetFakeDevice(*fake_);
  }
  void TearDown() override {
    EXPECT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  }

  FakeLibrary* fake_ = nullptr;
};

// An unfinished header ends at its limit however it dawdles; a connection kept alive between
// requests may idle longer, until the first byte of its next request starts the header's limit.
TEST_F(ConnectionLimitsTest, EachWaitForARequestEndsAtItsLimit) {
  const auto limits = ShortLimits();
  auto server = ServeRoutes({{}, limits});
  ASSERT_NE(server, nullptr);
  const std::uint16_t port = server->Port();

  {
    SCOPED_TRACE("sends nothing");
    auto start = Clock::now();
    Client client(port);
    auto closed = ClosedAfter(client, start);
    EXPECT_GE(closed, limits.header);
    EXPECT_LE(closed, limits.header + kSlack);
    EXPECT_EQ(client.Received(), "") << "closed without an answer";
  }
  {
    SCOPED_TRACE("sends the first line and one header");
    auto start = Clock::now();
    Client client(port);
    client.Send(kUnfinished);
    auto closed = ClosedAfter(client, start);
    EXPECT_GE(closed, limits.header);
    EXPECT_LE(closed, limits.header + kSlack);
  }
  {
    SCOPED_TRACE("sends a byte of its header every 100 ms");
    auto start = Clock::now();
    Client client(port);
    for (std::size_t i = 0; i < kUnfinished.size() && !client.PeerClosed(); ++i) {
      client.Send(kUnfinished.substr(i, 1));
      client.ReadToClose(100ms);
    }
    auto closed = ClosedAfter(client, start);
    EXPECT_GE(closed, limits.header);
    EXPECT_LE(closed, limits.header + kSlack) << "trickling must not extend the header's time";
  }
  {
    SCOPED_TRACE("kept alive after an answer, then silent");
    Client client(port);
    auto sent = Clock::now();  // the idle time starts later, when the answer has gone out
    client.Send(kStatus);
    ASSERT_EQ(ReadResponse(client).status, 200);
    EXPECT_TRUE(client.Quiet(limits.header + 300ms)) << "an idle connection outlives the header's limit";
    EXPECT_FALSE(client.PeerClosed());
    auto closed = ClosedAfter(client, sent);
    EXPECT_GE(closed, limits.idle);
    EXPECT_LE(closed, limits.idle + kSlack);
  }
  // Paused for less and for more than the header's limit: the second header's limit comes after the
  // first one's, and before the idle limit (long here, so that a connection closed at that limit
  // instead would be told from one closed in time).
  auto longIdle = limits;
  longIdle.idle = 4s;
  auto longIdleServer = ServeRoutes({{}, longIdle});
  ASSERT_NE(longIdleServer, nullptr);
  for (auto pause : {300ms, 600ms}) {
    SCOPED_TRACE("kept alive, then half of a second request after " + std::to_string(pause.count()) + " ms");
    Client client(longIdleServer->Port());
    client.Send(kStatus);
    ASSERT_EQ(ReadResponse(client).status, 200);
    std::this_thread::sleep_for(pause);
    auto firstByte = Clock::now();
    client.Send(kUnfinished);
    auto closed = ClosedAfter(client, firstByte);
    EXPECT_GE(closed, limits.header);
    EXPECT_LE(closed, limits.header + kSlack);
  }
  {
    SCOPED_TRACE("an error answer, then silence");
    Client client(port);
    client.Send("GET\r\n\r\n");
    client.ReadUntil("400 Bad Request");
    auto answered = Clock::now();
    ASSERT_NE(client.Received().find("HTTP/1.1 400 Bad Request"), std::string::npos) << client.Received();
    auto closed = ClosedAfter(client, answered);
    EXPECT_LE(closed, limits.linger + kSlack) << "the drain after an error answer ends too";
  }
  EXPECT_EQ(fake_->Calls(), "");
}

TEST_F(ConnectionLimitsTest, ABodyThatDoesNotArriveInTimeIsAnswered408) {
  const auto limits = ShortLimits();
  auto server = ServeRoutes({{}, limits});
  ASSERT_NE(server, nullptr);
  Client client(server->Port());
  auto start = Clock::now();
  client.Send("POST /api/v1/cardilo/mode HTTP/1.1\r\nHost: localhost\r\nContent-Length: 40\r\n\r\n{\"mode\":1");
  auto res = ReadResponse(client);
  auto answered = Clock::now() - start;
  EXPECT_EQ(res.status, 408);
  EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
  EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
  EXPECT_EQ(res.body, "{\"error\":\"http: request body not received in time\"}\n");
  EXPECT_GE(answered, limits.body);
  EXPECT_LE(answered, limits.body + kSlack);
  EXPECT_LE(ClosedAfter(client, Clock::now()), limits.linger + kSlack);
  EXPECT_EQ(fake_->Calls(), "") << "nothing was set from half a body";
}

// A client that stops reading a whole answer loses its connection at the write limit.
TEST_F(ConnectionLimitsTest, AnAnswerTheClientDoesNotReadEndsAtTheWriteLimit) {
  const auto limits = ShortLimits();
  constexpr std::size_t kLarge = 64 * 1024 * 1024;  // far more than the two socket buffers hold
  auto router = std::make_shared<server::Router>();
  router->Handle("/", "", [](const server::ExchangePtr& e) {
    e->response().body() = std::string(kLarge, 'x');
    e->Send();
  });
  server::ServerSettings settings;
  settings.limits = limits;
  auto server = server::Server::Listen("127.0.0.1:0", router, nullptr, settings);
  ASSERT_NE(server, nullptr);

  Client client(server->Port());
  client.Send("GET /large HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::this_thread::sleep_for(limits.write + 500ms);
  std::string raw = client.ReadToClose(10s);
  EXPECT_TRUE(client.PeerClosed());
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_LT(raw.size(), kLarge) << "the answer was cut off";
}

TEST_F(ConnectionLimitsTest, AStreamHasNoTimeLimit) {
  const auto limits = ShortLimits();
  auto server = ServeRoutes({{}, limits});
  ASSERT_NE(server, nullptr);
  auto stream = OpenQuietStream(server->Port(), *fake_);
  EXPECT_TRUE(stream->Quiet(limits.idle + limits.header + limits.write + 300ms));
  EXPECT_FALSE(stream->PeerClosed());
  ASSERT_TRUE(fake_->Emit(R"({"what":"info","info":"start"})"));
  EXPECT_NE(stream->ReadUntil("start").find("start"), std::string::npos);
}

// At the limit, the connection that has waited longest for a request gives way: a new one that
// never sent its header, or a kept-alive one since the end of its answer, whichever waited
// longer. An open stream never does. One log line tells, and the figures count it.
TEST_F(ConnectionLimitsTest, AtTheLimitTheLongestWaitingGivesWayAndAStreamNever) {
  server::ServerSettings settings;
  settings.limits.connections = 6;
  auto server = ServeRoutes(settings);
  ASSERT_NE(server, nullptr);
  const std::uint16_t port = server->Port();
  const auto before = server::Connections();
  ::testing::internal::CaptureStderr();

  auto stream = OpenQuietStream(port, *fake_);
  HeldConnections first(port, 1, kUnfinished);
  std::this_thread::sleep_for(20ms);
  Client keptAlive(port);
  keptAlive.Send(kStatus);
  ASSERT_EQ(ReadResponse(keptAlive).status, 200);
  std::this_thread::sleep_for(20ms);
  HeldConnections later(port, 3, kUnfinished);
  ASSERT_TRUE(Eventually([&] { return server::Connections().open - before.open == 6; }));

  // The first held connection waited longest.
  auto start = Clock::now();
  auto res = Fetch(port, "GET", "/api/v1/cardilo/status");
  EXPECT_EQ(res.status, 200);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_TRUE(Eventually([&] { return first.Closed(0); }));
  EXPECT_FALSE(keptAlive.PeerClosed());
  EXPECT_EQ(later.Open(), 3u);

  // The kept-alive connection has waited since its answer, before the later ones came.
  ASSERT_TRUE(Eventually([&] { return server::Connections().open - before.open == 5; }));
  HeldConnections last(port, 1, kUnfinished);
  ASSERT_TRUE(Eventually([&] { return server::Connections().open - before.open == 6; }));
  res = Fetch(port, "GET", "/api/v1/cardilo/status");
  EXPECT_EQ(res.status, 200);
  keptAlive.ReadToClose(2s);
  EXPECT_TRUE(keptAlive.PeerClosed());
  EXPECT_EQ(later.Open(), 3u);
  EXPECT_EQ(last.Open(), 1u);

  // The stream goes on.
  ASSERT_TRUE(fake_->Emit(R"({"what":"info","info":"start"})"));
  EXPECT_NE(stream->ReadUntil("start").find("start"), std::string::npos);
  EXPECT_FALSE(stream->PeerClosed());
  EXPECT_TRUE(Eventually([&] { return server::Connections().evicted - before.evicted == 2; }));

  std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = " http: 6 connections open, the limit: closing the one that has waited longest for a request\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line a minute at most:\n" << log;
}

// The descriptors for 1100 held connections, the server's 1000 and this program's own.
void RaiseDescriptorLimit() {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  constexpr rlim_t kNeeded = 4096;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kNeeded) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kNeeded)
      GTEST_SKIP() << "the hard descriptor limit " << limit.rlim_max << " is below " << kNeeded;
    limit.rlim_cur = kNeeded;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
}

// What a local program did to lock the kiosk out: 1100 connections that send the first line and
// one header of a request, and nothing more. A new request is answered at once, the stream
// stays, and the held connections end at the header's limit.
TEST_F(ConnectionLimitsTest, ElevenHundredHeldConnectionsLockNobodyOut) {
  RaiseDescriptorLimit();
  if (IsSkipped() || HasFatalFailure()) return;
  server::ServerSettings settings;
  settings.limits.header = 3s;  // the product's 10 s, shortened to keep the test short
  auto server = ServeRoutes(settings);
  ASSERT_NE(server, nullptr);
  const std::uint16_t port = server->Port();
  const auto before = server::Connections();
  auto stream = OpenQuietStream(port, *fake_);

  auto heldAt = Clock::now();
  HeldConnections held(port, 1100, "GET / HTTP/1.1\r\nHost: localhost\r\n");
  ASSERT_TRUE(Eventually([&] { return server::Connections().evicted - before.evicted >= 101; }))
      << "1101 connections at a limit of 1000";
  EXPECT_TRUE(Eventually([&] { return server::Connections().open - before.open <= 1000; }));

  auto start = Clock::now();
  auto res = Fetch(port, "GET", "/api/v1/cardilo/status");
  EXPECT_EQ(res.status, 200);
  EXPECT_LT(Clock::now() - start, 1s);
  auto metrics = Fetch(port, "GET", "/metrics");
  EXPECT_NE(metrics.body.find("\ncardilo_connections_evicted_total "), std::string::npos) << metrics.body;
  EXPECT_NE(metrics.body.find("\ncardilo_connections_open "), std::string::npos) << metrics.body;

  EXPECT_TRUE(Eventually([&] { return held.Open() == 0; }, 3s + kSlack + 3s));
  EXPECT_LT(Clock::now() - heldAt, 3s + kSlack + 3s);
  ASSERT_TRUE(fake_->Emit(R"({"what":"info","info":"start"})"));
  EXPECT_NE(stream->ReadUntil("start").find("start"), std::string::npos);
  EXPECT_FALSE(stream->PeerClosed());
}

}  // namespace
}  // namespace cardilo::test
