#pragma once
// The HTTP/1.1 server: one listener, one self-owning session per connection, a few network
// threads, and a small pool of threads for handler work that has to wait (library open/close).
#include <cstdint>
#include <memory>
#include <string>

#include "cardilo/server/access_rules.h"
#include "cardilo/server/connection_limits.h"
#include "cardilo/server/http.h"
#include "cardilo/server/router.h"

namespace cardilo::server {

struct ServerSettings {
  // The names Host may carry and the origins that may call the API. The host of the listening
  // address and its port are added by Listen.
  AccessRules access;
  ConnectionLimits limits;  // the product's values; tests shorten the times
};

class Server {
 public:
  // Starts listening on "host:port" and serving with the router on threads of its own.
  // Returns null after logging "http: server stopped with result %v" when listening fails;
  // `stopped`, when given, then receives that line.
  static std::unique_ptr<Server> Listen(const std::string& address, std::shared_ptr<const Router> router,
                                        std::string* stopped = nullptr, ServerSettings settings = {});
  ~Server();

  // Closes the listener and every open connection (streams included), waits a short while for
  // their handlers to finish (so a stream has closed its device), then stops the threads.
  void Close();

  std::uint16_t Port() const;

  class Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The listening address: "localhost:8881", or CARDILO_LISTEN when it is set.
std::string ListenAddress();

// Builds the routes with `root` as the web UI's route, logs the start line and starts serving
// with the access rules of the environment (CARDILO_ALLOWED_HOSTS, CARDILO_ALLOWED_ORIGINS).
// Returns null when listening failed (logged, and the line put in `stopped` when given).
std::unique_ptr<Server> Run(Handler root, std::string* stopped = nullptr);

}  // namespace cardilo::server
