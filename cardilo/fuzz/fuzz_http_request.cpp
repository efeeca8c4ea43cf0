// The service's HTTP request path over arbitrary connection bytes: Beast's request parser with
// the connection's limits, then the router with the request filter, the API handlers (JSON
// bodies included) and the built-in web UI, all as the service registers them, with the
// scripted fake measurement library behind the handlers.
//
// The exchange here does what a connection does, in process and in order: it reads requests one
// after another from the bytes (handed over in segments, as a socket would), answers a parse
// error as the connection does, runs deferred and posted work on the spot, and writes answers
// into a buffer. Every answer must read back as one well-formed HTTP response. A stream that
// opened the device gets one message from the library, then its client leaves, which closes
// the device again; the fake library's open result (success, or either failure) follows the
// input's length, so every input replays the same way, and so does the choice between the
// default access rules and a list of origins.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "cardilo/binding/binding.h"
#include "cardilo/log/logger.h"
#include "cardilo/server/access_rules.h"
#include "cardilo/server/api/control_routes.h"
#include "cardilo/server/routes.h"
#include "cardilo/server/session.h"
#include "cardilo/ui/static.h"
#include "fake_library/fake_control.h"

namespace {

using namespace cardilo::server;
namespace net = boost::asio;
using boost::system::error_code;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The client's bytes as a synchronous stream, in segments of at most kSegment bytes.
class Wire {
 public:
  static constexpr std::size_t kSegment = 1000;
  explicit Wire(std::string_view bytes) : rest_(bytes) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, error_code& ec) {
    if (rest_.empty()) {
      ec = net::error::eof;  // the client has closed its side
      return 0;
    }
    ec = {};
    std::size_t n = net::buffer_copy(buffers, net::buffer(rest_.data(), std::min(rest_.size(), kSegment)));
    rest_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  std::string_view rest_;
};

// Everything the server writes, as a synchronous stream.
struct Output {
  std::string bytes;
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, error_code& ec) {
    ec = {};
    std::size_t n = net::buffer_size(buffers);
    std::size_t at = bytes.size();
    bytes.resize(at + n);
    net::buffer_copy(net::buffer(bytes.data() + at, n), buffers);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    error_code ec;
    return write_some(buffers, ec);
  }
};

// An answer as the client reads it: one complete response, its body skipped after HEAD.
void CheckAnswer(const std::string& bytes, bool head) {
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(head);
  error_code ec;
  std::string_view rest = bytes;
  while (!parser.is_done()) {
    // Whatever is not there when the bytes run out never comes: the connection has ended
    // (which also ends a close-delimited HTTP/1.0 stream).
    if (rest.empty()) {
      parser.put_eof(ec);
      break;
    }
    std::size_t used = parser.put(net::buffer(rest.data(), rest.size()), ec);
    rest.remove_prefix(used);
    if (ec == http::error::need_more) {
      ec = {};
      if (used == 0) {
        parser.put_eof(ec);
        break;
      }
      continue;
    }
    if (ec) break;
  }
  Check(!ec && parser.is_done() && rest.empty());
}

constexpr std::size_t kLargeBody = 16 * 1024;

class FuzzExchange : public Exchange, public std::enable_shared_from_this<FuzzExchange> {
 public:
  FuzzExchange(Request request, const AccessRules& access, std::deque<std::function<void()>>& queue)
      : request_(std::move(request)), access_(access), queue_(queue) {
    response_.version(request_.version());
    response_.keep_alive(request_.keep_alive());
  }

  const Request& request() const override { return request_; }
  Response& response() override { return response_; }
  const AccessRules& access() const override { return access_; }

  void Send() override {
    Check(!finished_ && !streaming_);
    // As the connection prepares an answer before writing it.
    response_.version(request_.version() == 10 ? 10 : 11);
    response_.keep_alive(request_.keep_alive());
    if (response_.find(http::field::date) == response_.end()) response_.set(http::field::date, "Thu, 01 Jan 1970 00:00:00 GMT");
    bool head = request_.method() == http::verb::head;
    if (!(head && response_.has_content_length())) response_.prepare_payload();
    close_ = response_.need_eof();
    http::response_serializer<BytesBody> serializer(response_);
    Output out;
    error_code ec;
    // Large files of the web UI are checked by their length instead of being copied twice.
    const bool large = response_.body().size() > kLargeBody;
    if (head || large)
      http::write_header(out, serializer, ec);
    else
      http::write(out, serializer, ec);
    Check(!ec);
    CheckAnswer(out.bytes, head || large);
    if (large && !head) Check(response_[http::field::content_length] == std::to_string(response_.body().size()));
    finished_ = true;
  }

  void Defer(std::function<void()> work, std::function<void()> then) override {
    auto self = shared_from_this();
    queue_.push_back([self, work = std::move(work), then = std::move(then)] {
      work();
      self->queue_.push_back(then);
    });
  }
  void Post(std::function<void()> fn) override {
    auto self = shared_from_this();
    queue_.push_back([self, fn = std::move(fn)] { fn(); });
  }

  void StreamWrite(std::string piece, std::function<void(bool ok)> written) override {
    Check(!finished_ && !writing_);
    if (!streaming_) {
      streaming_ = true;
      chunked_ = response_.version() >= 11;
      if (chunked_) response_.set(http::field::transfer_encoding, "chunked");
      else response_.keep_alive(false);
      response_.erase(http::field::content_length);
      http::response_header<> header(response_.base());
      http::response<http::empty_body> head(std::move(header));
      http::response_serializer<http::empty_body> serializer(head);
      Output out;
      error_code ec;
      http::write_header(out, serializer, ec);
      Check(!ec);
      stream_ = out.bytes;
    }
    if (chunked_ && !piece.empty()) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      stream_ += size;
      stream_ += piece;
      stream_ += "\r\n";
    } else if (!chunked_) {
      stream_ += piece;
    }
    writing_ = true;
    auto self = shared_from_this();
    queue_.push_back([self, written = std::move(written)] {
      self->writing_ = false;
      written(true);
    });
  }

  void StreamEnd() override {
    Check(!finished_ && !departure_);
    if (!streaming_) {
      StreamWrite({}, [self = shared_from_this()](bool) { self->StreamEnd(); });
      return;
    }
    Check(!writing_);
    if (chunked_) stream_ += "0\r\n\r\n";
    close_ = !response_.keep_alive() || !chunked_;
    CheckAnswer(stream_, false);
    finished_ = true;
  }

  void OnDeparture(std::function<void()> gone) override {
    Check(!finished_ && !departure_);
    departure_ = std::move(gone);
  }

  // The client leaves during a stream.
  void Leave() {
    auto gone = std::move(departure_);
    departure_ = nullptr;
    left_ = true;
    if (gone) gone();
  }

  bool finished() const { return finished_; }
  bool waitsForDeparture() const { return static_cast<bool>(departure_); }
  bool close() const { return close_ || left_; }

 private:
  Request request_;
  Response response_;
  const AccessRules& access_;
  std::deque<std::function<void()>>& queue_;
  bool finished_ = false;
  bool streaming_ = false;
  bool chunked_ = false;
  bool writing_ = false;
  bool close_ = false;
  bool left_ = false;
  std::string stream_;
  std::function<void()> departure_;
};

void RunQueue(std::deque<std::function<void()>>& queue) {
  while (!queue.empty()) {
    auto fn = std::move(queue.front());
    queue.pop_front();
    fn();
  }
}

struct Service {
  Router router;
  AccessRules everyOrigin;   // the default: every origin gets the CORS headers
  AccessRules listOrigins;   // CARDILO_ALLOWED_ORIGINS set
  cardilo::test::FakeLibrary* fake = nullptr;
};

Service& TheService() {
  static Service* service = [] {
    auto* s = new Service;
    // Log lines go to a file of their own, not between the fuzzer's lines.
    auto dir = std::filesystem::temp_directory_path() / ("cardilo-fuzz-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    cardilo::log::SetupLogger(dir);
    static std::filesystem::path logDir = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(logDir, ignored);
    });
    ::setenv("CARDILO_LIBRARY", FAKE_LIBRARY_PATH, 1);
    if (cardilo::lib::LoadLibrary()) std::abort();
    s->fake = new cardilo::test::FakeLibrary(FAKE_LIBRARY_PATH);
    // As the service listening on localhost:8881; with a list of origins, both the service's own
    // origins and a listed one are judged.
    s->everyOrigin.SetOwnPort(8881);
    s->listOrigins.SetOwnPort(8881);
    s->listOrigins.ListOrigin("http://kiosk.example");
    CardiloServiceVersion = "2.7.1";
    CardiloLibraryVersion = cardilo::lib::Version();
    RegisterRoutes(s->router, [](const ExchangePtr& exchange) {
      exchange->response() = cardilo::ui::ServeStatic(exchange->request());
      exchange->Send();
    });
    return s;
  }();
  return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Service& service = TheService();
  service.fake->Reset(static_cast<int>(size % 3));  // 0 opens; 1 and 2 are the two open failures
  const AccessRules& access = (size / 3) % 2 == 0 ? service.everyOrigin : service.listOrigins;

  Wire wire({reinterpret_cast<const char*>(data), size});
  boost::beast::flat_buffer buffer;
  std::deque<std::function<void()>> queue;
  for (;;) {
    // As the connection reads one request.
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBodyBytes);
    error_code ec;
    http::read_header(wire, buffer, parser, ec);
    if (!ec) http::read(wire, buffer, parser, ec);
    // A request that cannot be read ends the connection (after a 400 or 431 answer,
    // which is the connection's own and not part of the request path).
    if (ec) break;
    auto exchange = std::make_shared<FuzzExchange>(parser.release(), access, queue);
    try {
      service.router.Serve(exchange);
    } catch (const std::exception&) {
      std::abort();  // the connection would answer 500: no handler may throw on a request
    }
    RunQueue(queue);
    if (exchange->waitsForDeparture()) {
      // The stream holds the device: the library sends a message, then the client leaves.
      service.fake->Emit("{\"type\":\"fuzz\"}");
      RunQueue(queue);
      exchange->Leave();
      RunQueue(queue);
      Check(!cardilo::lib::IsOpen());
      break;
    }
    Check(exchange->finished());
    if (exchange->close()) break;
  }
  cardilo::lib::Close();
  while (cardilo::lib::Events().TryTake()) {
  }
  return 0;
}
