// The pause of the stream's ECG blocks over real sockets, with the scripted fake library: the
// route's bodies and its place in the route table, what a paused stream carries, what ends the
// pause, and the lost device that is still noticed while paused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cardilo/server/api/ecg_pause.h"
#include "fake_service.h"

namespace cardilo::test {
namespace {

using namespace std::chrono_literals;

const std::string kPause = "/api/v1/cardilo/ecg-pause";

std::string Event(const std::string& message) { return "event: message\ndata: " + message + "\n\n\n"; }
std::string Ecg(int n) { return R"({"what":"ecg","ecgpos":)" + std::to_string(n) + R"(.00,"ecg":[1.00,2.00]})"; }
const std::string kBeat = R"({"what":"rr","rr":[812.00],"rv":[1.00],"rt":[5.00]})";
const std::string kInfo = R"({"what":"info","info":"start"})";

class EcgPauseTest : public ::testing::Test {
 public:
  void SetUp() override {
    fake_ = &LoadedFakeLibrary();
    ResetFakeDevice(*fake_);
    server_ = ServeRoutes();
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override {
    server_.reset();
    EXPECT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  }

  // Returns once the stream has carried its first block, Ecg(0). The device is open a moment
  // before the stream takes it over and ends any earlier pause; a pause asked in that moment
  // would be ended by the new stream, as it should, and the test would not see what it checks.
  std::unique_ptr<Client> OpenStream() {
    auto stream = std::make_unique<Client>(server_->Port());
    stream->Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(Eventually([] { return lib::IsOpen(); }));
    EXPECT_TRUE(fake_->Emit(Ecg(0)));
    stream->ReadUntil(Event(Ecg(0)));
    EXPECT_NE(stream->Received().find(Event(Ecg(0))), std::string::npos) << stream->Received();
    return stream;
  }
  int Post(const std::string& target, const std::string& body = "") {
    return Fetch(server_->Port(), "POST", target, body).status;
  }
  static std::string Events(Client& stream) { return Dechunk(AfterHeaders(stream.Received())); }

  FakeLibrary* fake_ = nullptr;
  std::unique_ptr<server::Server> server_;
};

// Every body, good or bad, is answered by the pause route itself: none reaches the start route
// "POST /api/v1/cardilo" that a shorter prefix would give it to, and garbage gets a clear 400.
TEST_F(EcgPauseTest, BodiesAreAnsweredByThePauseRouteAndNoneStartsAMeasurement) {
  struct Case {
    std::string body;
    int status;
    std::string error;  // the 400's text, where it matters
  };
  const Case cases[] = {
      {R"({"paused":true})", 204, ""},
      {R"({"paused":false})", 204, ""},
      {R"( {"Paused" : true, "extra": [1, {"paused": 7}]} )", 204, ""},
      {R"({})", 400, R"(missing field \"paused\": true or false)"},
      {R"({"paused":1})", 400, R"(json: cannot unmarshal number into field \"paused\" of type bool)"},
      {R"({"paused":"true"})", 400, "string"},
      {R"({"paused":null})", 400, "null"},
      {R"({"paused":[true]})", 400, "array"},
      {R"({"paused":{}})", 400, "object"},
      {"true", 400, "json: cannot unmarshal bool into a request object"},
      {"null", 400, ""},
      {R"([{"paused":true}])", 400, ""},
      {R"({"paused":true)", 400, "invalid JSON"},
      {R"({"paused":true} x)", 400, "invalid JSON"},
      {std::string("\x00\xff\xfe{\x01", 5), 400, "invalid JSON"},
      {"", 400, "invalid JSON"},
      {"{\"paused\":true,\"pad\":\"" + std::string(1024 * 1024, 'x') + "\"}", 400, "http: request body too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    auto res = Fetch(server_->Port(), "POST", kPause, c.body);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
    if (c.status == 204) {
      EXPECT_EQ(res.body, "");
      continue;
    }
    EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
    EXPECT_EQ(res.body.rfind("{\"error\":\"", 0), 0u) << res.body;
    EXPECT_NE(res.body.find(c.error), std::string::npos) << res.body;
  }
  // A query string or more path is still this route.
  EXPECT_EQ(Post(kPause + "?x=1", R"({"paused":false})"), 204);
  EXPECT_EQ(Post(kPause + "d", R"({"paused":false})"), 204);
  EXPECT_EQ(fake_->Calls(), "") << "no start, no setting";

  auto stream = OpenStream();
  EXPECT_EQ(Post(kPause, R"({"paused":true})"), 204);
  EXPECT_EQ(Post(kPause, "nonsense"), 400);
  EXPECT_EQ(fake_->Calls(), "open;") << "the open stream's measurement was not started";
}

// While paused the stream carries every message but the ECG blocks; the next beat ends the pause
// and goes out itself, and the blocks after it with it.
TEST_F(EcgPauseTest, APausedStreamLeavesOutTheBlocksUntilTheNextBeat) {
  auto stream = OpenStream();
  ASSERT_EQ(Post(kPause, R"({"paused":true})"), 204);
  EXPECT_TRUE(server::ECGPaused());
  for (const std::string& m : {Ecg(1), kInfo, Ecg(2), Ecg(3), kBeat, Ecg(4)}) ASSERT_TRUE(fake_->Emit(m));
  stream->ReadUntil(Event(Ecg(4)));
  EXPECT_EQ(Events(*stream), Event(Ecg(0)) + Event(kInfo) + Event(kBeat) + Event(Ecg(4)));
  EXPECT_FALSE(server::ECGPaused());
}

// The pause belongs to the stream open now: an unpause, a start, and a new stream each end it.
TEST_F(EcgPauseTest, AnUnpauseAStartAndANewStreamEndThePause) {
  struct Way {
    const char* name;
    std::function<void(EcgPauseTest&, std::unique_ptr<Client>&)> end;
  };
  const Way ways[] = {
      {"unpause", [](EcgPauseTest& t, auto&) { EXPECT_EQ(t.Post(kPause, R"({"paused":false})"), 204); }},
      {"start", [](EcgPauseTest& t, auto&) { EXPECT_EQ(t.Post("/api/v1/cardilo"), 204); }},
      {"new stream",
       [](EcgPauseTest& t, std::unique_ptr<Client>& stream) {
         stream.reset();
         ASSERT_TRUE(Eventually([] { return !lib::IsOpen(); }));
         EXPECT_TRUE(server::ECGPaused()) << "the pause outlives a stream only until the next opens";
         stream = t.OpenStream();
         EXPECT_TRUE(Eventually([] { return !server::ECGPaused(); }));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ResetFakeDevice(*fake_);
    auto stream = OpenStream();
    ASSERT_EQ(Post(kPause, R"({"paused":true})"), 204);
    ASSERT_TRUE(fake_->Emit(Ecg(1)));
    ASSERT_TRUE(fake_->Emit(kInfo));
    stream->ReadUntil(Event(kInfo));
    way.end(*this, stream);
    EXPECT_FALSE(server::ECGPaused());
    ASSERT_TRUE(fake_->Emit(Ecg(2)));
    stream->ReadUntil(Event(Ecg(2)));
    EXPECT_NE(Events(*stream).find(Event(Ecg(2))), std::string::npos) << Events(*stream);
    EXPECT_EQ(Events(*stream).find(Event(Ecg(1))), std::string::npos) << Events(*stream);
    stream.reset();
    ASSERT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  }
}

// The loss watch looks at the library's messages, not at what the stream sends: blocks left out
// for longer than the silence limit keep the device alive, and a device that goes silent while
// paused still ends the stream with the lost-device event within 3 s.
TEST_F(EcgPauseTest, ADeviceLostWhilePausedStillEndsTheStream) {
  auto stream = OpenStream();
  ASSERT_EQ(Post(kPause, R"({"paused":true})"), 204);
  const auto pausedAt = std::chrono::steady_clock::now();
  for (int n = 1; std::chrono::steady_clock::now() - pausedAt < 2600ms; ++n) {
    ASSERT_TRUE(fake_->Emit(Ecg(n)));
    EXPECT_TRUE(stream->Quiet(40ms)) << "nothing sent after the first block: " << stream->Received();
  }
  const auto lastMessage = std::chrono::steady_clock::now();
  EXPECT_FALSE(stream->PeerClosed());
  EXPECT_TRUE(lib::IsOpen());

  std::string raw = stream->ReadToClose(10s);
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_GE(ended - lastMessage, 1900ms);
  EXPECT_LE(ended - lastMessage, 3000ms);
  bool complete = false;
  EXPECT_EQ(Dechunk(AfterHeaders(raw), &complete),
            Event(Ecg(0)) + "event: error\ndata: {\"error\":\"device lost\"}\n\n\n\n");
  EXPECT_TRUE(complete);
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
  EXPECT_EQ(lib::CurrentHealth().device, lib::DeviceState::kLost);
}

}  // namespace
}  // namespace cardilo::test
