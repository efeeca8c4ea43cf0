#include "cardilo/server/session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include "cardilo/log/calendar.h"
#include "cardilo/log/logger.h"
#include "cardilo/server/connection_figures.h"
#include "cardilo/server/cors.h"
#include "cardilo/server/session_registry.h"

namespace cardilo::server {
namespace {

using boost::system::error_code;

// The "Date" header value, formatted once per second per thread.
boost::beast::string_view HttpDate() {
  thread_local std::time_t cachedSecond = 0;
  thread_local char text[64] = {};
  std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    const std::tm tm = log::UtcCalendar(now);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    cachedSecond = now;
  }
  return text;
}

// Steady clock ticks, never 0 (0 is "not waiting").
std::int64_t Now() { return std::max<std::int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count()); }

// Marks a waiting connection claimed for eviction.
constexpr std::int64_t kClaimed = -1;

// Bytes taken at once while waiting for the next request on a kept-alive connection.
constexpr std::size_t kFirstRead = 4096;

std::string ChunkHeader(std::size_t size) {
  char hex[32];
  int n = std::snprintf(hex, sizeof hex, "%zx\r\n", size);
  return std::string(hex, static_cast<std::size_t>(n));
}

}  // namespace

Session::Session(tcp::socket socket, const Router& router, net::thread_pool& blocking, SessionRegistry& registry,
                 const ConnectionLimits& limits, const AccessRules& access)
    : socket_(std::move(socket)),
      router_(router),
      blocking_(blocking),
      registry_(registry),
      limits_(limits),
      access_(access),
      deadline_(socket_.get_executor()),
      waitingSince_(Now()) {}

Session::~Session() { registry_.Remove(this); }

void Session::Start() {
  net::post(socket_.get_executor(), [self = shared_from_this()] {
    self->SetDeadline(self->limits_.header);
    self->ReadRequest(true);
  });
}

void Session::Abort() {
  net::post(socket_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
}

bool Session::ClaimForEviction(std::int64_t since) { return waitingSince_.compare_exchange_strong(since, kClaimed); }

void Session::Evict() {
  net::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->phase_ != Phase::kWaiting || !self->socket_.is_open()) return;  // it has a request by now
    CountEviction();
    self->CloseSocket();
  });
}

void Session::CloseSocket() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

// A request on a kept-alive connection moves its deadline five times. Moving the timer each time
// would cost a cancelled wait and its handler per move, more than serving a small answer; instead
// the timer waits for the earliest deadline it may have to meet, and when it fires too early for
// the current one it waits again for that. A deadline is never met late: one earlier than the
// timer's moves the timer.
void Session::SetDeadline(std::chrono::milliseconds limit) {
  deadlineAt_ = std::chrono::steady_clock::now() + limit;
  if (!timerWaiting_ || deadlineAt_ < timerAt_) WaitForDeadline();
}

void Session::ClearDeadline() { deadlineAt_.reset(); }

void Session::WaitForDeadline() {
  timerAt_ = *deadlineAt_;
  timerWaiting_ = true;
  deadline_.expires_at(timerAt_);
  deadline_.async_wait([weak = weak_from_this(), wait = ++timerWaits_](error_code ec) {
    if (ec) return;  // replaced by a wait for an earlier deadline, or the connection is gone
    // Only a pending socket operation keeps the connection alive, never its deadline.
    auto self = weak.lock();
    if (!self || self->timerWaits_ != wait) return;
    self->timerWaiting_ = false;
    if (!self->deadlineAt_) return;  // cleared: the timer rests until the next deadline
    if (std::chrono::steady_clock::now() < *self->deadlineAt_) return self->WaitForDeadline();  // moved later
    self->deadlineAt_.reset();
    self->OnDeadline();
  });
}

void Session::OnDeadline() {
  switch (phase_) {
    case Phase::kBody: {
      // The pending read ends as cancelled, and the request is answered 408.
      bodyTimedOut_ = true;
      error_code ignored;
      socket_.cancel(ignored);
      return;
    }
    case Phase::kWaiting:
    case Phase::kWriting:
    case Phase::kLingering:
      return CloseSocket();  // the pending operation ends with an error, and with it the connection
    case Phase::kHandling:
    case Phase::kStreaming:
      return;  // no limit
  }
}

void Session::ReadRequest(bool first) {
  phase_ = Phase::kWaiting;
  parser_.emplace();
  parser_->header_limit(kMaxHeaderBytes);
  parser_->body_limit(kMaxBodyBytes);
  if (first) return ReadHeader();  // its deadline runs from the connection
  waitingSince_ = Now();
  if (buffer_.size() != 0) {
    // The next request is already on its way (pipelined): its header's time starts now.
    SetDeadline(limits_.header);
    return ReadHeader();
  }
  // Idle between requests; the first byte of the next one starts the header's own time limit.
  SetDeadline(limits_.idle);
  socket_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](error_code ec, std::size_t n) {
    self->buffer_.commit(n);
    if (ec) return self->OnRequest(ec);
    self->SetDeadline(self->limits_.header);
    self->ReadHeader();
  });
}

void Session::ReadHeader() {
  http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
    if (ec) return self->OnRequest(ec);
    self->waitingSince_ = 0;
    self->phase_ = Phase::kBody;
    self->SetDeadline(self->limits_.body);
    // A client that asks before sending its body gets the go-ahead, as HTTP/1.1 expects.
    auto expect = self->parser_->get()[http::field::expect];
    if (self->parser_->get().version() >= 11 && boost::beast::iequals(expect, "100-continue") &&
        !self->parser_->is_done()) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(self->socket_, net::buffer(kContinue), [self](error_code ec, std::size_t) {
        if (ec) return self->OnRequest(ec);
        http::async_read(self->socket_, self->buffer_, *self->parser_,
                         [self](error_code ec, std::size_t) { self->OnRequest(ec); });
      });
      return;
    }
    http::async_read(self->socket_, self->buffer_, *self->parser_,
                     [self](error_code ec, std::size_t) { self->OnRequest(ec); });
  });
}

void Session::OnRequest(error_code ec) {
  ClearDeadline();
  waitingSince_ = 0;
  phase_ = Phase::kHandling;
  // Also cleared when the body made it after all, in the same moment as its deadline.
  const bool bodyTimedOut = std::exchange(bodyTimedOut_, false);
  if (ec) {
    // The answer below belongs to no request; the header, when it was read, still tells the
    // origin for the CORS headers.
    request_ = Request{};
    if (parser_ && parser_->is_header_done()) request_.base() = parser_->get().base();
    if (bodyTimedOut) {
      return AnswerBadRequest(http::status::request_timeout, "application/json; charset=UTF-8",
                              "{\"error\":\"http: request body not received in time\"}\n");
    }
    if (ec == http::error::header_limit)
      return AnswerBadRequest(http::status::request_header_fields_too_large, "text/plain; charset=utf-8",
                              "431 Request Header Fields Too Large");
    if (ec == http::error::body_limit) {
      // Answered like every other body that cannot be read (the 1 MiB bound of the JSON reader):
      // 400 with the error object and the CORS headers, so that a page sees the error instead of
      // a failed request, and one log line.
      static const std::string kTooLarge = "http: request body too large";
      log::Default().Print("server: api: json: can't read request body: " + kTooLarge);
      return AnswerBadRequest(http::status::bad_request, "application/json; charset=UTF-8",
                              "{\"error\":\"" + kTooLarge + "\"}\n");
    }
    if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message)
      return AnswerBadRequest(http::status::bad_request, "text/plain; charset=utf-8", "400 Bad Request");
    return Shutdown();  // the client went away (or the server is closing)
  }
  request_ = parser_->release();
  forceClose_ = false;
  response_ = Response{};
  response_.version(request_.version());
  response_.keep_alive(request_.keep_alive());
  headerSent_ = false;
  watchingDeparture_ = false;
  try {
    router_.Serve(shared_from_this());
  } catch (const std::exception& e) {
    // A failing handler costs its own request only, never the server.
    log::Default().Print(std::string("http: panic serving request: ") + e.what());
    AnswerBadRequest(http::status::internal_server_error, "text/plain; charset=utf-8",
                     "500 Internal Server Error");
  }
}

void Session::AnswerBadRequest(http::status status, std::string contentType, std::string body, bool send) {
  response_ = Response{status, 11};
  // The server's own error answers carry the CORS headers whatever the path (it may not even be
  // known): a page that called the API then reads the status instead of an opaque network error.
  AddCORSHeaders(*this);
  response_.set(http::field::content_type, contentType);
  response_.body() = std::move(body);
  forceClose_ = true;
  linger_ = true;
  if (send) Send();
}

void Session::PrepareResponse() {
  response_.version(request_.version() == 10 ? 10 : 11);
  response_.keep_alive(!forceClose_ && request_.keep_alive());
  if (response_.find(http::field::date) == response_.end()) response_.set(http::field::date, HttpDate());
  bool isHead = request_.method() == http::verb::head;
  if (!(isHead && response_.has_content_length())) response_.prepare_payload();
}

void Session::Send() {
  phase_ = Phase::kWriting;
  SetDeadline(limits_.write);
  PrepareResponse();
  bool close = response_.need_eof();
  serializer_.emplace(response_);
  auto done = [self = shared_from_this(), close](error_code ec, std::size_t) { self->OnSent(ec, close); };
  if (request_.method() == http::verb::head)
    http::async_write_header(socket_, *serializer_, std::move(done));
  else
    http::async_write(socket_, *serializer_, std::move(done));
}

void Session::OnSent(error_code ec, bool close) {
  ClearDeadline();
  serializer_.reset();
  if (ec || close) return Shutdown();
  ReadRequest(false);
}

void Session::Defer(std::function<void()> work, std::function<void()> then) {
  net::post(blocking_, [self = shared_from_this(), work = std::move(work), then = std::move(then)]() mutable {
    // An exception here would end the process (a pool thread has nobody to catch it): it ends
    // this request instead, and the handler's `then` does not run on a half-done work.
    std::optional<std::string> failure;
    try {
      work();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    if (failure) return net::post(self->socket_.get_executor(), [self, failure] { self->Fail(*failure); });
    net::post(self->socket_.get_executor(), [self, then = std::move(then)] { self->Guarded(then); });
  });
}

void Session::Post(std::function<void()> fn) {
  net::post(socket_.get_executor(), [self = shared_from_this(), fn = std::move(fn)] { self->Guarded(fn); });
}

void Session::Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("unknown exception");
  }
}

void Session::Fail(const std::string& what) {
  log::Default().Print("http: panic serving request: " + what);
  if (!headerSent_ && !serializer_ && !gone_) {
    return AnswerBadRequest(http::status::internal_server_error, "text/plain; charset=utf-8",
                            "500 Internal Server Error");
  }
  // Part of the answer is out: the only honest end is the end of the connection.
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void Session::StreamWrite(std::string piece, std::function<void(bool ok)> written) {
  bool chunked = response_.version() >= 11;
  streamBytes_.clear();
  if (!headerSent_) {
    headerSent_ = true;
    phase_ = Phase::kStreaming;  // a stream lasts as long as its client wants it
    if (response_.find(http::field::date) == response_.end()) response_.set(http::field::date, HttpDate());
    if (chunked) {
      response_.set(http::field::transfer_encoding, "chunked");
    } else {
      response_.keep_alive(false);  // HTTP/1.0: the end of the stream is the end of the connection
    }
    response_.erase(http::field::content_length);
    streamBytes_ = response_.version() >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
    streamBytes_ += std::to_string(response_.result_int());
    streamBytes_ += ' ';
    streamBytes_ += std::string(response_.reason());
    streamBytes_ += "\r\n";
    for (const auto& field : response_) {
      streamBytes_ += std::string(field.name_string());
      streamBytes_ += ": ";
      streamBytes_ += std::string(field.value());
      streamBytes_ += "\r\n";
    }
    streamBytes_ += "\r\n";
  }
  if (chunked) {
    if (piece.empty()) {
      // An empty chunk would end the stream; nothing to write.
    } else {
      streamBytes_ += ChunkHeader(piece.size());
      streamBytes_ += piece;
      streamBytes_ += "\r\n";
    }
  } else {
    streamBytes_ += piece;
  }
  // A stream's pieces are small and the socket's buffer nearly always has room: sent at once,
  // the piece costs one system call and no hand-off of its completion to another network thread.
  error_code ec;
  std::size_t sent = 0;
  socket_.non_blocking(true, ec);
  if (!ec) sent = socket_.send(net::buffer(streamBytes_), 0, ec);
  if (!ec && sent == streamBytes_.size()) return written(true);
  if (ec && ec != net::error::would_block && ec != net::error::try_again) return written(false);
  net::async_write(socket_, net::buffer(streamBytes_.data() + sent, streamBytes_.size() - sent),
                   [self = shared_from_this(), written = std::move(written)](error_code ec, std::size_t) {
                     written(!ec);
                   });
}

void Session::StreamEnd() {
  if (!headerSent_) {
    // A stream with no piece at all still sends its status line and headers.
    StreamWrite({}, [self = shared_from_this()](bool) { self->StreamEnd(); });
    return;
  }
  bool chunked = response_.version() >= 11;
  // A read is pending for the client's departure: the connection cannot read a next request.
  bool close = !response_.keep_alive() || !chunked || watchingDeparture_;
  streamBytes_ = chunked ? "0\r\n\r\n" : "";
  net::async_write(socket_, net::buffer(streamBytes_), [self = shared_from_this(), close](error_code ec, std::size_t) {
    self->OnSent(ec, close);
  });
}

void Session::OnDeparture(std::function<void()> gone) {
  gone_ = std::move(gone);
  watchingDeparture_ = true;
  WatchDeparture();
}

void Session::WatchDeparture() {
  // Bytes a client sends during a stream have no meaning; reading them only tells when it leaves.
  socket_.async_read_some(net::buffer(discard_), [self = shared_from_this()](error_code ec, std::size_t) {
    if (!ec) return self->WatchDeparture();
    auto gone = std::move(self->gone_);
    self->gone_ = nullptr;
    if (gone) gone();
  });
}

void Session::Shutdown() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  if (linger_) {
    // After an error answer the client may still be sending; closing with unread bytes would
    // reset the connection and could destroy the answer in flight. Read a bounded amount first.
    linger_ = false;
    phase_ = Phase::kLingering;
    SetDeadline(limits_.linger);
    return Drain(kMaxLingerBytes);
  }
  socket_.close(ignored);
}

void Session::Drain(std::size_t budget) {
  socket_.async_read_some(net::buffer(discard_), [self = shared_from_this(), budget](error_code ec, std::size_t n) {
    if (ec || n >= budget) {
      error_code ignored;
      self->socket_.close(ignored);
      return;
    }
    self->Drain(budget - n);
  });
}

}  // namespace cardilo::server
