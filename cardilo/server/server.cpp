#include "cardilo/server/server.h"

#ifndef _WIN32
#include <signal.h>
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "cardilo/log/logger.h"
#include "cardilo/server/routes.h"
#include "cardilo/server/session.h"
#include "cardilo/server/session_registry.h"

namespace cardilo::server {
namespace {

using boost::system::error_code;

// Network threads: enough to keep both cores busy under load; handlers never wait on them.
unsigned NetworkThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 2u, 4u);
}

// Threads for handler work that waits (the library's open and close); those calls queue on
// the binding's lock anyway, so a few threads are plenty.
constexpr int kBlockingThreads = 4;

// How long closing the server waits for open streams to close their device.
constexpr std::chrono::seconds kCloseGrace{5};

bool SplitHostPort(const std::string& address, std::string& host, std::string& port) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !port.empty();
}

#ifdef _WIN32
using ExclusiveAddressUse = net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#endif

}  // namespace

class Server::Impl {
 public:
  explicit Impl(std::shared_ptr<const Router> router) : router_(std::move(router)) {}

  std::optional<std::string> Listen(const std::string& address) {
    std::string host, port;
    if (!SplitHostPort(address, host, port)) return "listen tcp " + address + ": missing port in address";
    tcp::resolver resolver(io_);
    error_code ec;
    auto results = resolver.resolve(host, port, ec);
    if (ec || results.empty()) return "listen tcp " + address + ": " + (ec ? ec.message() : "no address");
    // The first IPv4 address of the name, else its first address: clients that try only one
    // loopback family ("127.0.0.1") are the common case.
    tcp::endpoint endpoint = results.begin()->endpoint();
    for (const auto& entry : results)
      if (entry.endpoint().address().is_v4()) {
        endpoint = entry.endpoint();
        break;
      }
    acceptor_.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // On Windows address reuse would let a second program bind the same port beside us and take
    // part of our connections; exclusive use makes that program's listen fail instead.
    if (!ec) acceptor_.set_option(ExclusiveAddressUse(true), ec);
#else
    // Here reuse only allows a restart while old connections linger in TIME_WAIT; a second
    // listener on the port is still refused.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return "listen tcp " + address + ": " + ec.message();
    return std::nullopt;
  }

  void Start() {
    Accept();
#ifndef _WIN32
    // Network threads never take the termination signals: those belong to the main thread.
    sigset_t all, previous;
    sigemptyset(&all);
    sigaddset(&all, SIGINT);
    sigaddset(&all, SIGTERM);
    sigaddset(&all, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
#endif
    for (unsigned i = 0; i < NetworkThreads(); ++i) threads_.emplace_back([this] { RunNetwork(); });
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
  }

  void Close() {
    if (closed_.exchange(true)) return;
    net::post(acceptor_.get_executor(), [this] {
      error_code ignored;
      acceptor_.close(ignored);
      retry_.cancel();
    });
    registry_.AbortAll();
    registry_.WaitEmpty(kCloseGrace);
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    blocking_.join();
    log::Default().Print("http: server stopped with result server closed");
  }

  std::uint16_t Port() const {
    error_code ec;
    return acceptor_.local_endpoint(ec).port();
  }

 private:
  // A handler that throws loses its own connection at most; the thread goes on serving.
  void RunNetwork() {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception& e) {
        log::Default().Print(std::string("http: panic serving request: ") + e.what());
      } catch (...) {
        log::Default().Print("http: panic serving request: unknown exception");
      }
    }
  }

  void Accept() {
    acceptor_.async_accept(net::make_strand(io_), [this](error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
      if (ec) {
        // Out of descriptors and the like: try again shortly instead of spinning.
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](error_code ec) {
          if (!ec) Accept();
        });
        return;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto session = std::make_shared<Session>(std::move(socket), *router_, blocking_, registry_);
      if (registry_.Add(session)) session->Start();
      Accept();
    });
  }

  std::shared_ptr<const Router> router_;
  SessionRegistry registry_;              // outlives the sessions, which leave it on destruction
  net::thread_pool blocking_{kBlockingThreads};
  net::io_context io_;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work_{io_.get_executor()};
  tcp::acceptor acceptor_{net::make_strand(io_)};
  net::steady_timer retry_{acceptor_.get_executor()};
  std::vector<std::thread> threads_;
  std::atomic<bool> closed_{false};
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { impl_->Close(); }

void Server::Close() { impl_->Close(); }

std::uint16_t Server::Port() const { return impl_->Port(); }

std::unique_ptr<Server> Server::Listen(const std::string& address, std::shared_ptr<const Router> router,
                                       std::string* stopped) {
  auto impl = std::make_unique<Impl>(std::move(router));
  if (auto error = impl->Listen(address)) {
    std::string line = "http: server stopped with result " + *error;
    log::Default().Print(line);
    if (stopped) *stopped = std::move(line);
    return nullptr;
  }
  impl->Start();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::string ListenAddress() {
  if (const char* address = std::getenv("CARDILO_LISTEN"); address && *address) return address;
  return "localhost:8881";
}

std::unique_ptr<Server> Run(Handler root, std::string* stopped) {
  auto router = std::make_shared<Router>();
  RegisterRoutes(*router, std::move(root));
  std::string address = ListenAddress();
  log::Default().Print("server: server: starting http server on addres " + address);
  return Server::Listen(address, std::move(router), stopped);
}

}  // namespace cardilo::server
