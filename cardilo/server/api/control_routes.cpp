#include "cardilo/server/api/control_routes.h"

#include <atomic>
#include <memory>

#include "cardilo/binding/binding.h"
#include "cardilo/log/logger.h"
#include "cardilo/recording/recording.h"
#include "cardilo/server/api/ecg_pause.h"
#include "cardilo/server/api/json.h"
#include "cardilo/server/cors.h"

namespace cardilo::server {

std::string CardiloServiceVersion;
std::string CardiloLibraryVersion;

std::string MessageEvent(const std::string& text) {
  std::string event;
  event.reserve(text.size() + 24);
  event.append("event: message\ndata: ").append(text).append("\n\n\n");
  return event;
}

std::string ErrorEvent(const std::string& error) {
  std::string event = "event: error\ndata: ";
  event.append(EncodeJSON(JSONError(error))).append("\n\n\n");
  return event;
}

namespace {

std::atomic<std::uint64_t> streamsOpen{0}, streamsTotal{0};

// Counts a stream from its request until it has ended.
struct StreamCount {
  StreamCount() {
    ++streamsOpen;
    ++streamsTotal;
  }
  ~StreamCount() { --streamsOpen; }
  StreamCount(const StreamCount&) = delete;
  StreamCount& operator=(const StreamCount&) = delete;
};

// One open stream: opens the device, then forwards every queued message until the client
// leaves, and closes the device on the way out. Runs on the exchange's strand throughout.
class EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  explicit EventStream(ExchangePtr exchange) : exchange_(std::move(exchange)) {}

  void Begin() {
    auto self = shared_from_this();
    exchange_->Defer(
        [self] {
          self->openError_ = lib::Open(&self->lease_);
          // Made here, where waiting is allowed: it may create the folder and prune old files.
          if (!self->openError_) self->recording_ = recording::StreamRecording::Start();
        },
        [self] { self->OnOpened(); });
  }

 private:
  void OnOpened() {
    auto self = shared_from_this();
    if (openError_) {
      // The device belongs to whoever opened it: no Close here.
      exchange_->StreamWrite(ErrorEvent(*openError_), [self](bool) { self->exchange_->StreamEnd(); });
      return;
    }
    EndECGPause("a new stream");
    exchange_->OnDeparture([self] { self->OnGone(); });
    WaitForMessage();
  }

  void WaitForMessage() {
    if (gone_) return;
    std::weak_ptr<EventStream> weak = weak_from_this();
    std::weak_ptr<Exchange> exchange = exchange_;
    // After the emulation data ran out a later stream may own the queue; this one then idles
    // until its client leaves.
    lib::Events().NotifyWhenReady(lease_, [weak, exchange] {
      // Runs on the producer's thread: only hand the news to the stream's strand.
      if (auto target = exchange.lock())
        target->Post([weak] {
          if (auto self = weak.lock()) self->TakeMessage();
        });
    });
  }

  void TakeMessage() {
    if (gone_ || writing_) return;
    auto text = lib::Events().TryTake(lease_);
    // Paused blocks are taken and dropped, not sent or recorded: the queue never fills with them.
    while (text && !StreamCarries(*text)) text = lib::Events().TryTake(lease_);
    if (!text && lib::Events().Ended(lease_)) return EndLost();
    if (!text) return WaitForMessage();
    if (recording_) recording_->Add(*text);
    writing_ = true;
    auto self = shared_from_this();
    exchange_->StreamWrite(MessageEvent(*text), [self](bool /*write errors are ignored*/) {
      self->writing_ = false;
      self->WaitForMessage();
    });
  }

  // The device went away under the stream (the binding has closed it): the client is told, and
  // the stream ends, so that the next one opens the device afresh.
  void EndLost() {
    writing_ = true;  // nothing more is taken
    auto self = shared_from_this();
    exchange_->StreamWrite(ErrorEvent(lib::kDeviceLost), [self](bool) { self->exchange_->StreamEnd(); });
  }

  void OnGone() {
    gone_ = true;
    lib::Events().CancelNotify(lease_);
    log::Default().Print("context closed");
    recording_.reset();  // the file is complete before the device closes
    auto self = shared_from_this();
    lib::Lease lease = lease_;
    // The stream, and with it the connection, ends once the device is closed.
    exchange_->Defer([lease] { lib::Close(lease); }, [self] {});
  }

  ExchangePtr exchange_;
  lib::Error openError_;
  lib::Lease lease_ = 0;
  std::unique_ptr<recording::StreamRecording> recording_;  // none when streams are not recorded
  bool gone_ = false;
  bool writing_ = false;
  StreamCount count_;
};

}  // namespace

StreamFigures Streams() { return {streamsOpen, streamsTotal}; }

void CardiloOpen(const ExchangePtr& exchange) {
  Response& res = exchange->response();
  AddCORSHeaders(*exchange);
  res.set(http::field::connection, "keep-alive");
  res.set(http::field::content_type, "text/event-stream");
  res.set(http::field::cache_control, "no-cache");
  res.result(http::status::ok);
  std::make_shared<EventStream>(exchange)->Begin();
}

void CardiloOpenDevice(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  auto error = std::make_shared<lib::Error>();
  exchange->Defer(
      [error] {
        lib::Lease lease = 0;
        *error = lib::Open(&lease);
        // The answer leaves after the device is closed again, so a client never sees it open.
        if (!*error) lib::Close(lease);
      },
      [exchange, error] {
        if (*error) return WriteJSON(exchange, http::status::ok, JSONError(**error));
        WriteJSON(exchange, http::status::no_content, nullptr);
      });
}

void CardiloStart(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  EndECGPause("a start");
  lib::Start();
  WriteJSON(exchange, http::status::no_content, nullptr);
}

void CardiloSetMode(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  std::int64_t mode = 0, count = 0, duration = 0;
  const IntField fields[] = {{"mode", &mode}, {"count", &count}, {"duration", &duration}};
  if (ReadJSON(exchange, fields)) return;
  lib::SetMode(mode);
  lib::SetCount(count);
  lib::SetDuration(duration);
  WriteJSON(exchange, http::status::no_content, nullptr);
}

void CardiloStatus(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  WriteJSON(exchange, http::status::ok, JSON{{"status", "success"}});
}

void CardiloVersion(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  log::Default().Print("got CardiloVersion response");
  WriteJSON(exchange, http::status::ok,
            JSON{{"service_version", CardiloServiceVersion}, {"library_version", CardiloLibraryVersion}});
}

void CardiloSetECGDataRate(const ExchangePtr& exchange) {
  AddCORSHeaders(*exchange);
  log::Default().Print("got ECGDataRate response");
  std::int64_t rate = 0;
  const IntField fields[] = {{"ecg_data_rate", &rate}};
  if (ReadJSON(exchange, fields)) return;
  log::Default().Print("GOT ECG DATA RATE:  " + std::to_string(rate));
  lib::SetECGDataRate(rate);
  WriteJSON(exchange, http::status::no_content, nullptr);
}

}  // namespace cardilo::server
