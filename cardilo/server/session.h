#pragma once
// One HTTP connection: reads requests one after another, hands each to the router, and writes
// the answer whole or as a stream. It owns itself: pending operations hold it alive. Each step
// but a stream has a time limit (connection_limits.h).
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <cstdint>
#include <optional>

#include "cardilo/server/connection_limits.h"
#include "cardilo/server/http.h"
#include "cardilo/server/router.h"

namespace cardilo::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Limits of one connection, each chosen so that a misbehaving client costs bounded memory:
// Header block: browsers send a few KiB; 64 KiB leaves room for large cookies and no more.
inline constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;
// Body: held in memory whole; 2 MiB admits the 1 MiB JSON bound (and its error) with room.
// A longer body gets the JSON reader's 400 answer without being read.
inline constexpr std::uint64_t kMaxBodyBytes = 2 * 1024 * 1024;
// After an error answer: bytes read and dropped before closing, so the answer is not reset away.
inline constexpr std::size_t kMaxLingerBytes = 256 * 1024;

class SessionRegistry;

class Session : public Exchange, public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Router& router, net::thread_pool& blocking, SessionRegistry& registry,
          const ConnectionLimits& limits, const AccessRules& access);
  ~Session() override;

  void Start();
  // Closes the connection from the server's side (server shutdown). Safe from any thread.
  void Abort();

  // Since when the connection has waited for a request header (steady clock ticks; the
  // connection's start, or the end of its last answer), 0 while it is doing anything else.
  std::int64_t WaitingSince() const { return waitingSince_.load(); }
  // Marks the connection, still waiting since `since`, as the one to close for room; false when
  // it has moved on or another caller has claimed it. Safe from any thread.
  bool ClaimForEviction(std::int64_t since);
  // Closes the connection to make room if it is still waiting for a request. Safe from any thread.
  void Evict();

  const Request& request() const override { return request_; }
  Response& response() override { return response_; }
  const AccessRules& access() const override { return access_; }
  void Send() override;
  void Defer(std::function<void()> work, std::function<void()> then) override;
  void Post(std::function<void()> fn) override;
  void StreamWrite(std::string piece, std::function<void(bool ok)> written) override;
  void StreamEnd() override;
  void OnDeparture(std::function<void()> gone) override;

 private:
  // What the connection is doing; each phase but handling and streaming has a time limit.
  enum class Phase { kWaiting, kBody, kHandling, kWriting, kStreaming, kLingering };

  // `first`: the connection's first request, whose header time counts from the connection.
  void ReadRequest(bool first);
  void ReadHeader();
  void OnRequest(boost::system::error_code ec);
  // An error answer that ends the connection; `send` false leaves it in response() to add to.
  void AnswerBadRequest(http::status status, std::string contentType, std::string body, bool send = true);
  void PrepareResponse();
  void OnSent(boost::system::error_code ec, bool close);
  void WatchDeparture();
  void Shutdown();
  void Drain(std::size_t budget);
  void SetDeadline(std::chrono::milliseconds limit);
  void ClearDeadline();
  void WaitForDeadline();
  void OnDeadline();
  void CloseSocket();
  // Runs `fn` on the strand; an exception from it fails this request, not the process.
  void Guarded(const std::function<void()>& fn);
  // Logs the failure and answers 500, or closes the connection if an answer is under way.
  void Fail(const std::string& what);

  tcp::socket socket_;
  const Router& router_;
  net::thread_pool& blocking_;
  SessionRegistry& registry_;
  const ConnectionLimits& limits_;
  const AccessRules& access_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  Response response_;
  std::optional<http::response_serializer<BytesBody>> serializer_;

  // Streaming state.
  bool headerSent_ = false;
  std::string streamBytes_;  // the piece in flight, framed as a chunk
  std::array<char, 256> discard_{};
  std::function<void()> gone_;
  bool watchingDeparture_ = false;  // OnDeparture was called for this answer
  bool linger_ = false;
  bool forceClose_ = false;  // the connection ends after this answer

  // Time limits.
  Phase phase_ = Phase::kWaiting;
  net::steady_timer deadline_;
  std::optional<std::chrono::steady_clock::time_point> deadlineAt_;  // none: no limit now
  std::chrono::steady_clock::time_point timerAt_;  // what the timer waits for, while timerWaiting_
  bool timerWaiting_ = false;
  std::uint64_t timerWaits_ = 0;  // tells the timer's current wait from one it replaced
  bool bodyTimedOut_ = false;
  std::atomic<std::int64_t> waitingSince_;
};

}  // namespace cardilo::server
