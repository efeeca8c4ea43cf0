/*
 * Runs a minimal HTTP/1.1 server on a loopback port for tests. The constructor binds a
 * kernel-chosen port and starts acceptLoop, which polls the listening socket and a wake pipe and
 * gives each accepted connection its own thread running serveConnection. That thread parses
 * request heads and Content-Length bodies in a loop and records each request under mutex_, waking
 * waiters on changed_. It then asks the handler for a StubResponse and writes it back, with
 * optional delays. The destructor sets stopping_, wakes the pipe, and shuts down every connection
 * before joining all threads.
 */
#include "stub_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kioskward::testing {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Casting to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may write only part of the data, so the loop continues from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A return of zero is treated as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string StubRequest::header(std::string_view name) const {
    // Returns the first match only; an absent header and an empty value both give an empty string.
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted) return value;
    return {};
}

bool StubRequest::hasHeaderNamedExactly(std::string_view name) const {
    // Unlike header, this compares names case-sensitively, so it can tell which spelling a client
    // sent.
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

StubHttpServer::StubHttpServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // sin_port stays zero, so the kernel picks a free port, which getsockname then reads back into
    // port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("stub server: cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The wake pipe exists only so that the destructor can interrupt the blocking poll in
    // acceptLoop.
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("stub server: pipe");
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

StubHttpServer::~StubHttpServer() {
    // stopping_ must be set before the wake-ups so that the loops see it when they resume.
    stopping_ = true;
    (void)!::write(wakePipe_[1], "x", 1);
    // Wakes any connection thread inside sleepUnlessStopped so that it can abandon its delayed
    // answer.
    changed_.notify_all();
    // The accept thread is joined first, so no new connection or thread can be added while the
    // lists are drained.
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // shutdown makes any blocked recv return, so each connection thread ends.
        for (const int fd : connectionFds_) ::shutdown(fd, SHUT_RDWR);
        // The threads are joined outside the lock, because a connection thread may still need
        // mutex_ to record a request.
        threads.swap(connectionThreads_);
    }
    for (std::thread& thread : threads) thread.join();
    // The descriptors are closed only after every thread that used them has ended.
    for (const int fd : connectionFds_) ::close(fd);
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string StubHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<StubRequest> StubHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t StubHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool StubHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool StubHttpServer::sleepUnlessStopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // Returns true when the whole duration passed, and false as soon as stopping_ is set.
    return !changed_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

void StubHttpServer::acceptLoop() {
    int connection = 0;
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // Any event on the wake pipe ends the loop, even if a connection is also pending.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connectionFds_.push_back(fd);
        // Connections are numbered from 0 in accept order; this is the value stored in
        // StubRequest::connection.
        const int id = connection++;
        connectionThreads_.emplace_back([this, fd, id] { serveConnection(fd, id); });
    }
}

void StubHttpServer::serveConnection(int fd, int connection) {
    std::string buffer;
    char chunk[4096];
    auto readMore = [&]() {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Both end of stream and an error end the connection.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    while (!stopping_) {
        std::size_t headEnd;
        // Keeps reading until the blank line that ends the head; the buffer may already hold a
        // pipelined request.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!readMore()) return;

        StubRequest request;
        request.connection = connection;
        const std::string head = buffer.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const auto firstBlank = requestLine.find(' ');
        // For a line such as "GET /a HTTP/1.1", the method is the text before the first space and
        // the target is the text between the two spaces.
        const auto secondBlank = requestLine.find(' ', firstBlank + 1);
        request.method = requestLine.substr(0, firstBlank);
        request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        std::size_t contentLength = 0;
        bool closeAfter = false;
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            // Lines without a colon are skipped and not recorded.
            if (colon == std::string::npos) continue;
            const std::string name = line.substr(0, colon);
            const std::string value(trim(std::string_view(line).substr(colon + 1)));
            // std::stoul throws on a non-numeric Content-Length.
            if (lower(name) == "content-length") contentLength = std::stoul(value);
            if (lower(name) == "connection" && lower(value) == "close") closeAfter = true;
            request.headers.emplace_back(name, value);
        }
        // Drops the head and its four-byte terminator; whatever follows is the body and possibly
        // the next request.
        buffer.erase(0, headEnd + 4);
        while (buffer.size() < contentLength)
            if (!readMore()) return;
        request.body = buffer.substr(0, contentLength);
        buffer.erase(0, contentLength);

        {
            std::lock_guard lock(mutex_);
            // The index is assigned under the lock, so it always equals the request's position in
            // requests_.
            request.index = static_cast<int>(requests_.size());
            request.arrived = std::chrono::steady_clock::now();
            requests_.push_back(request);
        }
        changed_.notify_all();

        const StubResponse response = handler_(request);
        // A stop during the delay ends the connection without an answer.
        if (response.delay.count() > 0 && !sleepUnlessStopped(response.delay)) return;
        // An empty reason gives a status line with no trailing space.
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + (response.reason.empty() ? "" : " ") +
                          response.reason + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.extraHeaders) out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (!sendAll(fd, out)) return;
        if (response.bodyDelay.count() > 0 && !sleepUnlessStopped(response.bodyDelay)) return;
        // For HEAD the head still announces the body's length, but the body itself is not sent.
        if (request.method != "HEAD" && !sendAll(fd, response.body)) return;
        // Leaving the loop reaches the shutdown below, so the client sees the connection end after
        // the reply.
        if (closeAfter) break;
    }
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace kioskward::testing
