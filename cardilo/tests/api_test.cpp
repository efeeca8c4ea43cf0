// The control API over real sockets: a real server on a loopback port, bound to the scripted
// fake library, driven by a raw HTTP client that sees every byte.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "cardilo/binding/binding.h"
#include "cardilo/server/api/control_routes.h"
#include "cardilo/server/routes.h"
#include "cardilo/server/server.h"
#include "cardilo/ui/static.h"
#include "cardilo/ui/static_store.h"
#include "fake_library/fake_control.h"
#include "test_client.h"
#include "test_support.h"

namespace cardilo::test {
namespace {

using namespace std::chrono_literals;

// The blank line that ends a response head; the tests split the raw bytes there.
const std::string kEventHeaderEnd = "\r\n\r\n";
// The exact dechunked body that a refused second stream gets. An error event ends in four line
// feeds, one more than a message event.
const std::string kAlreadyOpenEvent = "event: error\ndata: {\"error\":\"device already open\"}\n\n\n\n";

// One server and one FakeLibrary serve every test of the suite. SetUp closes the library, empties
// the event queue and resets the fake, so each test starts with the device closed and an empty
// call log. TearDown waits until a test's streams have closed the device again.
class ApiTest : public ::testing::Test {
 protected:
  // The environment must be set before LoadLibrary and Run read it. Port 0 lets the system choose
  // a free loopback port, which Port() reads back. An ASSERT here leaves only this function, and
  // the failure is still reported.
  static void SetUpTestSuite() {
    ::setenv("CARDILO_LIBRARY", FAKE_LIBRARY_PATH, 1);
    ::setenv("CARDILO_LISTEN", "127.0.0.1:0", 1);
    ASSERT_FALSE(lib::LoadLibrary());
    fake_ = new FakeLibrary(FAKE_LIBRARY_PATH);
    // The version strings are set before the server starts, so the version, health and metrics
    // answers report '1.5.0' and the library's own version.
    server::CardiloServiceVersion = "1.5.0";
    server::CardiloLibraryVersion = lib::Version();
    // Requests that no API route takes are answered from the web UI's static store.
    server_ = server::Run([](const server::ExchangePtr& exchange) {
      exchange->response() = ui::ServeStatic(exchange->request());
      exchange->Send();
    }).release();
    ASSERT_NE(server_, nullptr);
  }
  static void TearDownTestSuite() {
    // The server goes first, while the fake it calls still exists.
    delete server_;
    delete fake_;
  }

  void TearDown() override {
    // Streams of the test end with their clients; their device close must not leak into the next test.
    EXPECT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  }

  void SetUp() override {
    // The device is closed before the queue is drained, so no text from an earlier test can arrive
    // after the drain.
    lib::Close();
    while (lib::Events().TryTake()) {
    }
    // Code 0 makes the next open succeed, and the call log starts empty, so Calls() shows only
    // this test's calls.
    fake_->Reset(0);
  }

  std::uint16_t Port() const { return server_->Port(); }

  // Opens a stream and waits until the library has been opened for it.
  std::unique_ptr<Client> OpenStream(const std::string& target = "/api/v1/cardilo", const std::string& method = "GET") {
    // The returned client owns the socket; destroying or closing it disconnects, which ends the
    // stream and must close the device.
    auto client = std::make_unique<Client>(Port());
    client->Send(method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n");
    // The wait ends once the stream has opened the library, so a test can emit texts at once.
    EXPECT_TRUE(Eventually([&] { return lib::IsOpen(); }));
    return client;
  }

  static FakeLibrary* fake_;
  static server::Server* server_;
};

FakeLibrary* ApiTest::fake_ = nullptr;
server::Server* ApiTest::server_ = nullptr;

TEST_F(ApiTest, StreamSendsHeadersWithFirstEventAndEachMessageByteForByte) {
  // Quiet for 150 ms shows that the status line and headers are held back until the first event.
  auto stream = OpenStream();
  // Nothing reaches the client before the first event.
  EXPECT_TRUE(stream->Quiet(150ms));

  const std::string messages[] = {R"({"what":"info","info":"ready"})", R"({"what":"ecg","ecg":[1.00,2.00]})",
                                  R"({"what":"rr","rr":812.00})"};
  // Emit hands a text to the service as the library's callback would; it must be accepted.
  for (const auto& m : messages) ASSERT_TRUE(fake_->Emit(m));

  std::string expected;
  // Each message becomes 'event: message', a data line holding the text unchanged, and three line
  // feeds.
  for (const auto& m : messages) expected += "event: message\ndata: " + m + "\n\n\n";
  // The read ends after the last event and the CRLF that closes its chunk.
  std::string raw = stream->ReadUntil("812.00}\n\n\n\r\n");

  std::string head = raw.substr(0, raw.find(kEventHeaderEnd));
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
  for (const char* header : {"Content-Type: text/event-stream", "Cache-Control: no-cache", "Connection: keep-alive",
                             "Access-Control-Allow-Origin: *", "Access-Control-Allow-Headers: *",
                             "Transfer-Encoding: chunked"})
    EXPECT_NE(head.find(header), std::string::npos) << header << " missing in\n" << head;
  // Dechunk joins the chunk payloads, so the comparison covers every byte of every event in order.
  EXPECT_EQ(Dechunk(AfterHeaders(raw)), expected);
}

TEST_F(ApiTest, EventsLargerThanTheSocketCanTakeAtOnceArriveWholeAndInOrder) {
  // A client that reads nothing for a while: the socket's buffers fill, part of an event goes at
  // once and the rest when the client reads again.
  auto stream = OpenStream();
  // Three messages of 2,000,000 digits each, about 6 MB in all, are more than the socket buffers
  // hold.
  std::string expected;
  {
    // Each message is also a log line, on standard error here: 6 MB nobody needs to read.
    int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    for (char digit : {'1', '2', '3'}) {
      std::string m = R"({"what":"ecg","ecg":[)" + std::string(2'000'000, digit) + "]}";
      EXPECT_TRUE(fake_->Emit(m));
      expected += "event: message\ndata: " + m + "\n\n\n";
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(null);
  }
  // The pause lets the server fill the socket and hold the rest of an event before the client
  // begins to read.
  std::this_thread::sleep_for(300ms);
  std::string raw = stream->ReadUntil("3]}\n\n\n\r\n", 20s);
  // The fake sends nothing more: a lost-device error event may follow, after the three.
  EXPECT_TRUE(Dechunk(AfterHeaders(raw)).starts_with(expected)) << "the stream's bytes differ from the events";
}

TEST_F(ApiTest, SecondStreamGetsOneErrorEventAndEndsWhileFirstGoesOn) {
  auto first = OpenStream();
  // A second GET stream and a POST on the close path must both get the one error event and a
  // finished chunked body.
  for (const char* method : {"GET", "POST"}) {
    Client second(Port());
    std::string target = std::string(method) == "GET" ? "/api/v1/cardilo" : "/api/v1/cardilo/close";
    second.Send(std::string(method) + " " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n");
    // The zero-size chunk ends a chunked body, so reading up to it waits for the whole answer.
    std::string raw = second.ReadUntil("0\r\n\r\n");
    bool complete = false;
    EXPECT_EQ(Dechunk(AfterHeaders(raw), &complete), kAlreadyOpenEvent) << method;
    EXPECT_TRUE(complete) << method;
    EXPECT_NE(raw.find("Content-Type: text/event-stream"), std::string::npos);
  }
  // The refused requests neither open the device again nor close it under the first stream.
  EXPECT_EQ(fake_->Calls(), "open;");  // no second open, no close
  ASSERT_TRUE(fake_->Emit(R"({"what":"info"})"));
  EXPECT_NE(first->ReadUntil("info").find(R"({"what":"info"})"), std::string::npos);
}

TEST_F(ApiTest, StreamFailureCodesBecomeErrorEvents) {
  // Open failure codes and their event texts; 7, a code without its own text, gives 'unknown
  // error'.
  const std::pair<int, std::string> cases[] = {
      {1, "device driver not available"}, {2, "can't open device"}, {7, "unknown error"}};
  for (const auto& [code, text] : cases) {
    // Each case sets the code the next open returns and clears the call log.
    fake_->Reset(code);
    Client client(Port());
    client.Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(Dechunk(AfterHeaders(client.ReadUntil("0\r\n\r\n"))),
              "event: error\ndata: {\"error\":\"" + text + "\"}\n\n\n\n");
    EXPECT_FALSE(lib::IsOpen());
    // The log holds only the failed open, with no close after it.
    EXPECT_EQ(fake_->Calls(), "open;");  // a failed open is never closed by the stream
  }
}

// The client disconnects while no messages flow. The stream must notice the departure by itself
// and close the device, and the log must show both steps.
TEST_F(ApiTest, DisconnectClosesTheDeviceAtOnceAndANewStreamSucceeds) {
  auto stream = OpenStream();
  ::testing::internal::CaptureStderr();
  stream->Close();
  // The library sends nothing from here on: a stream that noticed the departure only at its
  // next message would never close the device. The time-out is generous; a correct stream
  // closes at once, however slow the machine.
  ASSERT_EQ(fake_->WaitCloses(1, 30000), 1) << "the device must close while the stream waits on an empty queue";
  EXPECT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" context closed\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" device closed\n"), std::string::npos) << log;
  EXPECT_EQ(fake_->Calls(), "open;close;");
  EXPECT_TRUE(Eventually([] { return !lib::IsOpen(); }));

  // After the close a new stream opens the device again, adding one more open to the log.
  auto again = OpenStream();
  EXPECT_EQ(fake_->Calls(), "open;close;open;");
}

// Texts left in the queue belong to an earlier open: a previous person's results must never
// reach the next stream. The eleventh text of a full queue is dropped and counted.
TEST_F(ApiTest, TextsQueuedBeforeAStreamOpenedNeverReachIt) {
  // The library is opened directly with no stream, so emitted texts stay in the queue.
  const auto droppedBefore = lib::CurrentHealth().messagesDropped;
  ASSERT_FALSE(lib::Open());
  ::testing::internal::CaptureStderr();
  const std::string staleResults = R"({"what":"results","pulse":71.00,"pulsef":71.43,"pars":3.00,"pars_text":"x","fs_index":2.00,"fs_text":"y"})";
  ASSERT_TRUE(fake_->Emit(staleResults));
  // Eleven texts in all: the stale results and m1 to m10.
  for (int i = 1; i < 11; ++i) fake_->Emit("m" + std::to_string(i));
  // The queue holds at most 10 texts. The eleventh is dropped, and Emit returns without waiting
  // for room.
  EXPECT_EQ(lib::Events().Size(), 10u);  // the eleventh was dropped, nothing waited
  std::string log = ::testing::internal::GetCapturedStderr();
  // Even the dropped text is written to the log.
  for (int i = 1; i < 11; ++i) EXPECT_NE(log.find(" m" + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_EQ(lib::CurrentHealth().messagesDropped, droppedBefore + 1);
  lib::Close();

  fake_->Reset(0);
  // After a close and a fresh open, the stream must get only the text emitted after its own open,
  // none of the queued ones.
  auto stream = OpenStream();
  ASSERT_TRUE(fake_->Emit(R"({"what":"info","info":"start"})"));
  stream->ReadUntil("start\"}\n\n\n");
  EXPECT_EQ(Dechunk(AfterHeaders(stream->Received())), "event: message\ndata: {\"what\":\"info\",\"info\":\"start\"}\n\n\n");
}

// The library goes silent when its device is gone. From the open (and from each start) until
// results, 2 s without a message is a lost device: the stream gets the error event and ends
// within 3 s, the device is closed once, and the next stream opens it afresh.
TEST_F(ApiTest, SilenceWhileAMessageIsDueEndsTheStreamAsALostDeviceAndTheNextOpensAfresh) {
  // Health is read before the stream opens, so the lost-device counter can be compared by
  // difference.
  const auto before = lib::CurrentHealth();
  ::testing::internal::CaptureStderr();
  auto stream = OpenStream();
  ASSERT_TRUE(fake_->Emit(R"({"what":"rr","rr":[812.00],"rv":[1.00],"rt":[5.00]})"));
  // Timing starts at the last message; the stream must end no sooner than 1.9 s and no later than
  // 3 s after it.
  auto lastMessage = std::chrono::steady_clock::now();
  stream->ReadUntil("5.00]}\n\n\n");
  std::string raw = stream->ReadToClose(10s);
  auto ended = std::chrono::steady_clock::now();
  std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_GE(ended - lastMessage, 1900ms);
  EXPECT_LE(ended - lastMessage, 3000ms);
  bool complete = false;
  EXPECT_EQ(Dechunk(AfterHeaders(raw), &complete),
            "event: message\ndata: {\"what\":\"rr\",\"rr\":[812.00],\"rv\":[1.00],\"rt\":[5.00]}\n\n\n"
            "event: error\ndata: {\"error\":\"device lost\"}\n\n\n\n");
  EXPECT_TRUE(complete) << "the stream ends with its last chunk";
  EXPECT_TRUE(stream->PeerClosed());
  EXPECT_NE(log.find(" device lost: no data from the library for 2 s\n"), std::string::npos) << log;
  EXPECT_FALSE(lib::IsOpen());
  auto lost = lib::CurrentHealth();
  // The health record marks the device as lost, and the count of lost devices rises by exactly
  // one.
  EXPECT_EQ(lost.device, lib::DeviceState::kLost);
  EXPECT_EQ(lost.devicesLost, before.devicesLost + 1);
  auto health = Fetch(Port(), "GET", "/api/v1/cardilo/health");
  EXPECT_NE(health.body.find(R"("device":"lost")"), std::string::npos) << health.body;

  // The departure of the lost stream closes nothing more, and a new stream opens the device.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(fake_->Calls(), "open;close;");
  auto again = OpenStream();
  EXPECT_EQ(fake_->Calls(), "open;close;open;");
  // A new stream after a loss reports the device as open again.
  EXPECT_EQ(lib::CurrentHealth().device, lib::DeviceState::kOpen);
  ASSERT_TRUE(fake_->Emit(R"({"what":"info","info":"start"})"));
  EXPECT_NE(again->ReadUntil("start").find("start"), std::string::npos);
}

// After results the library rightly says nothing until the next start; a start re-arms.
TEST_F(ApiTest, ResultsQuietTheWatchUntilTheNextStart) {
  // After results the watch is off. Silence for 2.6 s, longer than the 2 s limit, must neither end
  // the stream nor close the device.
  auto stream = OpenStream();
  ASSERT_TRUE(fake_->Emit(R"({"what":"results","info":"too few"})"));
  stream->ReadUntil("too few");
  EXPECT_TRUE(stream->Quiet(2600ms)) << stream->Received();
  EXPECT_FALSE(stream->PeerClosed());
  EXPECT_TRUE(lib::IsOpen());

  auto started = std::chrono::steady_clock::now();
  // POST on /api/v1/cardilo is the start command. It arms the watch again, so the silence that
  // follows ends the stream as a lost device about 2 s later.
  ASSERT_EQ(Fetch(Port(), "POST", "/api/v1/cardilo").status, 204);
  std::string raw = stream->ReadToClose(10s);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  EXPECT_NE(raw.find("event: error\ndata: {\"error\":\"device lost\"}\n"), std::string::npos) << raw;
  EXPECT_EQ(fake_->Calls(), "open;start;close;");
}

// The health record and the metrics: what the service knows, counted since the start, without
// ever touching the device; the metrics pass the format's own checker.
TEST_F(ApiTest, HealthAndMetricsCountWhatHappenedAndNeverTouchTheDevice) {
  // Each call also checks the headers of the health answer. The body is parsed in order so the key
  // order can be compared.
  auto health = [&] {
    auto res = Fetch(Port(), "GET", "/api/v1/cardilo/health");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
    EXPECT_EQ(res.headers["cache-control"], "no-cache");
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
    return nlohmann::ordered_json::parse(res.body);
  };
  // The stream of the test before may still be on its way out.
  ASSERT_TRUE(Eventually([&] { return health()["streams_open"] == 0; }));
  auto before = health();
  std::vector<std::string> keys;
  for (auto& [key, value] : before.items()) keys.push_back(key);
  // The exact keys and their order form the record's shape; adding, removing or moving a key fails
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"service_version", "library_version", "uptime_ms", "mode", "device",
                                            "last_message_age_ms", "streams_open", "streams_total",
                                            "measurements_started", "measurements_finished", "measurements_too_few",
                                            "device_errors", "messages_dropped", "connections_open",
                                            "connections_evicted"}));
  keys.clear();
  for (auto& [key, value] : before["device_errors"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"lost", "driver_not_available", "cant_open", "unknown"}));
  EXPECT_EQ(before["service_version"], "1.5.0");
  EXPECT_EQ(before["library_version"], "9.9-fake");
  EXPECT_EQ(before["mode"], "device");

  {
    auto stream = OpenStream();
    // Two starts and two results: one results message with a pulse, counted as finished, and one
    // 'too few', counted only as too few.
    for (const char* m : {R"({"what":"info","info":"start"})", R"({"what":"results","pulse":70.00,"pulsef":70.10})",
                          R"({"what":"info","info":"start"})", R"({"what":"results","info":"too few"})"})
      ASSERT_TRUE(fake_->Emit(m));
    stream->ReadUntil("too few");
    auto open = health();
    EXPECT_EQ(open["device"], "open");
    EXPECT_EQ(open["streams_open"], 1);
    EXPECT_EQ(open["streams_total"], before["streams_total"].get<int>() + 1);
    EXPECT_EQ(open["measurements_started"], before["measurements_started"].get<int>() + 2);
    EXPECT_EQ(open["measurements_finished"], before["measurements_finished"].get<int>() + 1);
    EXPECT_EQ(open["measurements_too_few"], before["measurements_too_few"].get<int>() + 1);
    EXPECT_GE(open["last_message_age_ms"].get<int>(), 0);
    // A message has just arrived, so its age is below the 2 s that would mean a lost device.
    EXPECT_LT(open["last_message_age_ms"].get<int>(), 2000);
  }
  ASSERT_TRUE(Eventually([] { return !lib::IsOpen(); }));
  // One open fails with code 1, two with code 2 and one with code 7. Each request waits for its
  // complete error answer, so all are counted before health is read.
  for (int code : {1, 2, 2, 7}) {
    fake_->Reset(code);
    Client client(Port());
    client.Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    client.ReadUntil("0\r\n\r\n");
  }
  // Reset clears the call log, so the empty log checked later covers only the health and metrics
  // requests.
  fake_->Reset(0);
  auto after = health();
  EXPECT_EQ(after["device"], "closed");
  EXPECT_EQ(after["device_errors"]["driver_not_available"], before["device_errors"]["driver_not_available"].get<int>() + 1);
  EXPECT_EQ(after["device_errors"]["cant_open"], before["device_errors"]["cant_open"].get<int>() + 2);
  EXPECT_EQ(after["device_errors"]["unknown"], before["device_errors"]["unknown"].get<int>() + 1);

  auto metrics = Fetch(Port(), "GET", "/metrics");
  EXPECT_EQ(metrics.status, 200);
  // Prometheus text exposition format 0.0.4.
  EXPECT_EQ(metrics.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
  // With no stream open, the device and stream gauges read 0. The counters must equal the health
  // record's values, which dump() writes as plain numbers.
  for (const std::string& line : std::vector<std::string>{
           "cardilo_build_info{service_version=\"1.5.0\",library_version=\"9.9-fake\"} 1\n", "cardilo_device_up 0\n",
        "cardilo_device_lost 0\n", "cardilo_streams_open 0\n",
        "cardilo_device_errors_total{kind=\"cant_open\"} " + after["device_errors"]["cant_open"].dump() + "\n",
        "cardilo_measurements_finished_total " + after["measurements_finished"].dump() + "\n",
        "# TYPE cardilo_messages_dropped_total counter\n", "# TYPE cardilo_last_message_age_seconds gauge\n"})
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << "not in\n" << metrics.body;
  EXPECT_EQ(fake_->Calls(), "") << "health and metrics never open the device";

  // The format's own checker, on the real answer.
  auto file = ScratchPath("cardilo-metrics-");
  std::ofstream(file, std::ios::binary) << metrics.body;
  // promtool reads the saved answer on standard input with its errors merged into the output. A
  // clean check exits with 0 and prints nothing.
  std::string command = "promtool check metrics < '" + file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  std::filesystem::remove(file);
  EXPECT_EQ(status, 0) << "promtool check metrics:\n" << output << "\n" << metrics.body;
  EXPECT_EQ(output, "");
}

TEST_F(ApiTest, CallbackTextEndsAtItsFirstNul) {
  auto stream = OpenStream();
  // Seven bytes with a NUL in the middle; only the part before the NUL may reach the stream.
  ASSERT_TRUE(fake_->Emit(std::string("abc\0def", 7)));
  stream->ReadUntil("abc\n\n\n");
  EXPECT_EQ(Dechunk(AfterHeaders(stream->Received())), "event: message\ndata: abc\n\n\n");
}

TEST_F(ApiTest, ProbeOpensAndClosesOrReportsTheOpenStream) {
  // With no stream open, the probe opens the device, closes it at once and answers 204 with no
  // body.
  auto res = Fetch(Port(), "GET", "/api/v1/cardilo/open-device");
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(res.body, "");
  EXPECT_EQ(fake_->Calls(), "open;close;");
  EXPECT_FALSE(lib::IsOpen());

  fake_->Reset(0);
  auto stream = OpenStream();
  // While a stream holds the device, the probe answers 200 with an error object, and the log shows
  // no call beyond the stream's own open.
  res = Fetch(Port(), "GET", "/api/v1/cardilo/open-device");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "{\"error\":\"device already open\"}\n");
  EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
  EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
  EXPECT_EQ(fake_->Calls(), "open;");
}

TEST_F(ApiTest, ModeCallsTheLibraryInOrder) {
  // One request makes three library calls, always in the order mode, count, duration.
  auto res = Fetch(Port(), "POST", "/api/v1/cardilo/mode", R"({"mode":1,"count":150,"duration":120})");
  EXPECT_EQ(res.status, 204);
  // A 204 carries no body, so it has no Content-Type, but it keeps the CORS headers.
  EXPECT_EQ(res.headers.count("content-type"), 0u);
  EXPECT_EQ(res.headers["access-control-allow-headers"], "*");
  EXPECT_EQ(fake_->Calls(), "set_mode 1;set_rr_count 150;duration 120;");

  // Missing keys are zeros, unknown keys are ignored, out-of-range values saturate.
  fake_->Reset(0);
  // The absent mode becomes 0, and the negative count passes through unchanged. The nested 'mode'
  // inside 'extra' is ignored. 99999999999 is clamped to 2147483647, the largest 32-bit signed
  // integer.
  res = Fetch(Port(), "POST", "/api/v1/cardilo/mode", R"({"count":-5,"extra":[1,{"mode":9}],"duration":99999999999})");
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(fake_->Calls(), "set_mode 0;set_rr_count -5;duration 2147483647;");
}

TEST_F(ApiTest, BadBodiesGetOne400AndNoLibraryCall) {
  // The text around the padding, {"mode":1,"pad":" and "}, is 17 plus 2, which gives the 19
  // subtracted. The body is then 1048577 bytes, one more than 1 MiB, and otherwise valid.
  const std::string tooLarge = "{\"mode\":1,\"pad\":\"" + std::string(1048577 - 19, 'x') + "\"}";
  ASSERT_EQ(tooLarge.size(), 1048577u);
  // Cases: values that are not integers, a body that is not an object, null, broken or trailing
  // JSON, binary bytes, an empty body and an oversized one. Each must give a 400 with a JSON error
  // and no library call.
  const std::pair<std::string, std::string> cases[] = {
      {"/api/v1/cardilo/mode", R"({"mode":1.5})"},
      {"/api/v1/cardilo/mode", R"({"mode":"1"})"},
      {"/api/v1/cardilo/mode", R"({"mode":{}})"},
      {"/api/v1/cardilo/mode", R"([1,2])"},
      {"/api/v1/cardilo/mode", "null"},
      {"/api/v1/cardilo/mode", R"({"mode":null})"},
      {"/api/v1/cardilo/ecg-rate", R"({"ecg_data_rate":null})"},
      {"/api/v1/cardilo/mode", R"({"mode":1)"},
      {"/api/v1/cardilo/mode", R"({"mode":1} x)"},
      {"/api/v1/cardilo/mode", std::string("\x00\xff\xfe{\x01", 5)},
      {"/api/v1/cardilo/mode", ""},
      {"/api/v1/cardilo/mode", tooLarge},
      {"/api/v1/cardilo/ecg-rate", R"({"ecg_data_rate":2.5})"},
      {"/api/v1/cardilo/ecg-rate", tooLarge},
  };
  for (const auto& [target, body] : cases) {
    fake_->Reset(0);
    auto res = Fetch(Port(), "POST", target, body);
    SCOPED_TRACE(target + " " + body.substr(0, 40));
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
    EXPECT_EQ(res.body.rfind("{\"error\":\"", 0), 0u) << res.body;
    EXPECT_EQ(res.body.back(), '\n');
    EXPECT_EQ(fake_->Calls(), "");
  }
  auto res = Fetch(Port(), "POST", "/api/v1/cardilo/mode", R"({"mode":1.5})");
  // The error text must name the field that was wrong.
  EXPECT_NE(res.body.find("mode"), std::string::npos) << "the error names the field: " << res.body;
}

// A body over the connection's memory limit is not read at all, but answered like the other bad
// bodies: a page gets the error object with the CORS headers, and the log has the line.
TEST_F(ApiTest, BodiesOverTheMemoryLimitGetTheSame400) {
  for (const char* target : {"/api/v1/cardilo/mode", "/api/v1/cardilo/ecg-rate", "/api/v1/cardilo"}) {
    SCOPED_TRACE(target);
    ::testing::internal::CaptureStderr();
    Client client(Port());
    // Content-Length claims 99999999 bytes, but only '{' is sent, so an answer at all shows that
    // the server did not wait to read the body.
    client.Send(std::string("POST ") + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999\r\n\r\n{");
    std::string raw = client.ReadToClose();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(raw.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << raw;
    for (const char* header : {"Content-Type: application/json; charset=UTF-8", "Access-Control-Allow-Origin: *",
                               "Access-Control-Allow-Headers: *"})
      EXPECT_NE(raw.find(header), std::string::npos) << header << " missing in\n" << raw;
    EXPECT_EQ(AfterHeaders(raw), "{\"error\":\"http: request body too large\"}\n");
    EXPECT_NE(log.find(" server: api: json: can't read request body: http: request body too large\n"),
              std::string::npos)
        << log;
    // The server closes the connection after refusing, since the unread body bytes would otherwise
    // be taken as the next request.
    EXPECT_TRUE(client.PeerClosed());
  }
  // Even the start route, which takes any body, makes no library call for an oversized one.
  EXPECT_EQ(fake_->Calls(), "");
}

TEST_F(ApiTest, RoutesFollowRegistrationOrderAndMethods) {
  // POST on the version path is the start command.
  auto res = Fetch(Port(), "POST", "/api/v1/cardilo/version");
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(fake_->Calls(), "start;");

  // GET on the mode path opens a stream.
  fake_->Reset(0);
  {
    auto stream = OpenStream("/api/v1/cardilo/mode");
    EXPECT_EQ(fake_->Calls(), "open;");
  }
  // Leaving the scope closes the client, and the stream must close the device within 2 s.
  EXPECT_EQ(fake_->WaitCloses(1, 2000), 1);

  res = Fetch(Port(), "DELETE", "/api/v1/cardilo");
  // No route takes DELETE, so the request falls to the web UI, which answers with its plain-text
  // 404.
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found\n");

  res = Fetch(Port(), "GET", "/api/v1//cardilo");
  // A path that is not clean is redirected with 301 to its cleaned form, and the query string is
  // kept.
  EXPECT_EQ(res.status, 301);
  EXPECT_EQ(res.headers["location"], "/api/v1/cardilo");
  res = Fetch(Port(), "GET", "/api/v1/./x/../cardilo/status?q=1");
  EXPECT_EQ(res.status, 301);
  EXPECT_EQ(res.headers["location"], "/api/v1/cardilo/status?q=1");

  // OPTIONS is answered with 204 and the CORS headers on any path, even one that has no route.
  for (const char* path : {"/api/v1/cardilo", "/api/v1/cardilo/mode", "/", "/nothing/here"}) {
    res = Fetch(Port(), "OPTIONS", path);
    EXPECT_EQ(res.status, 204) << path;
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*") << path;
    EXPECT_EQ(res.headers["access-control-allow-headers"], "*") << path;
    EXPECT_EQ(res.body, "") << path;
  }
  // The log holds only the open and close of the stream above, since the start was cleared by the
  // reset.
  EXPECT_EQ(fake_->Calls(), "open;close;");
}

TEST_F(ApiTest, JSONAnswersCarryTypeAndFinalLineFeed) {
  auto res = Fetch(Port(), "GET", "/api/v1/cardilo/status");
  EXPECT_EQ(res.status, 200);
  // JSON answers end with a line feed after the object.
  EXPECT_EQ(res.body, "{\"status\":\"success\"}\n");
  EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");

  // The query string is ignored.
  res = Fetch(Port(), "GET", "/api/v1/cardilo/version?ignored=1");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "{\"service_version\":\"1.5.0\",\"library_version\":\"9.9-fake\"}\n");
  EXPECT_EQ(res.headers["content-type"], "application/json; charset=UTF-8");
  EXPECT_EQ(res.headers["access-control-allow-origin"], "*");
}

TEST_F(ApiTest, ECGRateAndStartReachTheLibrary) {
  auto res = Fetch(Port(), "POST", "/api/v1/cardilo/ecg-rate", R"({"ecg_data_rate":120})");
  EXPECT_EQ(res.status, 204);
  // The start command takes any body.
  res = Fetch(Port(), "POST", "/api/v1/cardilo", "anything");
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(fake_->Calls(), "set_ecg_data_rate 120;start;");
}

TEST_F(ApiTest, RequestSplitAtEveryByteOffsetIsReadTheSame) {
  // The body is 37 bytes long, which matches its Content-Length.
  const std::string request =
      "POST /api/v1/cardilo/mode HTTP/1.1\r\nHost: localhost\r\nContent-Length: 37\r\n\r\n"
      "{\"mode\":1,\"count\":150,\"duration\":120}";
  // Each split point gets a new connection. The server must find the same request however its
  // bytes arrive, even when a header name or the body is cut in two.
  for (std::size_t split = 1; split < request.size(); ++split) {
    fake_->Reset(0);
    Client client(Port());
    client.Send(request.substr(0, split));
    // The 1 ms pause makes the server see the two parts as separate reads.
    std::this_thread::sleep_for(1ms);  // the two parts arrive as separate reads
    client.Send(request.substr(split));
    std::string raw = client.ReadUntil("\r\n\r\n");
    ASSERT_EQ(raw.rfind("HTTP/1.1 204 No Content\r\n", 0), 0u) << "split at " << split << ": " << raw;
    EXPECT_EQ(fake_->Calls(), "set_mode 1;set_rr_count 150;duration 120;") << "split at " << split;
  }
}

TEST_F(ApiTest, WebUIAtTheRootAndHeadAnswersWithoutBody) {
  auto page = Fetch(Port(), "GET", "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_FALSE(page.body.empty());

  // HEAD: the full length, no body; the next answer on the connection follows the headers at once.
  Client client(Port());
  client.Send("HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\nGET /api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string raw = client.ReadUntil("success");
  auto headEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  // The HEAD answer gives the same Content-Length as the GET body.
  EXPECT_NE(raw.find("Content-Length: " + std::to_string(page.body.size()) + "\r\n"), std::string::npos) << raw;
  // The next answer starts right after the blank line, so HEAD sent no body bytes.
  EXPECT_EQ(raw.compare(headEnd + 4, 15, "HTTP/1.1 200 OK"), 0) << raw;
}

// The largest file of a store directory and below, as a store path ("" when there is none).
std::string LargestFile(const store::Store& store, const std::string& path, std::string_view local) {
  // Starts at -1 so that a file of size 0 is still chosen; among files of equal size the first one
  // found is kept.
  std::string best;
  std::int64_t bestSize = -1;
  const auto* entries = store.Dir(local);
  // A path with no directory listing yields no file and an empty result.
  if (entries == nullptr) return best;
  for (const store::_escFile* entry : *entries) {
    // Joining at the root would give '//name', so the root's own '/' is left out.
    const std::string child = (path == "/" ? "" : path) + "/" + entry->Name();
    // A directory is replaced by the largest file below it, or by an empty string when it holds
    // none.
    const std::string candidate = entry->isDir ? LargestFile(store, child, entry->local) : child;
    if (candidate.empty()) continue;
    // The candidate is always a file path, so the size compared is that of a file and never of a
    // directory.
    const std::int64_t size = store.prepare(candidate).entry->size;
    if (size > bestSize) {
      best = candidate;
      bestSize = size;
    }
  }
  return best;
}

// A file larger than the socket buffers is written in many pieces straight from the store's memory:
// two pipelined answers on one connection arrive whole and byte for byte.
TEST_F(ApiTest, LargestUIFileArrivesWholeTwiceOnOneConnection) {
  const store::Store& store = ui::StaticStore();
  const auto root = store.prepare("/");
  // An empty UI store has no root entry, so the test is skipped.
  if (root.error) GTEST_SKIP() << "the web UI store is empty";
  const std::string path = LargestFile(store, "/", root.entry->local);
  ASSERT_FALSE(path.empty());
  const store::Bytes file = store.FSByte(false, path);
  ASSERT_FALSE(file.error);
  const std::string expected(reinterpret_cast<const char*>(file.data.data()), file.data.size());

  Client client(Port());
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  // Both requests go in one write, so the second answer must follow the first on the same
  // connection.
  client.Send(request + request);
  const std::string head = "\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n";
  std::size_t at = 0;
  // For each answer the loop reads until the head is complete, checks the status line and
  // Content-Length, then waits for the full body. at moves past the first answer, so the second
  // search starts there.
  for (int answer = 0; answer < 2; ++answer) {
    std::string raw = client.Received();
    std::size_t headerEnd = raw.find("\r\n\r\n", at);
    while (headerEnd == std::string::npos && !client.PeerClosed()) {
      const std::size_t had = raw.size();
      raw = client.ReadAtLeast(had + 1, 10s);
      // No new bytes within 10 s ends the wait, and the assertion below reports the failure.
      if (raw.size() == had) break;  // time-out
      headerEnd = raw.find("\r\n\r\n", at);
    }
    ASSERT_NE(headerEnd, std::string::npos) << answer;
    EXPECT_EQ(raw.compare(at, 15, "HTTP/1.1 200 OK"), 0) << answer;
    EXPECT_NE(raw.substr(at, headerEnd + 2 - at).find(head), std::string::npos) << answer;
    raw = client.ReadAtLeast(headerEnd + 4 + expected.size(), 10s);
    ASSERT_GE(raw.size(), headerEnd + 4 + expected.size()) << answer;
    EXPECT_TRUE(raw.compare(headerEnd + 4, expected.size(), expected) == 0) << answer << " " << path;
    at = headerEnd + 4 + expected.size();
  }
  // After the two answers nothing more may arrive, so no extra bytes were sent.
  EXPECT_TRUE(client.Quiet(100ms));
}

TEST_F(ApiTest, GarbageGetsAnErrorAnswerAndTheServiceGoesOn) {
  // Bytes that are not HTTP, a request line with no target, a header line without a colon, a 100
  // KiB header and a chunk size that is not hexadecimal.
  const std::pair<std::string, int> cases[] = {
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 binary handshake\r\n\r\n", 400},
      {"GET\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nBad Header Line\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n", 431},

      {"POST /api/v1/cardilo/mode HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const auto& [bytes, status] : cases) {
    Client client(Port());
    client.Send(bytes);
    std::string raw = client.ReadToClose();
    SCOPED_TRACE(bytes.substr(0, 30));
    ASSERT_GE(raw.size(), 12u);
    // The status code is bytes 9 to 11 of the status line 'HTTP/1.1 NNN'.
    EXPECT_EQ(std::stoi(raw.substr(9, 3)), status);
    // After an error answer the server closes the connection.
    EXPECT_TRUE(client.PeerClosed());
  }
  // Keep-alive still works after all that: pipelined requests on one connection, then one more.
  Client client(Port());
  const std::string status = "GET /api/v1/cardilo/status HTTP/1.1\r\nHost: localhost\r\n\r\n";
  client.Send(status + status);
  // Each pass waits up to 20 ms for more bytes, until the second 'success' shows that both
  // pipelined answers have arrived.
  EXPECT_TRUE(Eventually([&] {
    std::string raw = client.ReadAtLeast(client.Received().size() + 1, 20ms);
    return raw.find("success", raw.find("success") + 1) != std::string::npos;
  }));
  client.Send(status);
  // A third request on the same connection must bring a third 200 answer.
  EXPECT_TRUE(Eventually([&] {
    std::string raw = client.ReadAtLeast(client.Received().size() + 1, 20ms);
    std::size_t count = 0;
    for (auto pos = raw.find("HTTP/1.1 200 OK"); pos != std::string::npos; pos = raw.find("HTTP/1.1 200 OK", pos + 1)) ++count;
    return count == 3;
  }));
  EXPECT_EQ(fake_->Calls(), "");
}

// A page on another origin can read every answer of the API, errors included: the server's own
// error answers (400, 431, 500) and the router's answers under /api/ carry the CORS headers; the
// web page's own paths keep none.
TEST_F(ApiTest, EveryAnswerUnderTheAPICarriesTheCORSHeaders) {
  struct Case {
    std::string method, target, body, extraHeaders;
    int status;
    bool cors;
  };
  // Error answers under /api/ keep the CORS headers, including a bad percent escape, a redirect
  // and an oversized header. The same errors outside /api/, and the web UI's 404 for a method that
  // no route takes, carry none.
  const Case cases[] = {
      {"GET", "/api/v1/cardilo/status", "", "", 200, true},
      {"POST", "/api/v1/cardilo/mode", "nope", "", 400, true},
      {"GET", "/api/v1/cardilo/%zz", "", "", 400, true},
      {"GET", "/api/v1//cardilo/status", "", "", 301, true},
      {"POST", "/api/v1/cardilo/x/../mode", "{}", "", 301, true},
      {"GET", "/api/v1/cardilo/status", "", "X-Big: " + std::string(100 * 1024, 'a') + "\r\n", 431, true},
      {"OPTIONS", "/anything", "", "", 204, true},
      {"GET", "/%zz", "", "", 400, false},
      {"GET", "//index.html", "", "", 301, false},
      {"DELETE", "/api/v1/cardilo", "", "", 404, false},  // no API route: the web page's 404
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto res = Fetch(Port(), c.method, c.target, c.body, c.extraHeaders);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.headers["access-control-allow-origin"], c.cors ? "*" : "");
    EXPECT_EQ(res.headers["access-control-allow-headers"], c.cors ? "*" : "");
  }
  EXPECT_EQ(fake_->Calls(), "");
}

// Work that a handler hands to the waiting pool or to its strand throws (thread creation or
// memory failing): that request gets a 500, the process and the other connections go on.
TEST_F(ApiTest, AThrowingDeferredOrPostedWorkFailsOnlyItsRequest) {
  // A private router and server, so a throwing handler cannot disturb the suite's shared server.
  auto router = std::make_shared<server::Router>();
  router->Handle("/defer", "", [](const server::ExchangePtr& e) {
    // The deferred work throws, so the request must end in a 500, not in the 404 its continuation
    // would send.
    e->Defer([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
             [e] { server::NotFound(e); });
  });
  router->Handle("/then", "", [](const server::ExchangePtr& e) {
    // Here the continuation is what throws.
    e->Defer([] {}, [] { throw std::bad_alloc(); });
  });
  router->Handle("/post", "", [](const server::ExchangePtr& e) { e->Post([] { throw std::runtime_error("posted"); }); });
  // '/' takes every other path as a prefix, which gives the 404 used to show that the server goes
  // on.
  router->Handle("/", "", [](const server::ExchangePtr& e) { server::NotFound(e); });
  auto own = server::Server::Listen("127.0.0.1:0", router);
  ASSERT_NE(own, nullptr);
  for (const char* path : {"/defer", "/then", "/post"}) {
    ::testing::internal::CaptureStderr();
    auto res = Fetch(own->Port(), "GET", path);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.status, 500) << path;
    EXPECT_EQ(res.headers["access-control-allow-origin"], "*") << path;
    EXPECT_NE(log.find(" http: panic serving request: "), std::string::npos) << path << log;
  }
  // After three failed requests a plain one is still answered, so the server kept running.
  EXPECT_EQ(Fetch(own->Port(), "GET", "/other").status, 404);
}

TEST_F(ApiTest, ClosingTheServerEndsTheStreamAndClosesTheDevice) {
  auto router = std::make_shared<server::Router>();
  server::RegisterRoutes(*router, [](const server::ExchangePtr& e) { server::NotFound(e); });
  auto own = server::Server::Listen("127.0.0.1:0", router);
  ASSERT_NE(own, nullptr);
  Client stream(own->Port());
  stream.Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(Eventually([] { return lib::IsOpen(); }));
  // The log shows the close right after Close returns, so closing the server waits until the
  // stream's device is closed.
  own->Close();
  EXPECT_EQ(fake_->Calls(), "open;close;");
  // The client then sees the connection end within 2 s.
  stream.ReadToClose(2s);
  EXPECT_TRUE(stream.PeerClosed());
}

}  // namespace
}  // namespace cardilo::test
