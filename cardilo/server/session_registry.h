#pragma once
// The server's list of live connections, so that closing the server can close them all.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace cardilo::server {

class Session;

// Connections at once: a local UI needs a handful; past this, new connections are closed at
// once so that a runaway client cannot exhaust the process's file descriptors.
inline constexpr std::size_t kMaxConnections = 1000;

class SessionRegistry {
 public:
  // False when the limit is reached.
  bool Add(const std::shared_ptr<Session>& session);
  void Remove(Session* session);
  void AbortAll();
  // Waits until no connection is left; false on time-out.
  bool WaitEmpty(std::chrono::milliseconds timeout);
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable empty_;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
};

}  // namespace cardilo::server
