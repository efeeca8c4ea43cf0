#pragma once
// A small real HTTP/1.1 server on loopback for tests: keep-alive, Content-Length bodies, one
// thread per connection, scripted answers, and a record of every request.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kioskward::testing {

struct StubRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    int connection = 0;  // which accepted connection carried it
    int index = 0;       // 0-based order of arrival at this server
    std::chrono::steady_clock::time_point arrived;  // when its body was read whole

    // Value of the first header whose name matches case-insensitively; empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeaderNamedExactly(std::string_view name) const;
};

struct StubResponse {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::chrono::milliseconds delay{0};      // before the answer starts
    std::chrono::milliseconds bodyDelay{0};  // between the head and the body
};

class StubHttpServer {
public:
    using Handler = std::function<StubResponse(const StubRequest&)>;

    explicit StubHttpServer(Handler handler);
    ~StubHttpServer();
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;

    std::vector<StubRequest> requests() const;
    std::size_t requestCount() const;
    // True when at least count requests arrived before the time-out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void acceptLoop();
    void serveConnection(int fd, int connection);
    bool sleepUnlessStopped(std::chrono::milliseconds duration);

    Handler handler_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<StubRequest> requests_;
    std::vector<std::thread> connectionThreads_;
    std::vector<int> connectionFds_;
};

}  // namespace kioskward::testing
